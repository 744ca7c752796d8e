#include "noise_fit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

namespace noise {

namespace {

constexpr double kBiasInstabilityFactor = 0.664;  // sqrt(2 ln 2 / pi)
constexpr int kReweightings = 6;

// Equivalent degrees of freedom of an overlapping Allan variance estimate (white
// rate noise): only the points' relative weights matter here.
double degreesOfFreedom(std::size_t m, std::size_t samples) {
    const double n = double(samples), mm = double(m);
    const double edf = (3.0 * (n - 1.0) / (2.0 * mm) - 2.0 * (n - 2.0) / n) * 4.0 * mm * mm / (4.0 * mm * mm + 5.0);
    return std::max(1.0, edf);
}

struct Fit {
    Eigen::Vector3d coefficients = Eigen::Vector3d::Zero();  // a / tau + b + c tau
    double residual = std::numeric_limits<double>::infinity();
};

// The best non-negative fit over every subset of the three terms.
Fit nonNegativeFit(const Eigen::MatrixXd& basis, const Eigen::VectorXd& values, const Eigen::VectorXd& weights) {
    Fit best;
    for (int subset = 1; subset < 8; ++subset) {
        std::vector<int> columns;
        for (int j = 0; j < 3; ++j)
            if (subset & (1 << j)) columns.push_back(j);
        Eigen::MatrixXd a(basis.rows(), Eigen::Index(columns.size()));
        for (std::size_t j = 0; j < columns.size(); ++j) a.col(Eigen::Index(j)) = basis.col(columns[j]);
        const Eigen::VectorXd sw = weights.cwiseSqrt();
        const Eigen::MatrixXd aw = sw.asDiagonal() * a;
        const Eigen::VectorXd bw = sw.cwiseProduct(values);
        const Eigen::VectorXd x = aw.colPivHouseholderQr().solve(bw);
        if ((x.array() < 0.0).any() || !x.allFinite()) continue;
        const double residual = (aw * x - bw).squaredNorm();
        if (residual < best.residual) {
            best.residual = residual;
            best.coefficients.setZero();
            for (std::size_t j = 0; j < columns.size(); ++j) best.coefficients[columns[j]] = x[Eigen::Index(j)];
        }
    }
    return best;
}

TauRange dominantRange(const std::vector<double>& taus, const Eigen::VectorXd& term, const Eigen::VectorXd& model) {
    TauRange r;
    for (Eigen::Index i = 0; i < term.size(); ++i) {
        if (model[i] <= 0.0 || term[i] < 0.5 * model[i]) continue;
        const double tau = taus[std::size_t(i)];
        if (r.empty()) r.from = tau;
        r.to = tau;
    }
    return r;
}

}  // namespace

NoiseTerms fitNoiseTerms(const std::vector<double>& taus, const std::vector<double>& deviations,
                         const std::vector<std::size_t>& factors, std::size_t samples) {
    NoiseTerms out;
    const Eigen::Index n = Eigen::Index(taus.size());
    if (n == 0) return out;
    const auto minimum = std::min_element(deviations.begin(), deviations.end());
    out.biasInstability = *minimum / kBiasInstabilityFactor;
    out.biasInstabilityTau = taus[std::size_t(minimum - deviations.begin())];

    Eigen::MatrixXd basis(n, 3);
    Eigen::VectorXd values(n), edf(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double tau = taus[std::size_t(i)];
        basis(i, 0) = 1.0 / tau;
        basis(i, 1) = 1.0;
        basis(i, 2) = tau;
        values[i] = deviations[std::size_t(i)] * deviations[std::size_t(i)];
        edf[i] = degreesOfFreedom(factors[std::size_t(i)], samples);
    }
    // An estimate's variance is about 2 AVAR^2 / edf. Weights from the model, not
    // from the points themselves, which would favour the points that came out low.
    Eigen::VectorXd model = values;
    Fit fit;
    for (int iteration = 0; iteration < kReweightings; ++iteration) {
        Eigen::VectorXd weights(n);
        for (Eigen::Index i = 0; i < n; ++i) {
            const double v = std::max(model[i], std::numeric_limits<double>::min());
            weights[i] = edf[i] / (v * v);
        }
        // Scale the weights to about one, so the solver sees no tiny numbers.
        weights /= weights.maxCoeff();
        const Fit next = nonNegativeFit(basis, values, weights);
        if (!std::isfinite(next.residual)) break;
        fit = next;
        model = basis * fit.coefficients;
    }
    const double a = fit.coefficients[0], c = fit.coefficients[2];
    out.noiseDensity = std::sqrt(a);
    out.randomWalk = std::sqrt(3.0 * c);
    out.noiseDensityRange = dominantRange(taus, basis.col(0) * a, model);
    out.randomWalkRange = dominantRange(taus, basis.col(2) * c, model);
    return out;
}

}  // namespace noise
