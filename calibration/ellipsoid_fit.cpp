#include "ellipsoid_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

namespace magcal {

namespace {

// An empty set leaves lo above hi, which gives centre 0 and half ranges raised to MIN_HALF_RANGE.
// A NaN coordinate fails both comparisons and so leaves the box alone.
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
    // Half ranges of 480, 400 and 0 give a floor of 0.48, so 1/h^2 stays finite on the flat axis.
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
    // e = f / 2n: de = df / 2n - f dn / 2n^2, with dn = g . dg / n.
    const double a = 1.0 / (2.0 * n);
    const double b = f / (2.0 * n * n * n);
    const double x = d[0], y = d[1], z = d[2];
    (*row)[0] = a * x * x - b * g[0] * x;
    (*row)[1] = 2.0 * a * x * y - b * (g[0] * y + g[1] * x);
    (*row)[2] = 2.0 * a * x * z - b * (g[0] * z + g[2] * x);
    (*row)[3] = a * y * y - b * g[1] * y;
    (*row)[4] = 2.0 * a * y * z - b * (g[1] * z + g[2] * y);
    (*row)[5] = a * z * z - b * g[2] * z;
    // By the centre: df = -2 g, dg = -A, so dn = -(A g) / n.
    const Eigen::Vector3d ag = A * g;
    for (int k = 0; k < 3; ++k) (*row)[6 + k] = -2.0 * a * g[k] + b * ag[k];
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

using Normal9 = Eigen::Matrix<double, 9, 9>;

// Least squares of u^T M u + 2 v^T u = 1, then c = -M^-1 v and A = M / (1 + c^T M c).
// False when that is no ellipsoid (too few directions, or samples of no ellipsoid).
// By the normal equations: the samples are centred and scaled to about 1, so in
// double they lose nothing that matters for a starting point.
bool algebraicStart(const std::vector<Eigen::Vector3d>& u, Eigen::Matrix3d& A, Eigen::Vector3d& c) {
    Normal9 H = Normal9::Zero();
    Params g = Params::Zero();
    for (const Eigen::Vector3d& p : u) {
        const double x = p[0], y = p[1], z = p[2];
        Params row;
        row << x * x, 2 * x * y, 2 * x * z, y * y, 2 * y * z, z * z, 2 * x, 2 * y, 2 * z;
        H.selfadjointView<Eigen::Lower>().rankUpdate(row);
        g += row;
    }
    H = H.selfadjointView<Eigen::Lower>();
    const Eigen::SelfAdjointEigenSolver<Normal9> eig(H);
    if (eig.info() != Eigen::Success || !(eig.eigenvalues()[0] > 1e-12 * eig.eigenvalues()[8])) return false;
    const Params k = eig.eigenvectors() * (eig.eigenvectors().transpose() * g).cwiseQuotient(eig.eigenvalues());
    Eigen::Matrix3d M;
    M << k[0], k[1], k[2], k[1], k[3], k[4], k[2], k[4], k[5];
    if (!isEllipsoid(M)) return false;
    c = -M.llt().solve(Eigen::Vector3d(k[6], k[7], k[8]));
    const double scale = 1.0 + c.dot(M * c);
    if (!(scale > 0.0)) return false;
    A = M / scale;
    return A.allFinite() && c.allFinite();
}

// The normal equations of the geometric residuals at (A, c) in one sweep; J is
// working room, reused between calls.
struct Normal {
    Normal9 H = Normal9::Zero();
    Params g = Params::Zero();
    double cost = std::numeric_limits<double>::infinity();
};

Normal normalAt(const std::vector<Eigen::Vector3d>& u, const Eigen::Matrix3d& A, const Eigen::Vector3d& c,
                Eigen::MatrixXd& J, Eigen::VectorXd& r) {
    Normal out;
    if (!isEllipsoid(A) || !c.allFinite()) return out;
    const Eigen::Index n = static_cast<Eigen::Index>(u.size());
    J.resize(n, 9);
    r.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        Eigen::Matrix<double, 1, 9> row;
        r[i] = geometricResidual(A, u[static_cast<std::size_t>(i)] - c, &row);
        J.row(i) = row;
    }
    const double cost = r.squaredNorm();
    if (!std::isfinite(cost)) return out;
    out.H.setZero();
    out.H.selfadjointView<Eigen::Lower>().rankUpdate(J.transpose());
    out.H = out.H.selfadjointView<Eigen::Lower>();
    out.g = J.transpose() * r;
    out.cost = cost;
    return out;
}

}  // namespace

Eigen::Matrix3f fitEllipsoidGN(const SampleSet& samples, Eigen::Vector3f& bias, FitStats* stats,
                               const FitStart* start) {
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

    // The given start, else the algebraic fit when it is an ellipsoid, else the
    // bounding box.
    Eigen::Matrix3d A = boxA.cast<double>();
    Eigen::Vector3d c = Eigen::Vector3d::Zero();
    Eigen::Matrix3d algebraicA;
    Eigen::Vector3d algebraicC;
    const double scale = double(unit);
    if (start && isEllipsoid(start->A.cast<double>() * (scale * scale)) && start->centre.allFinite()) {
        A = start->A.cast<double>() * (scale * scale);
        c = (start->centre.cast<double>() - origin.cast<double>()) / scale;
    } else if (algebraicStart(u, algebraicA, algebraicC)) {
        A = algebraicA;
        c = algebraicC;
    }
    Eigen::MatrixXd J;
    Eigen::VectorXd r;
    Normal current = normalAt(u, A, c, J, r);

    // Levenberg-Marquardt: a step that does not lower the cost is taken back and
    // tried again with more damping.
    double damping = GN_INITIAL_DAMPING;
    for (int pass = 0; pass < MAX_GN_PASSES && std::isfinite(current.cost); ++pass) {
        Normal9 damped = current.H;
        damped.diagonal() += damping * current.H.diagonal() +
                             Params::Constant(1e-12 * current.H.diagonal().maxCoeff());
        const Params delta = -damped.ldlt().solve(current.g);

        Eigen::Matrix3d nextA;
        Eigen::Vector3d nextC;
        unpack(pack(A, c) + delta, nextA, nextC);
        Normal next = normalAt(u, nextA, nextC, J, r);

        local.passes = pass + 1;
        local.lastStepNorm = static_cast<float>(delta.norm());
        if (next.cost <= current.cost) {
            A = nextA;
            c = nextC;
            current = std::move(next);
            damping = std::max(damping * 0.1, 1e-9);
        } else {
            damping *= 10.0;
        }
        // A step that small is the minimum whether or not it lowered the cost.
        if (delta.norm() < GN_STEP_TOLERANCE) {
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
    // Non-finite input goes out as NaN instead of entering the eigen solver, and the validity
    // check finds it in U.
    if (!a.allFinite()) return Eigen::Matrix3f::Constant(std::numeric_limits<float>::quiet_NaN());
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> eig(0.5 * (a + a.transpose()));
    const Eigen::Vector3d root = eig.eigenvalues().cwiseMax(0.0).cwiseSqrt();
    const Eigen::Matrix3d s = eig.eigenvectors() * root.asDiagonal() * eig.eigenvectors().transpose();
    // Exactly symmetric, so the column-major order on the wire reads the same.
    return (0.5 * (s + s.transpose())).cast<float>();
}

}  // namespace magcal
