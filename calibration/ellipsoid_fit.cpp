/*
 * Fits an ellipsoid to raw samples by Gauss-Newton and derives the matrix that maps it onto the
 * unit sphere. The bounding box of the samples gives the origin, the scale and the starting
 * matrix; nine unknowns, six of the symmetric matrix and three of the centre, are then refined
 * together in scaled units and mapped back to raw units at the end. The correction is taken from
 * the returned matrix in a separate step, so the fit must come first.
 */
#include "ellipsoid_fit.h"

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

Eigen::Matrix3f fitEllipsoidGN(const SampleSet& samples, Eigen::Vector3f& bias, FitStats* stats) {
    const int n = static_cast<int>(samples.size());

    Eigen::Vector3f origin;
    Eigen::Vector3f half;
    boundingBox(samples, origin, half);
    bias = origin;

    // A power of two, so that dividing by it and mapping back round nothing.
    int exponent = 0;
    // A largest half range of 480 gives exponent 9 and unit 512, so the scaled samples reach at
    // most about 0.94 either side of the origin.
    std::frexp(half.maxCoeff(), &exponent);
    const float unit = std::ldexp(1.f, exponent);

    std::vector<Sample> u(samples.size());
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) u[i][k] = (samples[i][k] - origin[k]) / unit;

    Eigen::Matrix3f A = Eigen::Matrix3f::Zero();
    for (int k = 0; k < 3; ++k) {
        const float h = half[k] / unit;
        A(k, k) = 1.f / (h * h);
    }
    Eigen::Vector3f c = Eigen::Vector3f::Zero();

    FitStats local;
    for (int pass = 0; pass < MAX_GN_PASSES; ++pass) {
        Eigen::VectorXf r(n);
        Eigen::MatrixXf J(n, 9);
        for (int i = 0; i < n; ++i) {
            const float dx = u[i][0] - c[0];
            const float dy = u[i][1] - c[1];
            const float dz = u[i][2] - c[2];
            r[i] = A(0, 0) * dx * dx + A(1, 1) * dy * dy + A(2, 2) * dz * dz +
                   2.f * A(0, 1) * dx * dy + 2.f * A(0, 2) * dx * dz + 2.f * A(1, 2) * dy * dz - 1.f;
            // Columns 0 to 5 are the derivatives by A00, A01, A02, A11, A12 and A22, the
            // off-diagonal ones doubled because each stands for two equal entries. The updates
            // from delta below rely on this order.
            J(i, 0) = dx * dx;
            J(i, 1) = 2.f * dx * dy;
            J(i, 2) = 2.f * dx * dz;
            J(i, 3) = dy * dy;
            J(i, 4) = 2.f * dy * dz;
            J(i, 5) = dz * dz;
            // The derivative by the centre is -2 A (p - c), taken with the A of this pass.
            J(i, 6) = -2.f * (A(0, 0) * dx + A(0, 1) * dy + A(0, 2) * dz);
            J(i, 7) = -2.f * (A(1, 0) * dx + A(1, 1) * dy + A(1, 2) * dz);
            J(i, 8) = -2.f * (A(2, 0) * dx + A(2, 1) * dy + A(2, 2) * dz);
        }
        // The diagonal term gives weight to unknowns the samples do not constrain, as with fewer
        // than nine samples, where J^T J alone is singular.
        const Eigen::MatrixXf H = J.transpose() * J + GN_REGULARISER * Eigen::MatrixXf::Identity(9, 9);
        const Eigen::VectorXf g = J.transpose() * r;
        const Eigen::LDLT<Eigen::MatrixXf, Eigen::Lower> ldlt(H);
        const Eigen::VectorXf delta = -ldlt.solve(g);

        A(0, 0) += delta[0];
        A(0, 1) += delta[1];
        A(1, 0) += delta[1];
        A(0, 2) += delta[2];
        A(2, 0) += delta[2];
        A(1, 1) += delta[3];
        A(1, 2) += delta[4];
        A(2, 1) += delta[4];
        A(2, 2) += delta[5];
        c[0] += delta[6];
        c[1] += delta[7];
        c[2] += delta[8];
        const Eigen::Matrix3f symmetric = 0.5f * (A + A.transpose());
        A = symmetric;

        local.passes = pass + 1;
        local.lastStepNorm = delta.norm();
        // A NaN step fails this test, so such a fit runs through all passes and ends unconverged.
        local.converged = local.lastStepNorm < GN_STEP_TOLERANCE;
        if (local.converged) break;
    }

    const Eigen::LLT<Eigen::Matrix3f, Eigen::Lower> check(A);
    // One small shift need not make A positive definite, so the flag matters: the validity check
    // treats a shifted fit as no ellipsoid.
    if (check.info() != Eigen::Success) {
        A.diagonal().array() += GN_REGULARISER;
        local.shifted = true;
    }

    // Undoes p = origin + unit * u: the centre scales with unit, and A below with 1/unit^2.
    bias = origin + unit * c;
    if (stats) *stats = local;
    return A * (1.f / (unit * unit));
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
