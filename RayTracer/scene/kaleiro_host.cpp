/*
 * Draws one particle array into a picture, working on the array in place. Both host_rendering
 * forms end in renderPass, which projects, colours, sorts when absorption needs it and hands the
 * particles to render_new. The order is fixed: projection sets the active flag and rescales the
 * intensity that colouring reads, and depth and colour must be final before sorting. Projection
 * and colouring cut the array into contiguous shares; what a worker finds goes into its own slot
 * and is combined afterwards, so no locks are needed.
 */
#include "scene/kaleiro_host.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>

#include "support/error_handling.h"
#include "support/mpi_support.h"
#include "support/string_utils.h"
#include "support/walltimer.h"
#include "support/camera_frame.h"
#include "scene/host_threads.h"
#include "scene/pixel_bounds.h"
#include "support/transform.h"

namespace quarno {

namespace {

const char kUnit[] = "kaleiro/kaleiro_host";
const double kPi = 3.141592653589793238462643383279502884197;

} // namespace

namespace host_funct {

// In this order, each from the float32 values above it.
const float32 h2sigma = float32(0.5 * std::pow(kPi, -1. / 6.));
// About 1.4646. Initialisation follows definition order, so a constant moved above one it depends
// on could read zero.
const float32 powtmp = float32(std::pow(kPi, 1. / 3.));
// About 0.5843. Times sqrt(2) it is pi^(-1/6), twice h2sigma, so the powers of pi cancel in rfac
// and in the projection's radiusScale.
const float32 sigma0 = float32(double(powtmp) / std::sqrt(2. * kPi));
const float32 bfak = float32(1. / (2. * std::sqrt(kPi) * double(powtmp)));
// Comes to 0.75 up to rounding: a splat with a final radius of 4 pixels reaches 3 pixels from its
// centre.
const float32 rfac = float32(1.5 * double(h2sigma) / (std::sqrt(2.) * double(sigma0)));

} // namespace host_funct

// Builds the transform from world to camera coordinates, with the camera at the origin and the
// view along +z. sky need not be perpendicular to the view, as only its part across the view axis
// counts. With the camera at (0,0,-5), the look-at point at the origin and sky (0,1,0), the axes
// are the world's own and the origin lands at depth 5.
TRANSFORM cameraFromWorld(const vec3& campos, const vec3& lookat, vec3 sky)
{
    sky.Normalize();
    const vec3 zaxis = (lookat - campos).Norm();
    const vec3 xaxis = crossprod(sky, zaxis).Norm();
    // Needs no normalising: the product of two perpendicular unit vectors already has length 1.
    const vec3 yaxis = crossprod(zaxis, xaxis);
    // The frame's columns are the camera axes in world coordinates; its
    // inverse takes world directions to camera directions.
    TRANSFORM frame;
    frame.Make_General_Transform(TRANSMAT(float(xaxis.x), float(xaxis.y), float(xaxis.z),
                                          float(yaxis.x), float(yaxis.y), float(yaxis.z),
                                          float(zaxis.x), float(zaxis.y), float(zaxis.z), 0, 0, 0));
    frame.Invert();
    TRANSFORM trans;
    // The shift comes before the rotation, because the frame turns directions about the origin and
    // the camera must sit there first.
    trans.Make_Translation_Transform(-campos);
    trans.Add_Transform(frame);
    return trans;
}

namespace {

// Counts of the splat radii against the threshold rth, printed for tuning the
// minimum radius.
void printRadiusStatistics(const std::vector<particle_sim>& p, float32 rth)
{
    // c1 to c8 are cumulative, not separate bins: with rth = 1 a radius of 1.5 counts in c2, c4
    // and c8.
    int64 nactive = 0, nsmall = 0, c1 = 0, c2 = 0, c4 = 0, c8 = 0, nbig = 0;
    for (const particle_sim& q : p) {
        if (!q.active)
            continue;
        ++nactive;
        if (double(q.r) < 1.0) {
            ++nsmall;
        } else {
            if (q.r < rth)
                ++c1;
            if (q.r < 2 * rth)
                ++c2;
            if (q.r < 4 * rth)
                ++c4;
            if (q.r < 8 * rth)
                ++c8;
        }
        // Tested apart from the split at 1, so with rth below 1/8 a particle can count both here
        // and in nsmall.
        if (q.r >= 8 * rth)
            ++nbig;
    }
    std::cout << "NUMBER OF ACTIVE PARTICLES = " << nactive << "\n"
              << "PARTICLES WITH r < 1 = " << nsmall << "\n"
              << "PARTICLES WITH 1 <= r < " << rth << " = " << c1 << "\n"
              << "PARTICLES WITH 1 <= r < " << 2 * rth << " = " << c2 << "\n"
              << "PARTICLES WITH 1 <= r < " << 4 * rth << " = " << c4 << "\n"
              << "PARTICLES WITH 1 <= r < " << 8 * rth << " = " << c8 << "\n"
              << "PARTICLES WITH r >= " << 8 * rth << " = " << nbig << std::endl;
}

bool isFinite(float32 v) { return std::isfinite(v); }

// Particles per projection or colouring worker below which another worker
// costs more than it saves.
const tsize kMinProjectShare = 65536;
const tsize kMinColourShare = 65536;

// Does the work of both particle_project forms. Keys, transform and scales are fixed once up
// front, so the workers only read them and each writes just its own particles. A rejected particle
// still has its position overwritten, which is why the array cannot be projected a second time.
void projectParticles(paramfile& params, std::vector<particle_sim>& p, const vec3& campos,
                      const vec3& lookat, const vec3& sky, float32 fovDegrees, unsigned threads)
{
    const int xres = params.find<int>("xres", 800);
    const int yres = params.find<int>("yres", xres);
    const float32 zmax = params.find<float32>("zmax", 1e23f);
    float32 zmin = params.find<float32>("zmin", 0.0f);
    // With zmin at least 0, the depth test rejects everything at or behind the camera, so the
    // perspective division never meets a depth of 0 or less.
    if (zmin < 0.0f)
        zmin = 0.0f;

    // F = tan(fov / 2): the half-width of the view at unit depth.
    const float32 fovfct = float32(std::tan(double(fovDegrees * 0.5f) * 0.017453292519943295));
    const TRANSFORM trans = cameraFromWorld(campos, lookat, sky);

    const bool projection = params.find<bool>("projection", true);
    // The orthographic view has one scale for all depths, that of the look-at plane. A 90 degree
    // view from distance 10 gives a half-width of 10, xfac = 0.1 and a printed width of 20.
    const float32 dist = float32((campos - lookat).Length());
    const float32 xfac = float32(1. / double(fovfct * dist));
    if (!projection)
        std::cout << " Horizontal field of fiew: " << 2. / double(xfac) << std::endl;

    const float32 minrad_pix = params.find<float32>("minrad_pix", 1.0f);
    const float32 res2 = 0.5f * float32(xres);
    // Both axes are scaled by the image width, which would put the view axis at y = xres / 2; this
    // moves it to yres / 2. For 800 x 600 that is 400 - 100 = 300.
    const float32 ycorr = 0.5f * float32(yres - xres);
    // Equals 2 up to rounding, as sqrt(2) sigma0 is twice h2sigma.
    const float32 radiusScale = (std::sqrt(2.f) * host_funct::sigma0) / host_funct::h2sigma;

    // One particle; returns early where the particle is left inactive.
    auto project = [&](particle_sim& q) {
        // Project: camera frame, then perspective or orthographic scale. The
        // view axis lands on (W/2, H/2); one scale serves both axes.
        const vec3 v = trans.TransPoint(vec3(q.x, q.y, q.z));
        q.x = float32(v.x);
        q.y = float32(v.y);
        q.z = float32(v.z);
        // Cleared before the tests, so every early return leaves the particle inactive whatever
        // the flag held before.
        q.active = false;
        // A particle without extent, or with a position that is not a number
        // or infinite, has no splat.
        if (!(q.r > 0.0f) || !isFinite(q.x) || !isFinite(q.y) || !isFinite(q.z))
            return;
        if (q.z <= zmin || q.z >= zmax)
            return;
        float32 xfac2 = xfac;
        if (projection) {
            // The scale follows the particle's own depth. With F = 1, xres = 800, x = 5 and z = 10
            // the pixel is 400 * (5 + 10) * 0.1 = 600, while x = 0 gives 400.
            xfac2 = 1.f / (fovfct * q.z);
            q.x = (res2 * (q.x + fovfct * q.z)) * xfac2;
            q.y = (res2 * (q.y + fovfct * q.z)) * xfac2 + ycorr;
        } else {
            q.x = (res2 * (q.x + fovfct * dist)) * xfac2;
            q.y = (res2 * (q.y + fovfct * dist)) * xfac2 + ycorr;
        }

        // Radius and intensity to the kernel's scale, then the minimum radius
        // added in quadrature with radius times intensity kept.
        q.I = ((0.5f * host_funct::bfak) / q.r) * q.I;
        // The intensity above is divided by the radius in world units, so the radius may change
        // only from here on.
        q.r = radiusScale * q.r;
        q.r = (res2 * xfac2) * q.r;
        // Growth factor of the radius. With minrad_pix = 1 a radius of 0.75 becomes sqrt(0.5625 +
        // 1) = 1.25, so g = 5/3 and the intensity drops to 0.6 of its value. Large radii hardly
        // change.
        const float32 g = std::sqrt(q.r * q.r + minrad_pix * minrad_pix) / q.r;
        q.r = g * q.r;
        q.I = q.I / g;
        // A radius that underflowed to 0 in pixels makes the product with g not a number. The
        // negated comparison catches that too, where q.r <= 0 would let it pass.
        if (!(q.r > 0.0f) || !isFinite(q.r) || !isFinite(q.x) || !isFinite(q.y))
            return;

        // Reach test: does the splat touch the image at all?
        const float32 reach = host_funct::rfac * q.r;
        // The pixels touched form the half-open range [x0, x1). Adding 1 before truncating takes
        // the first whole pixel beyond the left edge: x = 10.3 with reach 2 gives 9 and 13, so
        // columns 9 to 12. An empty range means the splat misses the image.
        const int x0 = truncToRange(q.x - reach + 1, 0, xres);
        const int x1 = truncToRange(q.x + reach + 1, 0, xres);
        if (x0 >= xres || x1 <= 0 || x0 >= x1)
            return;
        const int y0 = truncToRange(q.y - reach + 1, 0, yres);
        const int y1 = truncToRange(q.y + reach + 1, 0, yres);
        if (y0 >= yres || y1 <= 0 || y0 >= y1)
            return;
        q.active = true;
    };

    // The x range printed is of the final x: pixels for projected particles,
    // camera x for those outside the depth range.
    // Every particle on its own: contiguous shares on the threads.
    const tsize n = p.size();
    // One worker per full 65536 particles, within the thread count: 200000 particles get at most
    // 3. The outer max keeps one worker for small or empty arrays.
    const unsigned nwork = unsigned(
        std::max<tsize>(1, std::min<tsize>(hostThreadCount(threads), n / kMinProjectShare)));
    // The start values are also what is printed when there are no particles.
    std::vector<float32> minShare(nwork, 1e15f), maxShare(nwork, -1e15f);
    runShares(nwork, [&](unsigned w) {
        int64 lo, hi;
        calcShareGeneral(0, int64(n), nwork, w, lo, hi);
        float32 lowest = 1e15f, highest = -1e15f;
        for (int64 k = lo; k < hi; ++k) {
            project(p[tsize(k)]);
            // The running value has to be the first argument: std::min and std::max return it when
            // the comparison fails, so an x that is not a number is passed over.
            lowest = std::min(lowest, p[tsize(k)].x);
            highest = std::max(highest, p[tsize(k)].x);
        }
        minShare[w] = lowest;
        maxShare[w] = highest;
    });
    const float32 minx = *std::min_element(minShare.begin(), minShare.end());
    const float32 maxx = *std::max_element(maxShare.begin(), maxShare.end());
    std::cout << "MYMIN, MYMAX: " << minx << " " << maxx << std::endl;

    // The default 0 turns the statistics off. They run after projection because they judge final
    // pixel radii.
    const float32 rth = params.find<float32>("rth", 0.0f);
    if (rth != 0.0f)
        printRadiusStatistics(p, rth);
}

// A null fovDegrees selects the projection form that reads the key fov and uses the default thread
// count.
void renderPass(paramfile& params, std::vector<particle_sim>& particles, arr2<COLOUR>& pic,
                const vec3& campos, const vec3& lookat, const vec3& sky,
                std::vector<COLOURMAP>& amap, float32 b_brightness, const double* fovDegrees,
                unsigned threads)
{
    const bool master = mpiMgr.master();
    const tsize npart = particles.size();
    unsigned long npart_all = npart;
    // Collective over the ranks, so it must stay outside any test for the master. The sum serves
    // the messages only; the work uses the local count.
    mpiMgr.allreduce(npart_all, MPI_Manager::Sum);

    tstack_push("3D transform");
    if (master)
        std::cout << std::endl << "host: applying geometry (" << npart_all << ") ..." << std::endl;
    if (fovDegrees)
        host_funct::particle_project(params, particles, campos, lookat, sky, *fovDegrees,
                                     threads);
    else
        host_funct::particle_project(params, particles, campos, lookat, sky);

    tstack_replace("3D transform", "Particle coloring");
    if (master)
        std::cout << std::endl << "host: calculating colors (" << npart_all << ") ..." << std::endl;
    host_funct::particle_colorize(params, particles, amap, b_brightness);
    tstack_pop("Particle coloring");

    // Absorption blends in array order, so the order decides the picture;
    // additive splats need none.
    tstack_push("Particle sorting");
    if (!params.find<bool>("a_eq_e", true)) {
        if (master) {
            if (mpiMgr.num_ranks() > 1)
                std::cout << std::endl << "host: applying local sort ..." << std::endl;
            else
                std::cout << std::endl << "host: applying sort (" << npart << ") ..." << std::endl;
        }
        // Sorting comes after colouring, so types 2 and 3 compare the final red component, with
        // brightness and intensity in it, not the value the particle was read with.
        const int sort_type = params.find<int>("sort_type", 1);
        host_funct::particle_sort(particles, sort_type, true);
    }
    tstack_pop("Particle sorting");

    if (master)
        std::cout << std::endl
                  << "host: rendering (" << npart_all << "/" << npart_all << ")..." << std::endl;
    const bool a_eq_e = params.find<bool>("a_eq_e", true);
    const float32 grayabsorb = params.find<float32>("gray_absorption", 0.2f);

    tstack_push("Rendering");
    // data() is valid for an empty array too, where &particles[0] would not be.
    host_funct::render_new(particles.data(), npart, pic, a_eq_e, grayabsorb, threads);
    tstack_pop("Rendering");
}

} // namespace

namespace host_funct {

void particle_project(paramfile& params, std::vector<particle_sim>& p, const vec3& campos,
                      const vec3& lookat, vec3 sky, double fovDegrees, unsigned threads)
{
    // Narrowed to float32, the type the key fov is read as, so that the same angle gives the same
    // picture by either form.
    projectParticles(params, p, campos, lookat, sky, float32(fovDegrees), threads);
}

void particle_project(paramfile& params, std::vector<particle_sim>& p, const vec3& campos,
                      const vec3& lookat, vec3 sky)
{
    projectParticles(params, p, campos, lookat, sky, params.find<float32>("fov", 45.0f), 0);
}

// Expects projected particles, as it reads their active flag and rescaled intensity. All checks
// finish before the first colour is written, so a refused array keeps its colours.
void particle_colorize(paramfile& params, std::vector<particle_sim>& p,
                       std::vector<COLOURMAP>& amap, float32 brightness)
{
    const int ptypes = params.find<int>("ptypes", 1);
    if (ptypes < 0)
        VELMAR_FAIL(kUnit, "ptypes must not be negative (" + dataToString(ptypes) + ")");
    const tsize ntypes = tsize(ptypes);
    arr<float32> brightness_t(ntypes);
    arr<bool> col_vector(ntypes);
    for (int t = 0; t < ptypes; ++t) {
        const std::string ts = dataToString(t);
        brightness_t[t] = params.find<float32>("brightness" + ts, 1.0f) * brightness;
        col_vector[t] = params.find<bool>("color_is_vector" + ts, false);
    }

    // The type indexes the per-type tables and the maps: refused before use,
    // as is a map that its lookup would refuse (empty or unsorted), so that
    // the colouring below cannot fail on a thread. Each share finds its
    // first particle of each kind; the first in array order is reported, a
    // type before a map.
    const tsize n = p.size();
    const auto typeRefused = [&](const particle_sim& q) {
        return q.active &&
               (q.type >= ptypes || (!col_vector[q.type] && q.type >= amap.size()));
    };
    // Indexes the per-type tables without a bound check, so it may be asked only about a particle
    // that typeRefused has let through.
    const auto mapRefused = [&](const particle_sim& q) {
        return q.active && !col_vector[q.type] &&
               (amap[q.type].size() == 0 || !amap[q.type].isSorted());
    };
    // The resolved count sizes the slots and is passed on to runInShares, so both agree; passing 0
    // there would read the environment again. An entry of n means nothing was found.
    const unsigned workers = shareCount(n, kMinColourShare, 0);
    std::vector<tsize> firstType(workers, n), firstMap(workers, n);
    runInShares(n, kMinColourShare, workers, [&](unsigned w, tsize lo, tsize hi) {
        for (tsize k = lo; k < hi; ++k) {
            // A bad type ends the share, since it outranks any map fault. A bad map is only noted,
            // because a bad type may still follow.
            if (typeRefused(p[k])) {
                firstType[w] = k;
                return;
            }
            if (firstMap[w] == n && mapRefused(p[k]))
                firstMap[w] = k;
        }
    });
    // Each slot holds its share's first hit, so the smallest is the first in the whole array,
    // however many workers ran.
    const tsize badType = *std::min_element(firstType.begin(), firstType.end());
    if (badType < n) {
        const particle_sim& q = p[badType];
        if (q.type >= ptypes)
            VELMAR_FAIL(kUnit, "particle type " + dataToString(int(q.type)) +
                                   " is not below ptypes (" + dataToString(ptypes) + ")");
        VELMAR_FAIL(kUnit, "no colour map for particle type " + dataToString(int(q.type)));
    }
    // Reached only when no share stopped early, so every share has been searched to its end for
    // bad maps.
    const tsize badMap = *std::min_element(firstMap.begin(), firstMap.end());
    if (badMap < n)
        amap[p[badMap].type].getVal_const(p[badMap].e.r); // the map's own report

    // Colour: every particle on its own.
    runInShares(n, kMinColourShare, 0, [&](unsigned, tsize lo, tsize hi) {
        for (tsize k = lo; k < hi; ++k) {
            particle_sim& q = p[k];
            if (!q.active)
                continue;
            if (!col_vector[q.type])
                q.e = amap[q.type].getVal_const(q.e.r);
            q.e *= q.I * brightness_t[q.type];
        }
    });
}

// Sorts this rank's particles only, inactive ones included. verbose affects just the master's
// messages.
void particle_sort(std::vector<particle_sim>& p, int sort_type, bool verbose)
{
    const bool say = verbose && mpiMgr.master();
    switch (sort_type) {
    case 0:
        if (say)
            std::cout << " skipped sorting ..." << std::endl;
        break;
    case 1:
        if (say)
            std::cout << " sorting by z ..." << std::endl;
        // z is camera depth here, so distant splats are blended first and nearer ones over them.
        std::sort(p.begin(), p.end(), zcmp());
        break;
    case 2:
        if (say)
            std::cout << " sorting by value ..." << std::endl;
        std::sort(p.begin(), p.end(), vcmp1());
        break;
    case 3:
        if (say)
            std::cout << " reverse sorting by value ..." << std::endl;
        std::sort(p.begin(), p.end(), vcmp2());
        break;
    case 4:
        if (say)
            std::cout << " sorting by size ..." << std::endl;
        std::sort(p.begin(), p.end(), hcmp());
        break;
    default:
        VELMAR_FAIL(kUnit, "unknown sorting chosen ...");
    }
}

} // namespace host_funct

// The address of the parameter is enough, as it is used only during this call.
void host_rendering(paramfile& params, std::vector<particle_sim>& particles, arr2<COLOUR>& pic,
                    const vec3& campos, const vec3& lookat, const vec3& sky,
                    std::vector<COLOURMAP>& amap, float32 b_brightness, double fovDegrees,
                    unsigned threads)
{
    renderPass(params, particles, pic, campos, lookat, sky, amap, b_brightness, &fovDegrees,
               threads);
}

void host_rendering(paramfile& params, std::vector<particle_sim>& particles, arr2<COLOUR>& pic,
                    const vec3& campos, const vec3& lookat, const vec3& sky,
                    std::vector<COLOURMAP>& amap, float32 b_brightness)
{
    renderPass(params, particles, pic, campos, lookat, sky, amap, b_brightness, nullptr, 0);
}

} // namespace quarno
