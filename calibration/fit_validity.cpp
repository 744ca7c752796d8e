/*
 * Judges a finished fit: whether its matrix describes an ellipsoid, and how far its centre may be
 * off. centreCovariance linearises the residuals at the given fit, and its result feeds both
 * biasUncertainty and centresDiffer. A failure travels as known = false, which the former turns
 * into infinity and the latter into false. Nothing is kept between calls.
 */
#include "fit_validity.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>

namespace magcal {

bool positiveDefinite(const Eigen::Matrix3f& A) {
    const Eigen::Matrix3d a = A.cast<double>();
    // The tolerance is relative to the matrix norm, so it means the same at every raw scale.
    if (!a.allFinite() || !a.isApprox(a.transpose(), 1e-6)) return false;
    const Eigen::LLT<Eigen::Matrix3d> llt(0.5 * (a + a.transpose()));
    return llt.info() == Eigen::Success && (llt.matrixL().toDenseMatrix().diagonal().array() > 0.0).all();
}

double fittedRadius(const Eigen::Matrix3f& A) {
    if (!positiveDefinite(A)) return std::numeric_limits<double>::quiet_NaN();
    // The determinant is the product of 1 / semi-axis^2: semi-axes 1, 2 and 4 give 1/64, hence a
    // radius of 2.
    return std::pow(A.cast<double>().determinant(), -1.0 / 6.0);
}

namespace {

// 95 % and 99.9 % quantiles of a chi-square with 3 degrees of freedom.
constexpr double CHI2_3_95 = 7.8147;
constexpr double CHI2_3_999 = 16.266;

// The covariance comes from s^2, itself estimated from the samples: with few
// degrees of freedom the quantile grows (3 F(3, v), which approaches the
// chi-square as v grows; this form stays a few per cent above it).
double quantileFor(double chi2, int freedom) {
    const double v = std::max(freedom, 1);
    // With 50 samples, v = 41 and 7.8147 grows to about 8.75.
    return chi2 * (1.0 + (chi2 / 2.0 + 1.0) / v);
}

}  // namespace

CentreCovariance centreCovariance(const SampleSet& samples, const std::vector<bool>& skip, const Eigen::Vector3f& bias,
                                  const Eigen::Matrix3f& A) {
    CentreCovariance out;
    const double radius = fittedRadius(A);
    if (!std::isfinite(radius) || !(radius > 0.0)) return out;

    // In units of the fitted radius, so that the normal matrix is well scaled at
    // every raw scale.
    const Eigen::Matrix3d a = A.cast<double>() * (radius * radius);
    const Eigen::Vector3d c = bias.cast<double>();
    Eigen::Matrix<double, 9, 9> H = Eigen::Matrix<double, 9, 9>::Zero();
    double sumSquares = 0.0;
    int n = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Samples beyond the end of skip count as used, so an empty skip uses them all.
        if (i < skip.size() && skip[i]) continue;
        const Eigen::Vector3d d = (Eigen::Vector3d(samples[i][0], samples[i][1], samples[i][2]) - c) / radius;
        Eigen::Matrix<double, 1, 9> row;
        const double e = geometricResidual(a, d, &row);
        H.selfadjointView<Eigen::Lower>().rankUpdate(row.transpose());
        sumSquares += e * e;
        ++n;
    }
    // Nine samples or fewer leave no freedom to divide by below; a NaN sample ends here through
    // the sum.
    if (n <= 9 || !std::isfinite(sumSquares)) return out;
    H = H.selfadjointView<Eigen::Lower>();
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, 9, 9>> eig(H);
    if (eig.info() != Eigen::Success) return out;
    const auto& lambda = eig.eigenvalues();
    // Eigenvalues come in ascending order; the negated test also refuses NaN.
    if (!(lambda[0] > 1e-12 * lambda[8])) return out;
    const Eigen::Matrix<double, 9, 9> inverse =
        eig.eigenvectors() * lambda.cwiseInverse().asDiagonal() * eig.eigenvectors().transpose();
    const double variance = sumSquares / (n - 9);
    // The block is cut from the full inverse, so doubt about the shape widens that of the centre.
    out.covariance = variance * inverse.bottomRightCorner<3, 3>() * (radius * radius);
    out.freedom = n - 9;
    out.known = out.covariance.allFinite();
    return out;
}

double biasUncertainty(const CentreCovariance& c) {
    if (!c.known) return std::numeric_limits<double>::infinity();
    const double worst =
        Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(c.covariance, Eigen::EigenvaluesOnly).eigenvalues()[2];
    return std::sqrt(std::max(worst, 0.0) * quantileFor(CHI2_3_95, c.freedom));
}

bool centresDiffer(const Eigen::Vector3f& a, const CentreCovariance& ca, const Eigen::Vector3f& b,
                   const CentreCovariance& cb) {
    // An unknown covariance is no evidence of a shift.
    if (!ca.known || !cb.known) return false;
    const Eigen::Vector3d d = (a - b).cast<double>();
    const Eigen::Matrix3d sum = ca.covariance + cb.covariance;
    const Eigen::LDLT<Eigen::Matrix3d> ldlt(sum);
    if (ldlt.info() != Eigen::Success) return false;
    const double distance = d.dot(ldlt.solve(d));
    // The smaller freedom gives the larger threshold: 31 and 60 use 31, about 21.1.
    return std::isfinite(distance) && distance > quantileFor(CHI2_3_999, std::min(ca.freedom, cb.freedom));
}

}  // namespace magcal
