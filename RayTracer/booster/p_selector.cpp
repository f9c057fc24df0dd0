#include <algorithm>
#include <iostream>

#include "booster/booster.h"
#include "booster/booster_support.h"

namespace quarno {

namespace {

// How many of a cell's particles its weight keeps: weight x count truncated,
// never more than the cell holds (a quality factor above 1), none for a
// weight that is not a number or not above 0. Clamped in floating point
// before the conversion.
int64 keptCount(const Mesh_vis& cell)
{
    const float32 m = cell.weight * float32(cell.particle_count);
    if (!(m > 0.f))
        return 0;
    if (!(m < float32(cell.particle_count)))
        return cell.particle_count;
    return std::min(int64(m), cell.particle_count);
}

} // namespace

void p_selector(const std::vector<particle_sim>& p, const BoosterMesh& mesh,
                std::vector<particle_sim>& selected)
{
    std::cout << "total number of cells = " << mesh.dim.total_cells << std::endl;
    std::cout << "total number of particles = " << p.size() << std::endl;
    checkCellRanges(mesh, p.size(), "booster/p_selector");

    selected.clear();
    tsize total = 0;
    for (const Mesh_vis& cell : mesh.cells)
        if (cell.visible)
            total += tsize(keptCount(cell));
    selected.reserve(total);

    int64 processed = 0;
    for (const Mesh_vis& cell : mesh.cells) {
        if (!cell.visible)
            continue;
        ++processed;
        const auto first = p.begin() + cell.first_particle;
        selected.insert(selected.end(), first, first + keptCount(cell));
    }
    std::cout << "processed cells = " << processed << std::endl;
    std::cout << "processed particles = " << selected.size() << std::endl;
}

} // namespace quarno
