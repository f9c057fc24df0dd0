// Frames between two snapshots: particles paired by id, placed on a straight
// path or on a quadratic one that leaves the first snapshot with its
// velocity, their colour, radius and intensity blended.

#include <cmath>
#include <iostream>
#include <utility>

#include "support/error_handling.h"
#include "support/mpi_support.h"
#include "support/string_utils.h"
#include "scene/scenemaker.h"
#include "scene/scenemaker_support.h"

namespace quarno {

namespace {

// Age in seconds of a flat universe of matter and cosmological constant at
// scale factor a.
double cosmicAge(double a, double hubble, double omega, double lambda)
{
    const double c = lambda / omega * a * a * a;
    return std::log(std::sqrt(c) + std::sqrt(c + 1)) / 1.5 / std::sqrt(lambda) / hubble /
           10000000 * 3.085678e24;
}

// The pairing walks the index orders and the quadratic path reads the
// velocities: every list must cover its snapshot.
void checkSnapshot(const char* which, tsize particles, tsize ids, tsize index, tsize velocities,
                   bool needVelocities)
{
    if (ids != particles || index != particles || (needVelocities && velocities != particles))
        VELMAR_FAIL(kSceneUnit, std::string("snapshot ") + which + " holds " +
                                    dataToString(particles) + " particles but " +
                                    dataToString(ids) + " ids, " + dataToString(index) +
                                    " index entries and " + dataToString(velocities) +
                                    " velocities");
}

} // namespace

void sceneMaker::particle_interpolate(std::vector<particle_sim>& p, double frac) const
{
    std::cout << "particle_interpolate() : Time 1,2 = " << time1 << "," << time2 << std::endl;
    releaseMemory(p);

    const bool quadratic = interpolation_mode > 1;
    checkSnapshot("1", p1.size(), id1.size(), idx1.size(), vel1.size(), quadratic);
    checkSnapshot("2", p2.size(), id2.size(), idx2.size(), vel2.size(), quadratic);

    // Factors that turn a stored velocity into a displacement over the whole
    // interval, in position units.
    double s1 = 0, s2 = 0;
    if (quadratic) {
        const double h = params.find<double>("hubble", 0.7);
        const double omega = params.find<double>("omega", 0.3);
        const double lambda = params.find<double>("lambda", 0.7);
        const double l_unit = params.find<double>("l_unit", 3.085678e21);
        const double v_unit = params.find<double>("v_unit", 100000.0);
        const double dt =
            (cosmicAge(time2, h, omega, lambda) - cosmicAge(time1, h, omega, lambda)) * h;
        s1 = v_unit / l_unit / std::sqrt(time1) * dt;
        s2 = v_unit / l_unit / std::sqrt(time2) * dt;
    }

    // Pair by id: one merge over the two index orders. A repeated id pairs
    // one to one in index order; the surplus gets no partner.
    std::vector<std::pair<uint32, uint32>> pairs;
    pairs.reserve(std::min(p1.size(), p2.size()));
    for (tsize i1 = 0, i2 = 0; i1 < p1.size() && i2 < p2.size();) {
        const uint32 a = id1[idx1[i1]], b = id2[idx2[i2]];
        if (a == b) {
            pairs.push_back(std::make_pair(idx1[i1], idx2[i2]));
            ++i1;
            ++i2;
        } else if (a < b) {
            ++i1;
        } else {
            ++i2;
        }
    }

    p.resize(pairs.size());
    const bool periodic = params.find<bool>("periodic", true);
    const double half = boxsize / 2;
    const double f = frac;
    for (tsize k = 0; k < pairs.size(); ++k) {
        const tsize i = pairs[k].first, j = pairs[k].second;
        const particle_sim& a = p1[i];
        const particle_sim& b = p2[j];
        double x1[3] = {a.x, a.y, a.z};
        double x2[3] = {b.x, b.y, b.z};
        double x[3];
        for (int c = 0; c < 3; ++c) {
            // Undo the periodic wrap of the pair; the result may lie up to
            // half a box outside the box.
            if (periodic && std::abs(x2[c] - x1[c]) > half)
                x2[c] += (x2[c] > x1[c]) ? -boxsize : boxsize;
            if (!quadratic) {
                x[c] = (1 - f) * x1[c] + f * x2[c];
            } else {
                const float32 v1c = c == 0 ? vel1[i].x : (c == 1 ? vel1[i].y : vel1[i].z);
                const float32 v2c = c == 0 ? vel2[j].x : (c == 1 ? vel2[j].y : vel2[j].z);
                const double w1 = double(v1c) * s1, w2 = double(v2c) * s2;
                const double acc = 2 * (x2[c] - x1[c]) - (w1 + w2);
                x[c] = x1[c] + w1 * f + 0.5 * ((w2 - w1) + acc) * f * f;
            }
        }
        const auto blend = [f](float32 u, float32 v) {
            return float32((1 - f) * double(u) + f * double(v));
        };
        p[k] = particle_sim(COLOUR(blend(a.e.r, b.e.r), blend(a.e.g, b.e.g), blend(a.e.b, b.e.b)),
                            float32(x[0]), float32(x[1]), float32(x[2]), blend(a.r, b.r),
                            blend(a.I, b.I), a.type, a.active);
    }

    params.setParam("time", (1 - f) * time1 + f * time2);
    if (mpiMgr.master())
        std::cout << "particle_interpolate() : p1.size(), p2.size(), p.size() : " << p1.size()
                  << ", " << p2.size() << ", " << p.size() << std::endl;
}

// This build's facade runs one task, which holds every particle of both
// snapshots: there is nothing to fetch or to strip.
void sceneMaker::MpiFetchRemoteParticles()
{
    if (mpiMgr.num_ranks() == 1)
        return;
    VELMAR_FAIL(kSceneUnit, "exchanging snapshot particles between tasks is not supported");
}

void sceneMaker::MpiStripRemoteParticles()
{
    if (mpiMgr.num_ranks() == 1)
        return;
    VELMAR_FAIL(kSceneUnit, "exchanging snapshot particles between tasks is not supported");
}

} // namespace quarno
