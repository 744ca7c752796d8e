#pragma once
// Independent double-precision ellipsoid fit, written from the mathematics and
// sharing no code with the fit under test. Used by the fit tests and benchmarks.
//
// 1. Direct algebraic fit: least squares on p^T M p + 2 v^T p = 1 (nine unknowns)
//    by Householder QR, on samples centred on their mean and scaled by their RMS
//    distance. Centre c = -M^-1 v, A = M / (1 + c^T M c).
// 2. Gauss-Newton on sum ((p - c)^T A (p - c) - 1)^2 (the algebraic residual),
//    started from 1, each step the least-squares solution of J d = -r by QR.
// algebraic() stops after 1: the plain algebraic least-squares fit that the fit
// under test must match or beat against the truth.

#include <array>
#include <cmath>
#include <vector>

#include <Eigen/Dense>

namespace reffit {

struct Result {
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    Eigen::Matrix3d A = Eigen::Matrix3d::Identity();
    int iterations = 0;
};

inline Result fit(const std::vector<std::array<float, 3>>& samples, bool refine = true) {
    const int n = static_cast<int>(samples.size());
    Result out;
    if (n < 9) return out;

    Eigen::Vector3d mean = Eigen::Vector3d::Zero();
    for (const auto& s : samples) mean += Eigen::Vector3d(s[0], s[1], s[2]);
    mean /= n;
    double rms = 0.0;
    for (const auto& s : samples) rms += (Eigen::Vector3d(s[0], s[1], s[2]) - mean).squaredNorm();
    rms = std::sqrt(rms / n);
    if (!(rms > 0.0)) return out;

    std::vector<Eigen::Vector3d> q(n);
    for (int i = 0; i < n; ++i) q[i] = (Eigen::Vector3d(samples[i][0], samples[i][1], samples[i][2]) - mean) / rms;

    // 1. Algebraic fit in the scaled frame.
    Eigen::MatrixXd D(n, 9);
    for (int i = 0; i < n; ++i) {
        const double x = q[i][0], y = q[i][1], z = q[i][2];
        D.row(i) << x * x, y * y, z * z, 2 * x * y, 2 * x * z, 2 * y * z, 2 * x, 2 * y, 2 * z;
    }
    const Eigen::VectorXd k = D.colPivHouseholderQr().solve(Eigen::VectorXd::Ones(n));
    Eigen::Matrix3d M;
    M << k[0], k[3], k[4], k[3], k[1], k[5], k[4], k[5], k[2];
    const Eigen::Vector3d v(k[6], k[7], k[8]);
    Eigen::Vector3d c = -M.ldlt().solve(v);
    Eigen::Matrix3d A = M / (1.0 + c.dot(M * c));

    // 2. Gauss-Newton on the algebraic residual, still scaled.
    for (int it = 0; refine && it < 100; ++it) {
        Eigen::MatrixXd J(n, 9);
        Eigen::VectorXd r(n);
        for (int i = 0; i < n; ++i) {
            const Eigen::Vector3d d = q[i] - c;
            const Eigen::Vector3d Ad = A * d;
            r[i] = d.dot(Ad) - 1.0;
            J.row(i) << d[0] * d[0], 2 * d[0] * d[1], 2 * d[0] * d[2], d[1] * d[1], 2 * d[1] * d[2],
                d[2] * d[2], -2 * Ad[0], -2 * Ad[1], -2 * Ad[2];
        }
        const Eigen::VectorXd step = J.colPivHouseholderQr().solve(-r);
        A(0, 0) += step[0];
        A(0, 1) += step[1];
        A(0, 2) += step[2];
        A(1, 1) += step[3];
        A(1, 2) += step[4];
        A(2, 2) += step[5];
        A(1, 0) = A(0, 1);
        A(2, 0) = A(0, 2);
        A(2, 1) = A(1, 2);
        c += step.tail<3>();
        out.iterations = it + 1;
        if (step.norm() < 1e-13) break;
    }

    out.centre = mean + rms * c;
    out.A = A / (rms * rms);
    return out;
}

inline Result algebraic(const std::vector<std::array<float, 3>>& samples) { return fit(samples, false); }

// Mean and population standard deviation of sqrt((p - c)^T A (p - c)), in double.
inline void spread(const std::vector<std::array<float, 3>>& samples, const Eigen::Vector3d& c,
                   const Eigen::Matrix3d& A, double& mean, double& std) {
    double s1 = 0.0, s2 = 0.0;
    for (const auto& s : samples) {
        const Eigen::Vector3d d = Eigen::Vector3d(s[0], s[1], s[2]) - c;
        const double m = std::sqrt(d.dot(A * d));
        s1 += m;
        s2 += m * m;
    }
    const double n = static_cast<double>(samples.size());
    mean = s1 / n;
    std = std::sqrt(std::max(0.0, s2 / n - mean * mean));
}

}  // namespace reffit
