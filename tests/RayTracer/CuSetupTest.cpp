// The host side of the GPU pass's set-up: the parameter block and the
// colour maps flattened for the device.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KaleiroTestSupport.h"
#include "cuda/cu_setup.h"
#include "support/camera_frame.h"
#include "scene/kaleiro_host.h"

using namespace quarno;
using namespace kaleiro_test;

namespace {

const char kUnit[] = "cuda/cu_setup";

// The range keys the scene maker stores, for ptypes types.
paramfile rangeParams(int ptypes = 1)
{
    paramfile params;
    params.setParam("ptypes", ptypes);
    for (int t = 0; t < ptypes; ++t) {
        // Each key carries its type's number. The block can't be built without them: a missing
        // color_max1 is refused, not replaced by a default.
        const std::string ts = std::to_string(t);
        params.setParam("intensity_min" + ts, 0.0);
        params.setParam("intensity_max" + ts, 1.0);
        params.setParam("color_min" + ts, 0.0);
        params.setParam("color_max" + ts, 1.0);
    }
    return params;
}

// The view coordinates of world point w under the block's transform.
vec3 toView(const cu_param& p, const vec3& w)
{
    // The block stores three rows of four: the rotation in the first three columns, the shift in
    // the fourth, so m[3], m[7] and m[11] are added unscaled.
    const float* m = p.transform;
    return vec3(m[0] * w.x + m[1] * w.y + m[2] * w.z + m[3],
                m[4] * w.x + m[5] * w.y + m[6] * w.z + m[7],
                m[8] * w.x + m[9] * w.y + m[10] * w.z + m[11]);
}

// Green is twice and blue three times the position, so a test can tell whether a colour stayed
// with its point. The points go in as given; nothing is sorted here.
COLOURMAP mapOf(const std::vector<double>& positions)
{
    COLOURMAP map;
    for (double v : positions)
        map.addVal(v, COLOUR(float(v), float(2 * v), float(3 * v)));
    return map;
}

} // namespace

TEST(CuTransformParams, DefaultsWithOnlyTheRangeKeys)
{
    paramfile params = rangeParams();
    // The view vector is (3, 4, 0) of length 5, so the look-at point must land on the axis at
    // depth 5 and the camera at the origin.
    const vec3 campos(1, 2, 3), lookat(4, 6, 3);
    vec3 sky(0, 0, 5);
    bool doLogs = false;
    const cu_param p = makeCuParams(params, campos, lookat, sky, 1.0f, doLogs);

    const vec3 atLookat = toView(p, lookat), atCamera = toView(p, campos);
    EXPECT_NEAR(atLookat.x, 0, 1e-5);
    EXPECT_NEAR(atLookat.y, 0, 1e-5);
    EXPECT_NEAR(atLookat.z, 5, 1e-5);
    EXPECT_NEAR(atCamera.x, 0, 1e-6);
    EXPECT_NEAR(atCamera.y, 0, 1e-6);
    EXPECT_NEAR(atCamera.z, 0, 1e-6);
    // Sky normalised in place; right = sky x view = (-0.8, 0.6, 0), up =
    // view x right.
    EXPECT_DOUBLE_EQ(sky.z, 1.0);
    // Stepping one unit from the camera along an axis must give 1 on that view coordinate, which
    // checks both its direction and its scale.
    const vec3 right = toView(p, campos + vec3(-0.8, 0.6, 0));
    EXPECT_NEAR(right.x, 1, 1e-6);
    const vec3 up = toView(p, campos + vec3(0, 0, 1));
    EXPECT_NEAR(up.y, 1, 1e-6);

    EXPECT_TRUE(p.projection);
    EXPECT_EQ(p.xres, 800);
    EXPECT_EQ(p.yres, 800);
    // The field of view defaults to 45 degrees, and the factor is the tangent of half of it. xfac
    // combines it with the camera distance: 1 / (0.4142 * 5) = 0.4828.
    EXPECT_EQ(p.fovfct, float(std::tan(22.5 * 0.017453292519943295)));
    EXPECT_EQ(p.dist, 5.0f);
    EXPECT_EQ(p.xfac, 1.0f / (p.fovfct * 5.0f));
    EXPECT_EQ(p.minrad_pix, 1.0f);
    EXPECT_EQ(p.zminval, 0.0f);
    EXPECT_EQ(p.zmaxval, 1.0e23f);
    EXPECT_EQ(p.brightness[0], 1.0f);
    EXPECT_FALSE(p.col_vector[0]);
    EXPECT_FALSE(p.log_int[0]);
    EXPECT_FALSE(p.log_col[0]);
    EXPECT_TRUE(doLogs);
    // The splat constants: the host's, except rfac, which in float is 0.75.
    EXPECT_EQ(p.h2sigma, host_funct::h2sigma);
    EXPECT_EQ(p.sigma0, host_funct::sigma0);
    EXPECT_EQ(p.bfak, host_funct::bfak);
    EXPECT_EQ(p.rfac, 0.75f);
    EXPECT_EQ(host_funct::rfac, 0.74999994f);
}

TEST(CuTransformParams, SameFrameAsTheHostPass)
{
    paramfile params = rangeParams();
    const vec3 campos(-3, 7, 2), lookat(1, -2, 0.5);
    vec3 sky(0.3, 0.2, 1);
    bool doLogs;
    const cu_param p = makeCuParams(params, campos, lookat, sky, 1.0f, doLogs);
    // The host gets a fresh sky vector, because makeCuParams has already normalised the other in
    // place. The entries are compared for equality, so even a rounding difference between the two
    // frames fails.
    const TRANSFORM host = cameraFromWorld(campos, lookat, vec3(0.3, 0.2, 1));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(p.transform[4 * row + col], host.matrix.entry[row][col]);
}

// yres isn't set and follows xres. The factor 0.5 handed to makeCuParams scales the brightness of
// both types: type 0 has the default 1 and gets 0.5, type 1 has 2 and gets 1. A setting for one
// type must leave the other at its default.
TEST(CuTransformParams, KeysAndPerTypeSettings)
{
    paramfile params = rangeParams(2);
    params.setParam("xres", 300);
    params.setParam("fov", 90.0);
    params.setParam("minrad_pix", 0.5);
    params.setParam("zmin", 2.0);
    params.setParam("zmax", 50.0);
    params.setParam("brightness1", 2.0);
    params.setParam("color_is_vector1", true);
    params.setParam("intensity_log0", true);
    params.setParam("color_log1", true);
    params.setParam("intensity_min1", -3.0);
    params.setParam("cuda_doLogs", false);
    vec3 sky(0, 1, 0);
    // Starts as the opposite of cuda_doLogs, so the check at the end fails if the key isn't read.
    bool doLogs = true;
    const cu_param p = makeCuParams(params, vec3(0, 0, -10), vec3(0, 0, 0), sky, 0.5f, doLogs);
    EXPECT_EQ(p.xres, 300);
    EXPECT_EQ(p.yres, 300);
    EXPECT_FLOAT_EQ(p.fovfct, 1.0f);
    EXPECT_EQ(p.minrad_pix, 0.5f);
    EXPECT_EQ(p.zminval, 2.0f);
    EXPECT_EQ(p.zmaxval, 50.0f);
    EXPECT_EQ(p.brightness[0], 0.5f);
    EXPECT_EQ(p.brightness[1], 1.0f);
    EXPECT_FALSE(p.col_vector[0]);
    EXPECT_TRUE(p.col_vector[1]);
    EXPECT_TRUE(p.log_int[0]);
    EXPECT_FALSE(p.log_int[1]);
    EXPECT_FALSE(p.log_col[0]);
    EXPECT_TRUE(p.log_col[1]);
    EXPECT_EQ(p.inorm_mins[1], -3.0f);
    EXPECT_EQ(p.inorm_maxs[1], 1.0f);
    EXPECT_FALSE(doLogs);
}

TEST(CuTransformParams, OrthographicPrintsTheWidthOfTheView)
{
    // Only the orthographic view prints. Its xfac is 1 / (1 * 10) = 0.1, hence the 20.
    for (bool projection : {true, false}) {
        SCOPED_TRACE(projection);
        paramfile params = rangeParams();
        params.setParam("projection", projection);
        params.setParam("fov", 90.0);
        vec3 sky(0, 1, 0);
        cu_param p;
        const Streams s = captureStreams(
            [&] { getCuTransformParams(p, params, vec3(0, 0, -10), vec3(0, 0, 0), sky); });
        // 2 / xfac = 2 tan(45 degrees) 10.
        EXPECT_EQ(s.out, projection ? "" : " Field of fiew: 20\n");
    }
}

TEST(CuTransformParams, Refusals)
{
    struct Case {
        const char* name;
        int ptypes;
        const char* dropKey;
        std::string message;
    } cases[] = {
        {"nine types", 9, nullptr, "the device pass renders 1 to 8 particle types, ptypes is 9"},
        {"no types", 0, nullptr, "the device pass renders 1 to 8 particle types, ptypes is 0"},
        {"missing range key", 2, "color_max1", "Cannot find the key 'color_max1'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For zero types the keys of one are made, and the count is then overwritten as text. With
        // nine types all range keys are present, so the refusal is due to the count and not to a
        // missing key.
        paramfile full = rangeParams(c.ptypes > 0 ? c.ptypes : 1);
        paramfile::params_type entries = full.getParams();
        entries["ptypes"] = std::to_string(c.ptypes);
        if (c.dropKey)
            entries.erase(c.dropKey);
        paramfile params(entries, false);
        vec3 sky(0, 1, 0);
        bool doLogs;
        // A missing key is reported by the parameter lookup, under its own unit name.
        const std::string unit = c.dropKey ? "cxxsupport/paramfile" : kUnit;
        expectFailure(
            [&] { makeCuParams(params, vec3(0, 0, -10), vec3(0, 0, 0), sky, 1.0f, doLogs); },
            c.message, unit);
    }
}

// The second map arrives unsorted and its points leave in rising order, but the maps themselves
// stay in type order: type 1 begins at 3, after type 0's three points.
TEST(CuColourMaps, FlattenedInTypeOrderAndSorted)
{
    std::vector<COLOURMAP> maps = {mapOf({0, 0.5, 1}), mapOf({1, 0.25, 0, 0.75, 0.5})};
    const FlatColourMaps flat = flattenColourMaps(2, maps, {false, false});
    ASSERT_EQ(flat.entries.size(), 8u);
    EXPECT_EQ(flat.starts, (std::vector<int>{0, 3}));
    const float expected[] = {0, 0.5f, 1, 0, 0.25f, 0.5f, 0.75f, 1};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(flat.entries[k].val, expected[k]);
        // Each colour travelled with its position.
        EXPECT_EQ(flat.entries[k].color.g, 2 * expected[k]);
    }
}

// A colour vector type still needs a start, so that the array stays indexed by type. It gets the
// position where the next points go, which is why types 0 and 1 share 0 and types 2 and 3 share 2.
// Its empty map isn't refused.
TEST(CuColourMaps, ColourVectorTypesAddNoPoints)
{
    std::vector<COLOURMAP> maps = {COLOURMAP(), mapOf({0, 1}), COLOURMAP(), mapOf({0.5})};
    const FlatColourMaps flat = flattenColourMaps(4, maps, {true, false, true, false});
    EXPECT_EQ(flat.entries.size(), 3u);
    EXPECT_EQ(flat.starts, (std::vector<int>{0, 0, 2, 2}));
}

TEST(CuColourMaps, Refusals)
{
    struct Case {
        const char* name;
        int ptypes;
        std::vector<int> points;
        std::string message;
    } cases[] = {
        {"fewer maps than types", 2, {3}, "1 colour maps for 2 particle types"},
        {"nine types", 9, {1, 1, 1, 1, 1, 1, 1, 1, 1},
         "the device pass renders 1 to 8 particle types, ptypes is 9"},
        {"empty map", 2, {3, 0}, "the colour map of particle type 1 has no points"},
        {"one point too many", 2, {500, 501},
         "colour maps of 1001 points; the device holds 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<COLOURMAP> maps;
        for (int n : c.points) {
            std::vector<double> v;
            for (int k = 0; k < n; ++k)
                v.push_back(k);
            maps.push_back(mapOf(v));
        }
        // All flags are false, so each map must have points; for a colour vector type the empty
        // one would be accepted.
        expectFailure(
            [&] { flattenColourMaps(c.ptypes, maps, std::vector<bool>(maps.size(), false)); },
            c.message, kUnit);
    }
    // The limit is inclusive, and points at equal positions count separately: 1000 of them at 0.5
    // stay 1000.
    std::vector<COLOURMAP> fits = {mapOf(std::vector<double>(1000, 0.5))};
    EXPECT_EQ(flattenColourMaps(1, fits, {false}).entries.size(), 1000u);
}

TEST(CuParticleTypes, TypesAtOrAboveTheCountAreRefused)
{
    std::vector<particle_sim> p(3, particle_sim(COLOUR(0, 0, 0), 0, 0, 0, 1, 1, 0, true));
    p[1].type = 1;
    // Types 0 and 1 are both below 2, so this call has to return without failing before type 7 is
    // tried.
    checkParticleTypes(p, 2);
    p[2].type = 7;
    expectFailure([&] { checkParticleTypes(p, 2); }, "particle type 7 is not below ptypes (2)",
                  kUnit);
}
