#include "ellipsoid_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <Eigen/QR>

namespace magcal {

namespace {

void boundingBox(const SampleSet& samples, Eigen::Vector3f& centre, Eigen::Vector3f& half) {
    Eigen::Vector3f lo(1e9f, 1e9f, 1e9f);
    Eigen::Vector3f hi(-1e9f, -1e9f, -1e9f);
    for (const Sample& p : samples) {
        for (int k = 0; k < 3; ++k) {
            if (p[k] < lo[k]) lo[k] = p[k];
            if (p[k] > hi[k]) hi[k] = p[k];
        }
    }
    for (int k = 0; k < 3; ++k) {
        centre[k] = (hi[k] + lo[k]) * 0.5f;
        half[k] = (hi[k] - lo[k]) * 0.5f;
    }
    // The floor follows the data, so a field of 5e-5 (tesla) starts as well as 480.
    const float largest = half.maxCoeff();
    const float floor = largest > 0.f ? largest * MIN_HALF_RANGE_FRACTION : MIN_HALF_RANGE;
    for (int k = 0; k < 3; ++k)
        if (half[k] < floor) half[k] = floor;
}

}  // namespace

Eigen::Matrix3f initialGuess(const SampleSet& samples, Eigen::Vector3f& centre) {
    Eigen::Vector3f half;
    boundingBox(samples, centre, half);
    Eigen::Matrix3f A = Eigen::Matrix3f::Zero();
    for (int k = 0; k < 3; ++k) A(k, k) = 1.f / (half[k] * half[k]);
    return A;
}

double geometricResidual(const Eigen::Matrix3d& A, const Eigen::Vector3d& d, Eigen::Matrix<double, 1, 9>* row) {
    const Eigen::Vector3d g = A * d;
    const double f = d.dot(g) - 1.0;
    // At the centre the gradient vanishes; such a sample is as far as it can be.
    const double n = std::max(g.norm(), 1e-12);
    const double e = f / (2.0 * n);
    if (!row) return e;
    const double x = d[0], y = d[1], z = d[2];
    // df and dg by A00, A01, A02, A11, A12, A22, then by c.
    const double df[6] = {x * x, 2 * x * y, 2 * x * z, y * y, 2 * y * z, z * z};
    const Eigen::Vector3d dg[6] = {{x, 0, 0}, {y, x, 0}, {z, 0, x}, {0, y, 0}, {0, z, y}, {0, 0, z}};
    for (int k = 0; k < 6; ++k) {
        const double dn = g.dot(dg[k]) / n;
        (*row)[k] = df[k] / (2.0 * n) - f * dn / (2.0 * n * n);
    }
    for (int k = 0; k < 3; ++k) {
        const double dfc = -2.0 * g[k];
        const double dn = -g.dot(A.col(k)) / n;
        (*row)[6 + k] = dfc / (2.0 * n) - f * dn / (2.0 * n * n);
    }
    return e;
}

namespace {

using Params = Eigen::Matrix<double, 9, 1>;

Params pack(const Eigen::Matrix3d& A, const Eigen::Vector3d& c) {
    Params t;
    t << A(0, 0), A(0, 1), A(0, 2), A(1, 1), A(1, 2), A(2, 2), c[0], c[1], c[2];
    return t;
}

void unpack(const Params& t, Eigen::Matrix3d& A, Eigen::Vector3d& c) {
    A << t[0], t[1], t[2], t[1], t[3], t[4], t[2], t[4], t[5];
    c = t.tail<3>();
}

bool isEllipsoid(const Eigen::Matrix3d& A) {
    if (!A.allFinite()) return false;
    const Eigen::LLT<Eigen::Matrix3d> llt(A);
    return llt.info() == Eigen::Success;
}

// Least squares of u^T M u + 2 v^T u = 1, then c = -M^-1 v and A = M / (1 + c^T M c).
// False when that is no ellipsoid (too few directions, or samples of no ellipsoid).
bool algebraicStart(const std::vector<Eigen::Vector3d>& u, Eigen::Matrix3d& A, Eigen::Vector3d& c) {
    const Eigen::Index n = static_cast<Eigen::Index>(u.size());
    Eigen::MatrixXd D(n, 9);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double x = u[i][0], y = u[i][1], z = u[i][2];
        D.row(i) << x * x, 2 * x * y, 2 * x * z, y * y, 2 * y * z, z * z, 2 * x, 2 * y, 2 * z;
    }
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(D);
    if (qr.rank() < 9) return false;
    const Eigen::VectorXd k = qr.solve(Eigen::VectorXd::Ones(n));
    Eigen::Matrix3d M;
    M << k[0], k[1], k[2], k[1], k[3], k[4], k[2], k[4], k[5];
    if (!isEllipsoid(M)) return false;
    c = -M.llt().solve(Eigen::Vector3d(k[6], k[7], k[8]));
    const double scale = 1.0 + c.dot(M * c);
    if (!(scale > 0.0)) return false;
    A = M / scale;
    return A.allFinite() && c.allFinite();
}

double cost(const std::vector<Eigen::Vector3d>& u, const Eigen::Matrix3d& A, const Eigen::Vector3d& c) {
    if (!isEllipsoid(A)) return std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (const Eigen::Vector3d& p : u) {
        const double e = geometricResidual(A, p - c);
        sum += e * e;
    }
    return std::isnan(sum) ? std::numeric_limits<double>::infinity() : sum;
}

}  // namespace

Eigen::Matrix3f fitEllipsoidGN(const SampleSet& samples, Eigen::Vector3f& bias, FitStats* stats) {
    const int n = static_cast<int>(samples.size());

    Eigen::Vector3f origin;
    Eigen::Vector3f half;
    boundingBox(samples, origin, half);
    bias = origin;

    // A power of two, so that dividing by it and mapping back round nothing.
    int exponent = 0;
    std::frexp(half.maxCoeff(), &exponent);
    const float unit = std::ldexp(1.f, exponent);

    Eigen::Matrix3f boxA = Eigen::Matrix3f::Zero();
    for (int k = 0; k < 3; ++k) {
        const float h = half[k] / unit;
        boxA(k, k) = 1.f / (h * h);
    }
    FitStats local;
    if (n < MIN_FIT_SAMPLES) {
        if (stats) *stats = local;
        return boxA * (1.f / (unit * unit));
    }

    std::vector<Eigen::Vector3d> u(samples.size());
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) u[i][k] = (double(samples[i][k]) - double(origin[k])) / double(unit);

    Eigen::Matrix3d A = boxA.cast<double>();
    Eigen::Vector3d c = Eigen::Vector3d::Zero();
    Eigen::Matrix3d algebraicA;
    Eigen::Vector3d algebraicC;
    if (algebraicStart(u, algebraicA, algebraicC) && cost(u, algebraicA, algebraicC) <= cost(u, A, c)) {
        A = algebraicA;
        c = algebraicC;
    }

    // Levenberg-Marquardt: a step that does not lower the cost is taken back and
    // tried again with more damping.
    double current = cost(u, A, c);
    double damping = GN_INITIAL_DAMPING;
    Eigen::MatrixXd J(n, 9);
    Eigen::VectorXd r(n);
    bool rebuild = true;
    for (int pass = 0; pass < MAX_GN_PASSES; ++pass) {
        if (rebuild) {
            for (int i = 0; i < n; ++i) {
                Eigen::Matrix<double, 1, 9> row;
                r[i] = geometricResidual(A, u[i] - c, &row);
                J.row(i) = row;
            }
            rebuild = false;
        }
        const Eigen::Matrix<double, 9, 9> H = J.transpose() * J;
        const Params g = J.transpose() * r;
        Eigen::Matrix<double, 9, 9> damped = H;
        damped.diagonal() += damping * H.diagonal() + Params::Constant(1e-12 * H.diagonal().maxCoeff());
        const Params delta = -damped.ldlt().solve(g);

        Eigen::Matrix3d nextA;
        Eigen::Vector3d nextC;
        unpack(pack(A, c) + delta, nextA, nextC);
        const double next = cost(u, nextA, nextC);

        local.passes = pass + 1;
        local.lastStepNorm = static_cast<float>(delta.norm());
        const bool small = delta.norm() < GN_STEP_TOLERANCE;
        if (next <= current) {
            A = nextA;
            c = nextC;
            current = next;
            damping = std::max(damping * 0.1, 1e-9);
            rebuild = true;
        } else {
            damping *= 10.0;
        }
        // A step that small is the minimum whether or not it lowered the cost.
        if (small && std::isfinite(current)) {
            local.converged = true;
            break;
        }
        if (!(damping < 1e12) || !delta.allFinite()) break;
    }

    Eigen::Matrix3f Af = A.cast<float>();
    Af = (0.5f * (Af + Af.transpose())).eval();
    const Eigen::LLT<Eigen::Matrix3f, Eigen::Lower> check(Af);
    if (check.info() != Eigen::Success) {
        Af.diagonal().array() += GN_REGULARISER;
        local.shifted = true;
    }

    bias = origin + unit * c.cast<float>();
    if (stats) *stats = local;
    return Af * (1.f / (unit * unit));
}

Eigen::Matrix3f deriveCorrection(const Eigen::Matrix3f& A) {
    const Eigen::Matrix3d a = A.cast<double>();
    if (!a.allFinite()) return Eigen::Matrix3f::Constant(std::numeric_limits<float>::quiet_NaN());
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(0.5 * (a + a.transpose()));
    const Eigen::Vector3d root = eig.eigenvalues().cwiseMax(0.0).cwiseSqrt();
    const Eigen::Matrix3d s = eig.eigenvectors() * root.asDiagonal() * eig.eigenvectors().transpose();
    // Exactly symmetric, so the column-major order on the wire reads the same.
    return (0.5 * (s + s.transpose())).cast<float>();
}

}  // namespace magcal
