#ifndef QUARNO_KALEIRO_KALEIRO_HOST_H
#define QUARNO_KALEIRO_KALEIRO_HOST_H

// The host rendering pass: one scene's particles become one float image.
// Four steps run over the particle array in place, each in its own timer
// section: project (world to pixels, radius and intensity to the splat
// kernel, the active flag), colour (colour map or colour vector, times
// intensity and brightness), order (absorption only) and splat (tile by tile,
// host_splat.cpp). Nothing is restored: afterwards positions are pixels,
// radii pixel radii and colours carry the intensity.
//
// Keys read (typed lookups with defaults, which the parameter set then
// holds): xres, yres, zmin, zmax, projection, minrad_pix, rth, fov (when no
// field of view is passed), ptypes, brightness<t>, color_is_vector<t>,
// a_eq_e, sort_type, gray_absorption.
//
// A particle is drawn only when its radius is above 0 and its position is
// finite; any other particle is left inactive. Every failure is reported
// (velmar_failure__) and thrown as VelmarError.

#include <vector>

#include "support/arr.h"
#include "support/colour.h"
#include "support/datatypes.h"
#include "support/paramfile.h"
#include "support/vec3.h"
#include "scene/anything_map.h"
#include "readers/particle_sim.h"

namespace quarno {

namespace host_funct {

// The splat kernel's constants, computed once from pi in double and stored as
// float32, each from the float32 values before it.
extern const float32 h2sigma; // 0.5 pi^(-1/6): Gaussian width per unit radius
extern const float32 powtmp;  // pi^(1/3)
extern const float32 sigma0;  // powtmp / sqrt(2 pi)
extern const float32 bfak;    // 1 / (2 sqrt(pi) powtmp): intensity normalisation
extern const float32 rfac;    // 1.5 h2sigma / (sqrt(2) sigma0): reach per unit radius

// World positions become pixel positions (x, y) and camera depth (z); radius
// and intensity become the splat's; active tells whether the splat reaches
// the W x H image. fovDegrees is the full horizontal view angle; the form
// without it reads the key fov (default 45). A camera frame without axes
// (camera at the look-at point, sky along the view axis or zero) fails with
// "degenerate matrix in TRANSMAT::Inverse()" before any particle is touched.
// threads as in render_new.
void particle_project(paramfile& params, std::vector<particle_sim>& p, const vec3& campos,
                      const vec3& lookat, vec3 sky, double fovDegrees, unsigned threads = 0);
void particle_project(paramfile& params, std::vector<particle_sim>& p, const vec3& campos,
                      const vec3& lookat, vec3 sky);

// Active particles only: e becomes the colour of the type's map at e.r
// (unless the type is a colour vector), times I times the type's brightness
// times brightness. A type not below ptypes, or without a colour map, is
// refused.
void particle_colorize(paramfile& params, std::vector<particle_sim>& p,
                       std::vector<COLOURMAP>& amap, float32 brightness);

// sort_type 0 keeps the order, 1 farthest first, 2 decreasing e.r, 3
// increasing e.r, 4 largest radius first; anything else fails with "unknown
// sorting chosen ...". Equal particles end in no fixed order.
void particle_sort(std::vector<particle_sim>& p, int sort_type, bool verbose);

// Splats the active particles of p[0, n) into the whole image (every pixel is
// written). a_eq_e: the image receives minus the sum of the Gaussian splats,
// in any particle order; otherwise every splat blends the pixel toward its
// source colour, in array order. threads: how many threads render tiles (0:
// every CPU the process may use); the image does not depend on it. More than
// 2^32 - 1 particles are refused.
void render_new(particle_sim* p, tsize n, arr2<COLOUR>& pic, bool a_eq_e, float32 grayabsorb,
                unsigned threads = 0);

} // namespace host_funct

// Ordering function objects of particle_sort: true when a goes first. A key
// that is not a number goes last, so that the order stays a strict weak
// order (which std::sort needs to stay inside the array).
inline bool goesFirst(float32 a, float32 b, bool descending)
{
    if (a != a)
        return false;
    if (b != b)
        return true;
    return descending ? a > b : a < b;
}
struct zcmp {
    bool operator()(const particle_sim& a, const particle_sim& b) const
    {
        return goesFirst(a.z, b.z, true);
    }
};
struct vcmp1 {
    bool operator()(const particle_sim& a, const particle_sim& b) const
    {
        return goesFirst(a.e.r, b.e.r, true);
    }
};
struct vcmp2 {
    bool operator()(const particle_sim& a, const particle_sim& b) const
    {
        return goesFirst(a.e.r, b.e.r, false);
    }
};
struct hcmp {
    bool operator()(const particle_sim& a, const particle_sim& b) const
    {
        return goesFirst(a.r, b.r, true);
    }
};

// The whole pass into pic, which must be xres x yres. fovDegrees as in
// particle_project; the form without it reads the key fov. threads as in
// render_new.
void host_rendering(paramfile& params, std::vector<particle_sim>& particles, arr2<COLOUR>& pic,
                    const vec3& campos, const vec3& lookat, const vec3& sky,
                    std::vector<COLOURMAP>& amap, float32 b_brightness, double fovDegrees,
                    unsigned threads = 0);
void host_rendering(paramfile& params, std::vector<particle_sim>& particles, arr2<COLOUR>& pic,
                    const vec3& campos, const vec3& lookat, const vec3& sky,
                    std::vector<COLOURMAP>& amap, float32 b_brightness);

} // namespace quarno

#endif
