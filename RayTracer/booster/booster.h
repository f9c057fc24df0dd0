#ifndef QUARNO_KALEIRO_BOOSTER_H
#define QUARNO_KALEIRO_BOOSTER_H

// The booster renders a camera-dependent random sample of a large particle
// set. Once per load, mesh_creator lays a coarse mesh of at most 32 cells per
// axis over the particles and groups them by cell, and randomizer shuffles
// every cell's particles. Once per scene, m_rotation weighs every cell by the
// camera (visible or not, falling off with the distance from the view axis
// and from the camera) and p_selector copies the leading weight-sized share
// of every visible cell: a random sample of it, as the cell is shuffled.
//
// Grouping invariant (mesh_creator makes it, randomizer keeps it): the
// particles of cell c are those at first_particle .. first_particle +
// particle_count - 1; first_particle is the sum of the counts of the cells
// of lower index; every particle is in the vector exactly once.
//
// The mesh and the random generator belong to the run that boosts (its
// scene maker), never to the process: runs on other threads keep their own.
// Keys read by m_rotation: xres, yres, zmin, zmax, fov, projection,
// quality_factor.

#include <cstdint>
#include <random>
#include <vector>

#include "support/datatypes.h"
#include "support/paramfile.h"
#include "support/vec3.h"
#include "readers/particle_sim.h"

namespace quarno {

// One mesh cell.
struct Mesh_vis {
    vec3f centre_offset;  // centre relative to the mesh's lower corner
    vec3f centre;         // centre in particle coordinates
    int64 cell_index;     // iz + cells_z (iy + cells_y ix): x slowest
    int64 particle_count;
    int64 first_particle; // in the grouped particle vector
    bool visible;         // may be seen by the camera of the last m_rotation
    float32 weight;       // share of the cell's particles that p_selector takes
};

// The mesh's shape. A flat axis (every particle at coordinate 0 on it, as
// in two-dimensional data) has one cell of size 0.
struct Mesh_dim {
    vec3f extent;    // cells x cell_size per axis
    vec3f cell_size;
    int64 cells[3];  // per axis, 1 to 32 (0 for a mesh without particles)
    int64 total_cells;
};

struct BoosterMesh {
    std::vector<Mesh_vis> cells; // in index order
    Mesh_dim dim;

    // No cells: a camera pass and a selection visit nothing.
    BoosterMesh() : dim{vec3f(0, 0, 0), vec3f(0, 0, 0), {0, 0, 0}, 0} {}
};

// The run's generator of the shuffle: integers 0 to 2147483647, as the C
// library's rand gives them, from a generator of its own.
class BoosterRandom {
private:
    std::mt19937 gen;

public:
    void seed(std::uint32_t s) { gen.seed(s); }
    // Whole seconds of the clock, so that runs started in the same second
    // shuffle alike.
    void seedFromClock();
    std::uint32_t draw() { return std::uint32_t(gen() >> 1); }
};

// Builds a new mesh over p and groups p by cell (p keeps its size and its
// particles). Prints the cell counts, extents and total on one line.
void mesh_creator(std::vector<particle_sim>& p, BoosterMesh& mesh);

// Seeds rng from the clock, then shuffles every cell (shuffleCells).
void randomizer(std::vector<particle_sim>& p, const BoosterMesh& mesh, BoosterRandom& rng);
// Forward Fisher-Yates shuffle of each cell's range, cells in index order;
// particles never leave their cell. A cell outside p is refused.
void shuffleCells(std::vector<particle_sim>& p, const BoosterMesh& mesh, BoosterRandom& rng);

// exp(-x^2 / (2 sigma^2)), no normalising constant.
float32 gauss_weight(float32 x, float32 sigma);

// Rewrites visible and weight of every cell for this camera. A camera frame
// without axes fails with "degenerate matrix in TRANSMAT::Inverse()".
void m_rotation(paramfile& params, BoosterMesh& mesh, const vec3& campos, const vec3& lookat,
                vec3 sky);

// selected becomes, for every visible cell in index order, its first
// min(weight x count, count) particles (truncated to a whole number).
// Prints the cell and particle totals and what was processed. A cell outside
// p is refused.
void p_selector(const std::vector<particle_sim>& p, const BoosterMesh& mesh,
                std::vector<particle_sim>& selected);

} // namespace quarno

#endif
