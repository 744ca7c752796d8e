/*
 * Fits the surface (p - bias)^T A (p - bias) = 1 to the samples by least squares over nine
 * unknowns: six entries of the symmetric matrix A and the three centre coordinates. The bounding
 * box gives the starting values; passes then linearise the residual around the current A and bias
 * and add a damped step, until the step is short or the pass limit is reached. A is returned and
 * the centre goes out through `bias`, whose incoming value is overwritten unread.
 */
#pragma once
// The fit as first written: Gauss-Newton straight on the raw values, without the
// centring and normalising that calibration/ellipsoid_fit.cpp does. Kept only so the
// benchmark can show, side by side, why the fit normalises (docs/perf/fit.md).

#include <Eigen/Cholesky>
#include <Eigen/Dense>

#include "calibration/ellipsoid_fit.h"

namespace literalfit {

using magcal::FitStats;
using magcal::GN_REGULARISER;
using magcal::GN_STEP_TOLERANCE;
using magcal::MAX_GN_PASSES;
using magcal::Sample;
using magcal::SampleSet;

inline
Eigen::Matrix3f fitEllipsoidGN(const SampleSet& samples, Eigen::Vector3f& bias, FitStats* stats = nullptr) {
    const int n = static_cast<int>(samples.size());

    // Initial guess: the bounding box of the samples.
    Eigen::Vector3f lo(1e9f, 1e9f, 1e9f);
    Eigen::Vector3f hi(-1e9f, -1e9f, -1e9f);
    for (const Sample& p : samples) {
        for (int k = 0; k < 3; ++k) {
            if (p[k] < lo[k]) lo[k] = p[k];
            if (p[k] > hi[k]) hi[k] = p[k];
        }
    }
    Eigen::Matrix3f A = Eigen::Matrix3f::Zero();
    for (int k = 0; k < 3; ++k) {
        bias[k] = (hi[k] + lo[k]) * 0.5f;
        float half = (hi[k] - lo[k]) * 0.5f;
        // A flat axis would divide by zero below. The floor caps its entry at about 1e6; a half
        // width of 50 gives 0.0004.
        if (half < 0.001f) half = 0.001f;
        A(k, k) = 1.f / (half * half);
    }

    FitStats local;
    for (int pass = 0; pass < MAX_GN_PASSES; ++pass) {
        Eigen::VectorXf r(n);
        // Column order is A00, A01, A02, A11, A12, A22, then the centre; the updates from delta
        // below rely on it.
        Eigen::MatrixXf J(n, 9);
        for (int i = 0; i < n; ++i) {
            const float dx = samples[i][0] - bias[0];
            const float dy = samples[i][1] - bias[1];
            const float dz = samples[i][2] - bias[2];
            // Zero on the surface, negative inside: with A00 = 0.0004 and only dx set, 50 gives 0
            // and 55 gives 0.21.
            r[i] = A(0, 0) * dx * dx + A(1, 1) * dy * dy + A(2, 2) * dz * dz +
                   2.f * A(0, 1) * dx * dy + 2.f * A(0, 2) * dx * dz + 2.f * A(1, 2) * dy * dz - 1.f;
            J(i, 0) = dx * dx;
            J(i, 1) = 2.f * dx * dy;
            J(i, 2) = 2.f * dx * dz;
            J(i, 3) = dy * dy;
            J(i, 4) = 2.f * dy * dz;
            J(i, 5) = dz * dz;
            // Minus because the offsets are sample minus centre, so moving the centre up shrinks
            // them.
            J(i, 6) = -2.f * (A(0, 0) * dx + A(0, 1) * dy + A(0, 2) * dz);
            J(i, 7) = -2.f * (A(1, 0) * dx + A(1, 1) * dy + A(1, 2) * dz);
            J(i, 8) = -2.f * (A(2, 0) * dx + A(2, 1) * dy + A(2, 2) * dz);
        }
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
        bias[0] += delta[6];
        bias[1] += delta[7];
        bias[2] += delta[8];
        const Eigen::Matrix3f symmetric = 0.5f * (A + A.transpose());
        A = symmetric;

        // The step has already been applied when its length is tested, so the last short step is
        // part of the result.
        local.passes = pass + 1;
        local.lastStepNorm = delta.norm();
        if (local.lastStepNorm < GN_STEP_TOLERANCE) break;
    }

    const Eigen::LLT<Eigen::Matrix3f, Eigen::Lower> check(A);
    // Cholesky fails when A is not positive definite, that is, when it describes no ellipsoid.
    if (check.info() != Eigen::Success) A.diagonal().array() += GN_REGULARISER;
    if (stats) *stats = local;
    return A;
}

}  // namespace literalfit
