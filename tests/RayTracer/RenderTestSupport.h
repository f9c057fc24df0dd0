#ifndef QUARNO_KALEIRO_RENDER_TEST_SUPPORT_H
#define QUARNO_KALEIRO_RENDER_TEST_SUPPORT_H

// Helpers of the rendering tests: particles, random scenes in pixel
// coordinates, image comparison.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "support/arr.h"
#include "support/colour.h"
#include "readers/particle_sim.h"

namespace quarno {}
using namespace quarno;

namespace kaleiro_test {

using quarno::arr2;
using quarno::COLOUR;
using quarno::particle_sim;

inline particle_sim makeParticle(float x, float y, float z, float r, float I = 1.f,
                                 COLOUR e = COLOUR(1.f, 1.f, 1.f), int type = 0,
                                 bool active = true)
{
    return particle_sim(e, x, y, z, r, I, type, active);
}

// A projected scene of n particles for a w x h image: positions beyond every
// edge, pixel radii from 0.3 to 40, colours 0 to 0.4 (some channels 0), one
// particle in ten inactive.
inline std::vector<particle_sim> randomPixelScene(unsigned seed, int n, int w, int h)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> ux(-30.f, float(w) + 30.f), uy(-30.f, float(h) + 30.f);
    std::uniform_real_distribution<float> ur(0.3f, 40.f), uc(0.f, 0.4f), u01(0.f, 1.f);
    std::vector<particle_sim> p;
    for (int k = 0; k < n; ++k) {
        COLOUR e(uc(gen), uc(gen), uc(gen));
        if (u01(gen) < 0.1f)
            e.g = 0.f;
        const float r = (u01(gen) < 0.2f) ? ur(gen) : ur(gen) * 0.25f + 0.3f;
        p.push_back(makeParticle(ux(gen), uy(gen), 1.f, r, 1.f, e, 0, u01(gen) >= 0.1f));
    }
    return p;
}

// Largest absolute channel difference of two images of the same size.
inline double maxDifference(const arr2<COLOUR>& a, const arr2<COLOUR>& b)
{
    double worst = 0;
    for (std::size_t x = 0; x < a.size1(); ++x)
        for (std::size_t y = 0; y < a.size2(); ++y) {
            const COLOUR& p = a[x][y];
            const COLOUR& q = b[x][y];
            worst = std::max({worst, std::abs(double(p.r) - q.r), std::abs(double(p.g) - q.g),
                              std::abs(double(p.b) - q.b)});
        }
    return worst;
}

inline bool sameBits(const arr2<COLOUR>& a, const arr2<COLOUR>& b)
{
    return a.size1() == b.size1() && a.size2() == b.size2() &&
           std::memcmp(a[0], b[0], sizeof(COLOUR) * a.size1() * a.size2()) == 0;
}

// An image of w x h pixels holding a value no render leaves, so that a pixel
// the render forgets shows.
inline arr2<COLOUR> staleImage(std::size_t w, std::size_t h)
{
    return arr2<COLOUR>(w, h, COLOUR(7.f, 7.f, 7.f));
}

} // namespace kaleiro_test

#endif
