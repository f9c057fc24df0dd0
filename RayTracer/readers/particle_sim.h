#ifndef QUARNO_KALEIRO_PARTICLE_SIM_H
#define QUARNO_KALEIRO_PARTICLE_SIM_H

// One particle as the renderer holds it. Every reader fills a vector of
// them; normalisation, projection, colouring and splatting then edit the same
// records in place.

#include <cstdint>

#include "support/colour.h"
#include "support/datatypes.h"

namespace quarno {

class particle_sim {
public:
    COLOUR e;              // colour; what fills it depends on the reader
    float32 x, y, z;       // position
    float32 r;             // smoothing radius: the particle's extent in the splat
    float32 I;             // intensity
    std::uint16_t type;    // 0-based species index: selects the per-type keys
    bool active;           // set by the projection for every image

    // Sets nothing, so that resizing a vector of millions of particles costs
    // no pass over memory: the reader writes every field afterwards.
    particle_sim() {}
    // type keeps only its low 16 bits.
    particle_sim(const COLOUR& e_, float32 x_, float32 y_, float32 z_, float32 r_, float32 I_,
                 int type_, bool active_)
        : e(e_), x(x_), y(y_), z(z_), r(r_), I(I_), type(static_cast<std::uint16_t>(type_)),
          active(active_)
    {
    }
    particle_sim(const particle_sim& other) = default;
    particle_sim& operator=(const particle_sim& other) = default;
};

// Empties the container and gives its storage back at once (clear() keeps
// the capacity).
template <typename Container> void releaseMemory(Container& c)
{
    Container empty;
    c.swap(empty);
}

} // namespace quarno

#endif
