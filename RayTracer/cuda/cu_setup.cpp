/*
 * Builds the host-side input of a GPU pass and refuses what does not fit the device tables.
 * makeCuParams starts from a zeroed block, so per-type slots from ptypes up stay zero;
 * getCuTransformParams then fills in camera, ranges and splat constants before the depth limits
 * and per-type settings are added. flattenColourMaps and checkParticleTypes work separately, with
 * ptypes handed in by the caller. Both sky and the colour maps are changed in place.
 */
#include "cuda/cu_setup.h"

#include <cmath>
#include <iostream>
#include <string>

#include <cstddef>

#include "support/error_handling.h"
#include "support/string_utils.h"
#include "support/camera_frame.h"
#include "support/transform.h"
#include "readers/particle_sim.h"

namespace quarno {

// A chunk of host particles goes to the device byte for byte.
static_assert(sizeof(cu_particle_sim) == sizeof(particle_sim), "particle record sizes differ");
static_assert(sizeof(cu_particle_sim) == 36, "the device particle record is 36 bytes");
// Equal sizes alone would let two swapped fields pass, so the offsets of these members are
// compared too.
static_assert(offsetof(cu_particle_sim, e) == offsetof(particle_sim, e) &&
                  offsetof(cu_particle_sim, x) == offsetof(particle_sim, x) &&
                  offsetof(cu_particle_sim, r) == offsetof(particle_sim, r) &&
                  offsetof(cu_particle_sim, I) == offsetof(particle_sim, I) &&
                  offsetof(cu_particle_sim, type) == offsetof(particle_sim, type) &&
                  offsetof(cu_particle_sim, active) == offsetof(particle_sim, active),
              "particle record layouts differ");
static_assert(sizeof(cu_color) == sizeof(COLOUR), "colour record sizes differ");

namespace {

const char kUnit[] = "cuda/cu_setup";
const double kPi = 3.141592653589793238462643383279502884197;

std::string typeKey(const char* stem, int t) { return stem + dataToString(t); }

// The splat kernel's constants, each from the float32 values before it.
void setSplatConstants(cu_param& para)
{
    // rfac comes last because it is built from h2sigma, about 0.4132, and sigma0, about 0.5843.
    // The tile kernel multiplies a particle's radius by rfac to get its reach, so radius 4 reaches
    // 3 pixels.
    para.h2sigma = float(0.5 * std::pow(kPi, -1. / 6.));
    const float powtmp = float(std::pow(kPi, 1. / 3.));
    para.sigma0 = float(double(powtmp) / 2.5066282746310002);
    para.bfak = float(1. / (double(powtmp) * 3.5449077018110318));
    // In float: 0.75 exactly, where the host's double form gives 0.74999994.
    para.rfac = (para.h2sigma * 1.5f) / (para.sigma0 * 1.4142135f);
}

} // namespace

// An absent key counts as one type. The result bounds the loops that write the per-type arrays, so
// the range is checked here first.
int cuParticleTypes(paramfile& params)
{
    const int ptypes = params.find<int>("ptypes", 1);
    if (ptypes < 1 || ptypes > kCuMaxTypes)
        VELMAR_FAIL(kUnit, "the device pass renders 1 to " + dataToString(kCuMaxTypes) +
                               " particle types, ptypes is " + dataToString(ptypes));
    return ptypes;
}

void getCuTransformParams(cu_param& para, paramfile& params, const vec3& campos,
                          const vec3& lookat, vec3& sky)
{
    const int ptypes = cuParticleTypes(params);
    for (int t = 0; t < ptypes; ++t) {
        para.inorm_mins[t] = params.find<float>(typeKey("intensity_min", t));
        para.inorm_maxs[t] = params.find<float>(typeKey("intensity_max", t));
        para.cnorm_mins[t] = params.find<float>(typeKey("color_min", t));
        para.cnorm_maxs[t] = params.find<float>(typeKey("color_max", t));
    }
    para.xres = params.find<int>("xres", 800);
    // xres has to be read first, because it is the default for yres: with neither key set the
    // image is 800 by 800.
    para.yres = params.find<int>("yres", para.xres);

    const double fov = params.find<double>("fov", 45.0);
    // Half the field of view is turned from degrees into radians before the tangent: a fov of 90
    // gives tan(45 degrees) = 1.
    para.fovfct = float(std::tan(double(float(fov) * 0.5f) * 0.017453292519943295));

    sky.Normalize();
    // The host pass's frame: the inverse of the frame whose columns are the
    // camera axes, after the translation by -campos, in single precision.
    const TRANSFORM trans = cameraFromWorld(campos, lookat, sky);
    // Stored row by row, four values to a row: row 2, column 3 goes to 4 * 2 + 3 = 11.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            para.transform[4 * row + col] = trans.matrix.entry[row][col];

    para.projection = params.find<bool>("projection", true);
    para.dist = float((campos - lookat).Length());
    // The visible width at the look-at distance is 2 * fovfct * dist, and xfac is 2 over that
    // width. With fov 90 and dist 10, xfac is 0.1 and the orthographic message prints 20.
    para.xfac = 1.0f / (para.fovfct * para.dist);
    if (!para.projection)
        std::cout << " Field of fiew: " << 2.0f / para.xfac << std::endl;
    para.minrad_pix = params.find<float>("minrad_pix", 1.0f);
    setSplatConstants(para);
}

cu_param makeCuParams(paramfile& params, const vec3& campos, const vec3& lookat, vec3& sky,
                      float brightness, bool& doLogs)
{
    cu_param para = {};
    getCuTransformParams(para, params, campos, lookat, sky);
    para.zmaxval = params.find<float>("zmax", 1.0e23f);
    para.zminval = params.find<float>("zmin", 0.0f);
    const int ptypes = cuParticleTypes(params);
    for (int t = 0; t < ptypes; ++t) {
        para.brightness[t] =
            float(params.find<double>(typeKey("brightness", t), 1.0)) * brightness;
        para.col_vector[t] = params.find<bool>(typeKey("color_is_vector", t), false);
        para.log_col[t] = params.find<bool>(typeKey("color_log", t), false);
        para.log_int[t] = params.find<bool>(typeKey("intensity_log", t), false);
    }
    doLogs = params.param_present("cuda_doLogs") ? params.find<bool>("cuda_doLogs") : true;
    return para;
}

FlatColourMaps flattenColourMaps(int ptypes, std::vector<COLOURMAP>& maps,
                                 const std::vector<bool>& colourVector)
{
    if (ptypes < 1 || ptypes > kCuMaxTypes)
        VELMAR_FAIL(kUnit, "the device pass renders 1 to " + dataToString(kCuMaxTypes) +
                               " particle types, ptypes is " + dataToString(ptypes));
    // Both vectors are indexed by type below, so their lengths must match ptypes before the first
    // access.
    if (maps.size() != tsize(ptypes) || colourVector.size() != tsize(ptypes))
        VELMAR_FAIL(kUnit, dataToString(maps.size()) + " colour maps for " +
                               dataToString(ptypes) + " particle types");
    tsize points = 0;
    for (int t = 0; t < ptypes; ++t) {
        if (!colourVector[t] && maps[t].size() == 0)
            VELMAR_FAIL(kUnit, "the colour map of particle type " + dataToString(t) +
                                   " has no points");
        points += maps[t].size();
    }
    if (points > tsize(kCuMaxMapEntries))
        VELMAR_FAIL(kUnit, "colour maps of " + dataToString(points) +
                               " points; the device holds " + dataToString(kCuMaxMapEntries));

    FlatColourMaps flat;
    flat.entries.reserve(points);
    for (int t = 0; t < ptypes; ++t) {
        // A type without points gets the same start as the type after it: maps of 3, 0 and 2
        // points give starts 0, 3, 3 and five entries.
        flat.starts.push_back(int(flat.entries.size()));
        COLOURMAP& map = maps[t];
        // The sort works on the caller's own map, so the new order remains after the call.
        if (map.size() > 0 && !map.isSorted())
            map.sortMap();
        for (tsize k = 0; k < map.size(); ++k) {
            const COLOUR& c = map.values()[k];
            flat.entries.push_back(cu_color_map_entry{float(map.positions()[k]), {c.r, c.g, c.b}});
        }
    }
    return flat;
}

// Types count from 0: with ptypes 2, a particle of type 2 is refused. An empty vector passes.
void checkParticleTypes(const std::vector<particle_sim>& particles, int ptypes)
{
    for (const particle_sim& p : particles)
        if (int(p.type) >= ptypes)
            VELMAR_FAIL(kUnit, "particle type " + dataToString(int(p.type)) +
                                   " is not below ptypes (" + dataToString(ptypes) + ")");
}

} // namespace quarno
