/*
 * Shuffles particles in place, cell by cell, so each cell's range in the mesh stays valid. The
 * ranges are checked before the first swap.
 */
#include <algorithm>
#include <ctime>
#include <utility>

#include "booster/booster.h"
#include "booster/booster_support.h"

namespace quarno {

void BoosterRandom::seedFromClock() { seed(std::uint32_t(std::time(nullptr))); }

void shuffleCells(std::vector<particle_sim>& p, const BoosterMesh& mesh, BoosterRandom& rng)
{
    checkCellRanges(mesh, p.size(), "booster/randomizer");
    for (const Mesh_vis& cell : mesh.cells) {
        const int64 count = cell.particle_count;
        particle_sim* first = p.data() + cell.first_particle;
        for (int64 i = 0; i < count; ++i) {
            const double u = double(rng.draw()) / 2147483647.0;
            // A draw with u = 1 would give k = count - i, one past the cell; min caps it at the
            // last particle.
            const int64 k = std::min(int64(u * double(count - i)), count - i - 1);
            std::swap(first[i], first[i + k]);
        }
    }
}

void randomizer(std::vector<particle_sim>& p, const BoosterMesh& mesh, BoosterRandom& rng)
{
    rng.seedFromClock();
    shuffleCells(p, mesh, rng);
}

} // namespace quarno
