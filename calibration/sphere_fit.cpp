/*
 * Gathers the samples not skipped, shifts and scales them, sums the 4x4 normal equations of a
 * linear sphere fit and solves them through an eigendecomposition. The inverse serves twice, for
 * the solution and for the covariance of the centre. Failed checks return early with sound still
 * false, so a caller must test sound before it uses the centre or radius.
 */
#include "sphere_fit.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

namespace magcal {

SphereFit fitSphere(const SampleSet& samples, const std::vector<bool>& skip) {
    SphereFit out;
    std::vector<Eigen::Vector3d> p;
    p.reserve(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (i >= skip.size() || !skip[i]) p.emplace_back(samples[i][0], samples[i][1], samples[i][2]);
    if (p.size() < 8) return out;

    Eigen::Vector3d origin;
    std::vector<double> axis(p.size());
    for (int k = 0; k < 3; ++k) {
        for (std::size_t i = 0; i < p.size(); ++i) axis[i] = p[i][k];
        std::nth_element(axis.begin(), axis.begin() + static_cast<std::ptrdiff_t>(axis.size() / 2), axis.end());
        origin[k] = axis[axis.size() / 2];
    }
    double scale = 0.0;
    for (const Eigen::Vector3d& q : p) scale = std::max(scale, (q - origin).norm());
    // The negated comparison also rejects NaN; coinciding samples give scale 0, which could not be
    // divided by.
    if (!(scale > 0.0) || !std::isfinite(scale)) return out;

    Eigen::Matrix4d H = Eigen::Matrix4d::Zero();
    Eigen::Vector4d g = Eigen::Vector4d::Zero();
    for (const Eigen::Vector3d& q : p) {
        const Eigen::Vector3d u = (q - origin) / scale;
        const Eigen::Vector4d row(2 * u[0], 2 * u[1], 2 * u[2], 1.0);
        H += row * row.transpose();
        g += row * u.squaredNorm();
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix4d> eig(H);
    // Eigenvalues come in increasing order. A smallest one near zero, as for samples in one plane,
    // means many spheres fit equally well.
    if (eig.info() != Eigen::Success || !(eig.eigenvalues()[0] > 1e-12 * eig.eigenvalues()[3])) return out;
    const Eigen::Matrix4d inverse =
        eig.eigenvectors() * eig.eigenvalues().cwiseInverse().asDiagonal() * eig.eigenvectors().transpose();
    const Eigen::Vector4d x = inverse * g;
    const Eigen::Vector3d c = x.head<3>();
    // The fit's last unknown is k = r^2 - |c|^2, so the squared radius is k + |c|^2.
    const double r2 = x[3] + c.squaredNorm();
    if (!(r2 > 0.0)) return out;

    double sumSquares = 0.0;
    for (const Eigen::Vector3d& q : p) {
        const Eigen::Vector3d u = (q - origin) / scale;
        const double r = u.squaredNorm() - 2 * c.dot(u) - x[3];
        sumSquares += r * r;
    }
    // Four unknowns were fitted; the minimum of 8 samples leaves 4 degrees of freedom.
    const double variance = sumSquares / static_cast<double>(p.size() - 4);
    const Eigen::Matrix3d cov = variance * inverse.topLeftCorner<3, 3>();
    const double worst = Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d>(cov, Eigen::EigenvaluesOnly).eigenvalues()[2];
    const double radius = std::sqrt(r2);

    out.centre = origin + scale * c;
    out.radius = scale * radius;
    // Both values are in scaled units, so scale cancels out.
    out.centreUncertainty = std::sqrt(std::max(worst, 0.0)) / radius;
    out.sound = out.centre.allFinite() && std::isfinite(out.radius) &&
                out.centreUncertainty <= MAX_SPHERE_CENTRE_UNCERTAINTY;
    return out;
}

}  // namespace magcal
