#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "booster/booster.h"

namespace quarno {

namespace {

const int64 kMaxCells = 32;

float32 axisOf(const vec3f& v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }
void setAxis(vec3f& v, int a, float32 value) { (a == 0 ? v.x : (a == 1 ? v.y : v.z)) = value; }

// The cell position of coordinate c on one axis: truncated, and clamped in
// floating point into the mesh, so that a particle on the upper edge (a bound
// of 0 is not widened) and one with a coordinate that is not a number land
// in a cell.
int64 axisCell(float32 c, float32 lower, float32 size, int64 cells)
{
    if (!(size > 0.f))
        return 0;
    const float32 pos = (c - lower) / size;
    if (!(pos >= 0.f))
        return 0;
    if (!(pos < float32(cells - 1)))
        return cells - 1;
    return int64(pos);
}

} // namespace

void mesh_creator(std::vector<particle_sim>& p, BoosterMesh& mesh)
{
    const tsize n = p.size();
    Mesh_dim& dim = mesh.dim;
    mesh.cells.clear();
    if (n == 0) {
        mesh = BoosterMesh();
        std::cout << "0 0 0 0 0 0 0" << std::endl;
        return;
    }

    // Bounding box, widened by one per cent of each bound's magnitude.
    vec3f minv(1e30f, 1e30f, 1e30f), maxv(-1e30f, -1e30f, -1e30f);
    for (const particle_sim& q : p) {
        minv.x = std::min(minv.x, q.x);
        maxv.x = std::max(maxv.x, q.x);
        minv.y = std::min(minv.y, q.y);
        maxv.y = std::max(maxv.y, q.y);
        minv.z = std::min(minv.z, q.z);
        maxv.z = std::max(maxv.z, q.z);
    }
    float32 length[3];
    for (int a = 0; a < 3; ++a) {
        const double hi = axisOf(maxv, a), lo = axisOf(minv, a);
        setAxis(maxv, a, float32(hi + 0.01 * std::abs(hi)));
        setAxis(minv, a, float32(lo - 0.01 * std::abs(lo)));
        length[a] = std::abs(axisOf(maxv, a) - axisOf(minv, a));
    }

    // Cells of about five mean particle spacings. The spacing comes from the
    // axes that have an extent: a flat axis (two-dimensional data at
    // coordinate 0) would make the volume 0.
    float32 volume = 1.f;
    int dims = 0;
    for (int a = 0; a < 3; ++a) {
        if (length[a] > 0.f) {
            volume *= length[a];
            ++dims;
        }
    }
    const float32 exponent = dims == 3 ? 0.333333f : (dims == 2 ? 0.5f : 1.f);
    const float32 spacing = std::pow(volume / float32(n), exponent);

    dim.total_cells = 1;
    for (int a = 0; a < 3; ++a) {
        if (!(length[a] > 0.f)) {
            setAxis(dim.cell_size, a, 0.f);
            dim.cells[a] = 1;
        } else {
            float32 size = 5.f * spacing;
            const float32 count = std::ceil(length[a] / size);
            int64 cells;
            if (count > float32(kMaxCells)) {
                cells = kMaxCells;
                size = length[a] / float32(kMaxCells);
            } else if (!(count >= 1.f)) {
                // An infinite box gives inf / inf.
                cells = 1;
                size = length[a];
            } else {
                cells = int64(count);
            }
            setAxis(dim.cell_size, a, size);
            dim.cells[a] = cells;
        }
        setAxis(dim.extent, a, axisOf(dim.cell_size, a) * float32(dim.cells[a]));
        dim.total_cells *= dim.cells[a];
    }
    std::cout << dim.cells[0] << " " << dim.cells[1] << " " << dim.cells[2] << " " << dim.extent.x
              << " " << dim.extent.y << " " << dim.extent.z << " " << dim.total_cells << std::endl;

    mesh.cells.resize(tsize(dim.total_cells));
    for (int64 ix = 0; ix < dim.cells[0]; ++ix)
        for (int64 iy = 0; iy < dim.cells[1]; ++iy)
            for (int64 iz = 0; iz < dim.cells[2]; ++iz) {
                const int64 index = iz + dim.cells[2] * (iy + dim.cells[1] * ix);
                Mesh_vis& cell = mesh.cells[tsize(index)];
                cell.cell_index = index;
                cell.centre_offset = vec3f(dim.cell_size.x * (float32(ix) + 0.5f),
                                           dim.cell_size.y * (float32(iy) + 0.5f),
                                           dim.cell_size.z * (float32(iz) + 0.5f));
                cell.centre = vec3f(cell.centre_offset.x + minv.x, cell.centre_offset.y + minv.y,
                                    cell.centre_offset.z + minv.z);
                cell.particle_count = 0;
                cell.visible = true;
                cell.weight = 1.f;
            }

    // Count per cell, then group by a counting sort (particles keep their
    // order within a cell).
    std::vector<std::uint16_t> cellOf(n);
    for (tsize k = 0; k < n; ++k) {
        const particle_sim& q = p[k];
        const int64 ix = axisCell(q.x, minv.x, dim.cell_size.x, dim.cells[0]);
        const int64 iy = axisCell(q.y, minv.y, dim.cell_size.y, dim.cells[1]);
        const int64 iz = axisCell(q.z, minv.z, dim.cell_size.z, dim.cells[2]);
        const int64 index = iz + dim.cells[2] * (iy + dim.cells[1] * ix);
        cellOf[k] = std::uint16_t(index);
        ++mesh.cells[tsize(index)].particle_count;
    }
    std::vector<int64> next(mesh.cells.size());
    int64 first = 0;
    for (tsize c = 0; c < mesh.cells.size(); ++c) {
        mesh.cells[c].first_particle = first;
        next[c] = first;
        first += mesh.cells[c].particle_count;
    }
    std::vector<particle_sim> grouped(n);
    for (tsize k = 0; k < n; ++k)
        grouped[tsize(next[cellOf[k]]++)] = p[k];
    p.swap(grouped);
}

} // namespace quarno
