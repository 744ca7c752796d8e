#pragma once
// How much of the sphere of directions a set of corrected samples covers, on a
// fixed partition of the unit sphere into cells of equal area. Pure, any thread.

#include <vector>

#include <Eigen/Core>

namespace magcal {

constexpr int COVERAGE_CELLS = 100;

// Zonal equal-area partition: one cap at each pole and rings of cells between,
// each ring cut into equal longitude sectors.
class SphereCells {
public:
    SphereCells();
    static const SphereCells& instance();

    int count() const { return static_cast<int>(centres_.size()); }
    // The cell a direction falls in, or -1 for a zero or non-finite vector.
    int cellOf(const Eigen::Vector3d& direction) const;
    const Eigen::Vector3d& centre(int cell) const { return centres_[cell]; }
    const std::vector<int>& neighbours(int cell) const { return neighbours_[cell]; }

private:
    struct Ring {
        double zTop, zBottom;  // z = cos(colatitude), zTop > zBottom
        int first, cells;
    };
    std::vector<Ring> rings_;
    std::vector<Eigen::Vector3d> centres_;
    std::vector<std::vector<int>> neighbours_;
};

struct Coverage {
    bool known = true;            // false when there was no sound fit to map the samples
    float fraction = 0.f;         // covered cells / all cells
    std::vector<bool> covered;    // per cell of SphereCells
    int largestGapCells = 0;      // cells in the largest connected uncovered region
    Eigen::Vector3d largestGap = Eigen::Vector3d::Zero();  // its mean direction (unit), or zero
};

Coverage coverageOf(const std::vector<Eigen::Vector3d>& directions);

}  // namespace magcal
