/*
 * Divides the unit sphere into COVERAGE_CELLS cells of equal area and measures how well a set of
 * directions covers them. The SphereCells constructor builds rings from north to south, then cell
 * centres, then neighbour lists; cell numbers run along each ring in that same order, which cellOf
 * and the lists depend on. coverageOf marks the cells that are hit and flood-fills the rest over
 * the neighbour lists to find the largest gap.
 */
#include "sphere_coverage.h"

#include <algorithm>
#include <cmath>

namespace magcal {

namespace {

constexpr double PI = 3.14159265358979323846;

// Moves atan2's range of -pi to pi to 0 to 2 pi, so that sectors count up from longitude 0.
double longitudeOf(const Eigen::Vector3d& u) {
    const double phi = std::atan2(u[1], u[0]);
    return phi < 0.0 ? phi + 2.0 * PI : phi;
}

}  // namespace

// Caps of one cell's area, then rings about as tall as a cell is wide; each ring
// gets a whole number of cells (rounding carried on) and its height is then set
// so that its area is exactly that many cells.
SphereCells::SphereCells() {
    const int n = COVERAGE_CELLS;
    const double cellArea = 4.0 * PI / n;
    // A cap of angle a has area 2 pi (1 - cos a); setting that to 4 pi / n gives cos a = 1 - 2 /
    // n.
    const double capAngle = std::acos(1.0 - 2.0 / n);
    const int collars = std::max(1, static_cast<int>(std::lround((PI - 2.0 * capAngle) / std::sqrt(cellArea))));
    const double collarAngle = (PI - 2.0 * capAngle) / collars;

    std::vector<int> perRing;
    double carry = 0.0;
    for (int i = 0; i < collars; ++i) {
        const double top = capAngle + i * collarAngle;
        const double bottom = top + collarAngle;
        // If a ring ideally holds 6.6 cells it gets 7, and the carry of -0.4 lowers the next
        // ring's ideal count.
        const double ideal = 2.0 * PI * (std::cos(top) - std::cos(bottom)) / cellArea + carry;
        const int cells = std::max(1, static_cast<int>(std::lround(ideal)));
        carry = ideal - cells;
        perRing.push_back(cells);
    }
    int assigned = 2;
    for (int c : perRing) assigned += c;
    // The middle ring absorbs any difference left, so the total with both caps is exactly n.
    perRing[collars / 2] += n - assigned;

    int first = 0;
    double zTop = 1.0;
    auto addRing = [&](int cells) {
        // The area of a band on a sphere depends only on its height in z, so each cell takes 2 / n
        // of the full height 2, at any latitude.
        const double zBottom = std::max(-1.0, zTop - 2.0 * cells / n);
        rings_.push_back({zTop, zBottom, first, cells});
        first += cells;
        zTop = zBottom;
    };
    addRing(1);
    for (int c : perRing) addRing(c);
    addRing(1);
    // Removes the rounding error of the repeated subtraction, so the last ring ends exactly at the
    // pole.
    rings_.back().zBottom = -1.0;

    for (const Ring& r : rings_) {
        const double z = 0.5 * (r.zTop + r.zBottom);
        const double rho = std::sqrt(std::max(0.0, 1.0 - z * z));
        for (int j = 0; j < r.cells; ++j) {
            const double phi = 2.0 * PI * (j + 0.5) / r.cells;
            // A ring of one cell is a cap, whose centre is the pole and not a point on its middle
            // circle.
            centres_.emplace_back(r.cells == 1 ? 0.0 : rho * std::cos(phi), r.cells == 1 ? 0.0 : rho * std::sin(phi),
                                  r.cells == 1 ? (z > 0 ? 1.0 : -1.0) : z);
        }
    }

    // Neighbours: the next and previous sector of a ring, and the sectors of the
    // rings above and below whose longitude ranges overlap.
    neighbours_.assign(centres_.size(), {});
    auto link = [this](int a, int b) {
        if (a == b) return;
        auto& na = neighbours_[a];
        // Duplicates do occur: in a ring of two cells both steps around it link the same pair.
        if (std::find(na.begin(), na.end(), b) == na.end()) na.push_back(b);
        auto& nb = neighbours_[b];
        if (std::find(nb.begin(), nb.end(), a) == nb.end()) nb.push_back(a);
    };
    for (std::size_t k = 0; k < rings_.size(); ++k) {
        const Ring& r = rings_[k];
        for (int j = 0; j < r.cells && r.cells > 1; ++j) link(r.first + j, r.first + (j + 1) % r.cells);
        if (k + 1 == rings_.size()) break;
        const Ring& below = rings_[k + 1];
        for (int j = 0; j < r.cells; ++j) {
            const double a0 = double(j) / r.cells, a1 = double(j + 1) / r.cells;
            for (int i = 0; i < below.cells; ++i) {
                const double b0 = double(i) / below.cells, b1 = double(i + 1) / below.cells;
                // Sectors that only touch at an edge are not linked, and the tolerance absorbs
                // rounding there. Between rings of 4 and 8 cells, upper sector 0 (0 to 0.25 of a
                // turn) links to lower 0 and 1 but not 2. A cap spans the whole turn and so links
                // to the entire next ring.
                if (std::min(a1, b1) - std::max(a0, b0) > 1e-12) link(r.first + j, below.first + i);
            }
        }
    }
}

const SphereCells& SphereCells::instance() {
    static const SphereCells cells;
    return cells;
}

int SphereCells::cellOf(const Eigen::Vector3d& direction) const {
    const double norm = direction.norm();
    // Written as a negation so that a NaN norm is refused along with zero.
    if (!(norm > 0.0) || !std::isfinite(norm)) return -1;
    const Eigen::Vector3d u = direction / norm;
    std::size_t k = 0;
    while (k + 1 < rings_.size() && u[2] < rings_[k].zBottom) ++k;
    const Ring& r = rings_[k];
    // In a ring of 8 cells, a longitude of 90 degrees gives 0.25 * 8, sector 2. The min catches a
    // longitude that rounds up to a full turn.
    const int sector = std::min(r.cells - 1, static_cast<int>(longitudeOf(u) / (2.0 * PI) * r.cells));
    return r.first + sector;
}

Coverage coverageOf(const std::vector<Eigen::Vector3d>& directions) {
    const SphereCells& cells = SphereCells::instance();
    Coverage out;
    out.covered.assign(cells.count(), false);
    int hit = 0;
    for (const Eigen::Vector3d& d : directions) {
        const int c = cells.cellOf(d);
        if (c >= 0 && !out.covered[c]) {
            out.covered[c] = true;
            ++hit;
        }
    }
    out.fraction = static_cast<float>(hit) / cells.count();

    // Covered cells start out as seen, so they act as walls for the fill below.
    std::vector<bool> seen(out.covered);
    for (int start = 0; start < cells.count(); ++start) {
        if (seen[start]) continue;
        std::vector<int> region{start};
        seen[start] = true;
        Eigen::Vector3d sum = Eigen::Vector3d::Zero();
        // region is both queue and result; it grows inside the loop, so it is walked by index, as
        // iterators could be invalidated.
        for (std::size_t i = 0; i < region.size(); ++i) {
            sum += cells.centre(region[i]);
            for (int nb : cells.neighbours(region[i])) {
                if (!seen[nb]) {
                    seen[nb] = true;
                    region.push_back(nb);
                }
            }
        }
        // The strict comparison keeps the first of equally large gaps, the one with the lowest
        // cell number.
        if (static_cast<int>(region.size()) > out.largestGapCells) {
            out.largestGapCells = static_cast<int>(region.size());
            // Cells have equal area, so the plain sum of centres points to the middle of the gap.
            // When the centres cancel out, as around a full ring at the equator, there is no
            // direction and the zero vector says so.
            out.largestGap = sum.norm() > 1e-9 ? Eigen::Vector3d(sum.normalized()) : Eigen::Vector3d::Zero();
        }
    }
    return out;
}

}  // namespace magcal
