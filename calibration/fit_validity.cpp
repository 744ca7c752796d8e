/*
 * Judges a finished fit in double precision: whether its matrix describes an ellipsoid, how large
 * that is, and how far noise could move its centre. The checks build on each other: a matrix that
 * is not positive definite has a NaN radius and therefore an infinite centre uncertainty, which
 * fails the limit test in calibrate().
 */
#include "fit_validity.h"

#include <cmath>
#include <limits>

#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>

namespace magcal {

bool positiveDefinite(const Eigen::Matrix3f& A) {
    const Eigen::Matrix3d a = A.cast<double>();
    if (!a.allFinite() || !a.isApprox(a.transpose(), 1e-6)) return false;
    const Eigen::LLT<Eigen::Matrix3d> llt(0.5 * (a + a.transpose()));
    return llt.info() == Eigen::Success && (llt.matrixL().toDenseMatrix().diagonal().array() > 0.0).all();
}

double fittedRadius(const Eigen::Matrix3f& A) {
    if (!positiveDefinite(A)) return std::numeric_limits<double>::quiet_NaN();
    // A sphere of radius 480 has A = I / 480^2 and determinant 480^-6, so the power gives back
    // 480.
    return std::pow(A.cast<double>().determinant(), -1.0 / 6.0);
}

double centreUncertainty(const SampleSet& samples, const std::vector<bool>& skip, const Eigen::Vector3f& bias,
                         const Eigen::Matrix3f& A) {
    const double inf = std::numeric_limits<double>::infinity();
    const double radius = fittedRadius(A);
    if (!std::isfinite(radius) || !(radius > 0.0)) return inf;

    // In units of the fitted radius, so that the normal matrix is well scaled at
    // every raw scale.
    const Eigen::Matrix3d a = A.cast<double>() * (radius * radius);
    const Eigen::Vector3d c = bias.cast<double>();
    Eigen::MatrixXd J(static_cast<Eigen::Index>(samples.size()), 9);
    double sumSquares = 0.0;
    Eigen::Index n = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i < skip.size() && skip[i]) continue;
        const Eigen::Vector3d d = (Eigen::Vector3d(samples[i][0], samples[i][1], samples[i][2]) - c) / radius;
        const Eigen::Vector3d ad = a * d;
        // The columns follow the order of the fit's Jacobian, centre last; the bottom right 3x3
        // block read below depends on it.
        J.row(n) << d[0] * d[0], 2 * d[0] * d[1], 2 * d[0] * d[2], d[1] * d[1], 2 * d[1] * d[2], d[2] * d[2],
            -2 * ad[0], -2 * ad[1], -2 * ad[2];
        const double r = d.dot(ad) - 1.0;
        sumSquares += r * r;
        ++n;
    }
    // Nine unknowns leave n - 9 degrees of freedom, the divisor of the variance, so ten samples
    // are the least.
    if (n <= 9) return inf;
    const Eigen::Matrix<double, 9, 9> H = J.topRows(n).transpose() * J.topRows(n);
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix<double, 9, 9>> eig(H);
    if (eig.info() != Eigen::Success) return inf;
    const auto& lambda = eig.eigenvalues();
    // Eigenvalues come in ascending order, so this compares the smallest with the largest; the
    // negated test also turns NaN into infinity.
    if (!(lambda[0] > 1e-12 * lambda[8])) return inf;
    const Eigen::Matrix<double, 9, 9> inverse =
        eig.eigenvectors() * lambda.cwiseInverse().asDiagonal() * eig.eigenvectors().transpose();
    const double variance = sumSquares / (n - 9);
    const Eigen::Matrix3d centre = variance * inverse.bottomRightCorner<3, 3>();
    // The largest eigenvalue is the variance along the worst direction: 4e-6 gives 0.002, or 0.2 %
    // of the radius.
    const double worst = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(centre, Eigen::EigenvaluesOnly).eigenvalues()[2];
    return worst > 0.0 ? std::sqrt(worst) : 0.0;
}

}  // namespace magcal
