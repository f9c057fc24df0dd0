#ifndef QUARNO_KALEIRO_BOOSTER_SUPPORT_H
#define QUARNO_KALEIRO_BOOSTER_SUPPORT_H

// Checks shared by the booster's steps.

#include <string>
#include <vector>

#include "booster/booster.h"
#include "support/error_handling.h"
#include "support/string_utils.h"

namespace quarno {

// A mesh kept from another load may not describe this vector: its ranges are
// refused before any particle is touched.
inline void checkCellRanges(const BoosterMesh& mesh, tsize nparticles, const char* unit)
{
    for (const Mesh_vis& cell : mesh.cells) {
        if (cell.first_particle < 0 || cell.particle_count < 0 ||
            tsize(cell.first_particle) > nparticles ||
            tsize(cell.particle_count) > nparticles - tsize(cell.first_particle))
            VELMAR_FAIL(unit, "booster cell " + dataToString(cell.cell_index) +
                                  " lies outside the " + dataToString(nparticles) +
                                  " particles");
    }
}

} // namespace quarno

#endif
