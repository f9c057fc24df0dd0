// The host pass: kernel constants, projection oracles (perspective,
// orthographic, depth range, reach, minimum radius), colouring, ordering, and
// the whole pass on one splat.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "KaleiroTestSupport.h"
#include "RenderTestSupport.h"
#include "scene/kaleiro_host.h"

using namespace quarno;
using namespace kaleiro_test;

namespace {

// expectFailure compares this name with the unit a failure reports. Refusals made by colouring and
// sorting themselves carry it, while a degenerate camera and an empty colour map are reported
// under the units of the code that detects them.
const char kUnit[] = "kaleiro/kaleiro_host";
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// The camera of the oracles: at z = -10 looking at the origin with y up and
// a field of view of 90 degrees, so that F = tan(45 degrees) = 1 and a point
// at camera depth cz lands on x = 100 (cx + cz) / cz, y = 100 (cy + cz) / cz -
// 50 in a 200 x 100 image.
const vec3 kCamera(0, 0, -10), kLookAt(0, 0, 0), kSky(0, 1, 0);

// Only the image size and the minimum radius are set. Field of view, projection type and depth
// range stay absent, so each test adds the one key it is about, and project() passes its 90
// degrees as an argument.
paramfile oracleParams(float minrad = 0.f)
{
    paramfile params;
    params.setParam("xres", 200);
    params.setParam("yres", 100);
    params.setParam("minrad_pix", double(minrad));
    return params;
}

// The scene is taken by value and returned, so a caller's particles survive for a second run. The
// parameter set is passed by reference because the projection may write to it, as the field of
// view test shows. The captured report is handed back only when out is given.
std::vector<particle_sim> project(paramfile& params, std::vector<particle_sim> p,
                                  const vec3& sky = kSky, std::string* out = nullptr)
{
    const Streams s = captureStreams(
        [&] { host_funct::particle_project(params, p, kCamera, kLookAt, sky, 90.0); });
    if (out)
        *out = s.out;
    return p;
}

// The pixel radius of a world radius at camera depth 10 (scale S K = 10).
const float kRadiusScale = (std::sqrt(2.f) * host_funct::sigma0) / host_funct::h2sigma;

} // namespace

TEST(HostConstants, ValuesFromTheirFormulas)
{
    // Exact comparison is intended. The other oracles build their expected values from these same
    // constants, so a changed constant would shift expectation and result together there, and only
    // the literals here would notice.
    EXPECT_EQ(host_funct::h2sigma, 0.41315374f);
    EXPECT_EQ(host_funct::powtmp, 1.4645919f);
    EXPECT_EQ(host_funct::sigma0, 0.58428764f);
    EXPECT_EQ(host_funct::bfak, 0.19260983f);
    EXPECT_EQ(host_funct::rfac, 0.74999994f);
    // The value is the largest float below 0.75, one rounding step away. Comments that speak of a
    // reach of 0.75 r are therefore very slightly generous.
    EXPECT_LT(host_funct::rfac, 0.75f);
    EXPECT_NEAR(kRadiusScale, 2.f, 1e-6);
}

TEST(ParticleProject, PerspectiveOracles)
{
    // Worked case "farther away": the point (-2, 3, 10) has depth 20, so x = 100 (-2 + 20) / 20 =
    // 90 and y = 100 (3 + 20) / 20 - 50 = 65. With the viewer's sky both image axes flip: (5, 2,
    // 0) acts as cx = -5, cy = -2 at depth 10, which gives x = 50 and y = 30.
    struct Case {
        const char* name;
        vec3 world, sky;
        float x, y, z;
    } cases[] = {
        {"look-at point on the image centre", vec3(0, 0, 0), kSky, 100, 50, 10},
        {"right", vec3(5, 0, 0), kSky, 150, 50, 10},
        {"up", vec3(0, 5, 0), kSky, 100, 100, 10},
        {"farther away", vec3(-2, 3, 10), kSky, 90, 65, 20},
        // The viewer's sky (view-up with y negated) turns the picture.
        {"viewer sky", vec3(5, 2, 0), vec3(0, -1, 0), 50, 30, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paramfile params = oracleParams();
        const std::vector<particle_sim> p = project(
            params, {makeParticle(float(c.world.x), float(c.world.y), float(c.world.z), 0.1f)},
            c.sky);
        EXPECT_NEAR(p[0].x, c.x, 1e-4);
        EXPECT_NEAR(p[0].y, c.y, 1e-4);
        // After projection z holds the distance along the viewing axis, not the world z: a world z
        // of 0 becomes 10.
        EXPECT_NEAR(p[0].z, c.z, 1e-5);
        EXPECT_TRUE(p[0].active);
    }
}

TEST(ParticleProject, OrthographicUsesTheLookAtDistanceForEveryDepth)
{
    paramfile params = oracleParams();
    params.setParam("projection", false);
    std::string out;
    // The two particles differ only in depth, 20 and 10. Both must give x = 100 (-2 + 10) / 10 =
    // 80 and y = 100 (3 + 10) / 10 - 50 = 80, because the divisor is the camera's distance from
    // the look-at point. In perspective the first one would land on (90, 65) with half the radius.
    const std::vector<particle_sim> p =
        project(params, {makeParticle(-2, 3, 10, 1.f), makeParticle(-2, 3, 0, 1.f)}, kSky, &out);
    for (const particle_sim& q : p) {
        EXPECT_NEAR(q.x, 80, 1e-4);
        EXPECT_NEAR(q.y, 80, 1e-4);
        EXPECT_NEAR(q.r, 10 * kRadiusScale, 1e-4);
    }
    // The reported width is in world units: at distance 10 with F = 1 the image reaches 10 to
    // either side, 20 in all.
    EXPECT_NE(out.find(" Horizontal field of fiew: 20\n"), std::string::npos) << out;
}

TEST(ParticleProject, RadiusAndIntensityScaling)
{
    {
        SCOPED_TRACE("no minimum radius");
        paramfile params = oracleParams(0.f);
        const particle_sim q = project(params, {makeParticle(0, 0, 0, 1.f, 3.f)})[0];
        EXPECT_NEAR(q.r, 10 * kRadiusScale, 1e-5);
        // World radius 1 and intensity 3 give 3 * 0.5 * bfak. Together with SingleSplatOracle,
        // where radius 0.5 and intensity 1 give bfak before the minimum radius applies, this pins
        // an intensity that grows as the world radius shrinks.
        EXPECT_NEAR(q.I, 3 * 0.5 * host_funct::bfak, 1e-7);
    }
    {
        // A projected radius of 0.5 becomes sqrt(1.25); radius times
        // intensity stays.
        SCOPED_TRACE("minimum radius 1");
        paramfile plain = oracleParams(0.f), minrad = oracleParams(1.f);
        // Inverts the projection at depth 10: a world radius w becomes 10 * kRadiusScale * w
        // pixels, so this one becomes 0.5.
        const float world = 0.05f / kRadiusScale;
        const particle_sim a = project(plain, {makeParticle(0, 0, 0, world, 3.f)})[0];
        const particle_sim b = project(minrad, {makeParticle(0, 0, 0, world, 3.f)})[0];
        EXPECT_NEAR(a.r, 0.5, 1e-6);
        EXPECT_NEAR(b.r, std::sqrt(1.25), 1e-6);
        // The radius grew by sqrt(1.25) / 0.5 = sqrt(5), so the intensity must fall by the same
        // factor. The tolerance is scaled by a.I to make it relative.
        EXPECT_NEAR(b.I, a.I / std::sqrt(5.), 1e-6 * a.I);
    }
}

TEST(ParticleProject, DepthRange)
{
    // The tested depth is worldz + 10, and both limits are exclusive: worldz -5 has depth 5 and is
    // refused at zmin 5, while worldz 19.9 has depth 29.9 and passes below zmax 30. The camera
    // plane case needs the clamp of zmin to 0, since its depth 0 does lie between -3 and 30.
    struct Case {
        const char* name;
        float zmin, zmax, worldz;
        bool active;
    } cases[] = {
        {"inside", 5, 30, 0, true},
        {"exactly at zmin", 5, 30, -5, false},
        {"exactly at zmax", 5, 30, 20, false},
        {"just inside zmax", 5, 30, 19.9f, true},
        {"negative zmin acts as 0: camera plane", -3, 30, -10, false},
        {"behind the camera", -3, 30, -15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paramfile params = oracleParams();
        params.setParam("zmin", double(c.zmin));
        params.setParam("zmax", double(c.zmax));
        // The camera sits on the z axis, so camera x and y equal the world's 1 and 2. Scaling to
        // pixels would turn x into 110 at depth 10, which makes an unwanted projection of a
        // refused particle easy to see.
        const particle_sim q = project(params, {makeParticle(1, 2, c.worldz, 0.1f, 4.f)})[0];
        EXPECT_EQ(q.active, c.active);
        // Holds for refused particles as well: the camera transform runs before the depth test,
        // and only the scaling to pixels is withheld.
        EXPECT_NEAR(q.z, c.worldz + 10, 1e-5);
        if (!c.active) {
            // Camera coordinates, radius and intensity untouched.
            EXPECT_NEAR(q.x, 1, 1e-6);
            EXPECT_NEAR(q.y, 2, 1e-6);
            EXPECT_EQ(q.r, 0.1f);
            EXPECT_EQ(q.I, 4.f);
        }
    }
}

// A splat of reach 1.5 pixels near each edge of the 200 x 100 image: active
// exactly when its pixel bounds keep at least one column and one row.
TEST(ParticleProject, ReachTest)
{
    const float R = 1.5f;
    // Works back from the wanted reach to a world radius: 1.5 / rfac is a pixel radius of about 2,
    // and dividing by the scale of about 20 leaves about 0.1.
    const float world = (R / host_funct::rfac) / (10 * kRadiusScale);
    // Each pair straddles the point where a truncated bound changes, with bounds trunc(px - R + 1)
    // and trunc(px + R + 1) clipped to the image. On the right, 200.45 starts at trunc(199.95) =
    // 199, the last column, while 200.55 starts at 200 and keeps none. On the left, -1.45 ends at
    // trunc(1.05) = 1 and keeps column 0, while -1.55 ends at trunc(0.95) = 0. The rows behave
    // alike with height 100.
    struct Case {
        float px, py;
        bool active;
    } cases[] = {
        {200.45f, 50, true},  {200.55f, 50, false}, {-1.45f, 50, true},  {-1.55f, 50, false},
        {100, 100.45f, true}, {100, 100.55f, false}, {100, -1.45f, true}, {100, -1.55f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py);
        paramfile params = oracleParams();
        // Pixel (px, py) at depth 10: world x = px / 10 - 10, y = (py + 50) / 10 - 10.
        const particle_sim q =
            project(params, {makeParticle(c.px / 10 - 10, (c.py + 50) / 10 - 10, 0, world)})[0];
        // The cases lie only 0.05 pixel from the switching point, so a wrong reach would move the
        // switch; this tells such an error apart from one in the bounds.
        EXPECT_NEAR(q.r * host_funct::rfac, R, 1e-5);
        EXPECT_EQ(q.active, c.active);
    }
}

TEST(ParticleProject, ParticlesWithoutExtentOrPositionStayInactive)
{
    // Covers radii that are zero, negative, infinite or not a number, positions that are infinite
    // or not a number, and one finite position so far to the right that the splat cannot touch the
    // image.
    const std::vector<particle_sim> odd = {
        makeParticle(0, 0, 0, 0.f),  makeParticle(0, 0, 0, -1.f), makeParticle(0, 0, 0, kNan),
        makeParticle(kNan, 0, 0, 1), makeParticle(0, kInf, 0, 1), makeParticle(0, 0, kNan, 1),
        makeParticle(0, 0, 0, kInf), makeParticle(1e30f, 0, 0, 1),
    };
    for (const particle_sim& q : odd) {
        SCOPED_TRACE(testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.r);
        // The minimum radius of 1 matters here: it would lift a radius of 0 to sqrt(0 + 1) = 1
        // pixel, so such a particle stays inactive only if its own radius is judged, not the
        // widened one.
        paramfile params = oracleParams(1.f);
        EXPECT_FALSE(project(params, {q})[0].active);
    }
    // A particle just in front of the camera plane has bounds far beyond the
    // int range: it covers the whole image.
    paramfile params = oracleParams(1.f);
    EXPECT_TRUE(project(params, {makeParticle(0, 0, -9.99999f, 1)})[0].active);
}

TEST(ParticleProject, DegenerateCameraFailsBeforeTouchingParticles)
{
    // Three ways to leave the camera without a basis: a position equal to the look-at point gives
    // no viewing direction, a sky along the viewing direction gives no sideways axis, and a zero
    // sky gives no up direction.
    for (const auto& camera : std::vector<std::pair<vec3, vec3>>{
             {kLookAt, kSky}, {kCamera, vec3(0, 0, 1)}, {kCamera, vec3(0, 0, 0)}}) {
        paramfile params = oracleParams();
        std::vector<particle_sim> p = {makeParticle(3, 4, 5, 1)};
        expectFailure(
            [&] {
                host_funct::particle_project(params, p, camera.first, kLookAt, camera.second, 90);
            },
            "degenerate matrix in TRANSMAT::Inverse()", "kernel/transform");
        EXPECT_EQ(p[0].x, 3.f);
    }
}

TEST(ParticleProject, ReportLines)
{
    {
        paramfile params = oracleParams();
        std::string out;
        project(params, {}, kSky, &out);
        // With no particles the range search keeps its starting values, minimum above maximum, and
        // the line with them is the whole report: no counts follow.
        EXPECT_EQ(out, "MYMIN, MYMAX: 1e+15 -1e+15\n");
    }
    {
        // Pixel radii 0.5, 1.5, 3, 10 and 20 against the threshold 2.
        paramfile params = oracleParams();
        params.setParam("rth", 2.0);
        std::vector<particle_sim> p;
        // Dividing by 10 * kRadiusScale cancels the projection at depth 10, so r is the pixel
        // radius. The classes starting at 1 are cumulative: 1.5 counts in each of them, 3 from r <
        // 4 on and 10 only in r < 16. The total of 5 is thus 1 below 1, 3 from 1 to 16, and 1
        // above.
        for (float r : {0.5f, 1.5f, 3.f, 10.f, 20.f})
            p.push_back(makeParticle(0, 0, 0, r / (10 * kRadiusScale)));
        // It keeps its camera x of 0, whereas the active particles land on pixel column 100; hence
        // the range 0 to 100 checked at the end.
        p.push_back(makeParticle(0, 0, -20, 1)); // behind the camera: not counted
        std::string out;
        project(params, p, kSky, &out);
        // The text after the first line break holds the counts; the range line before it is
        // checked on its own.
        EXPECT_EQ(out.substr(out.find('\n') + 1), "NUMBER OF ACTIVE PARTICLES = 5\n"
                                                  "PARTICLES WITH r < 1 = 1\n"
                                                  "PARTICLES WITH 1 <= r < 2 = 1\n"
                                                  "PARTICLES WITH 1 <= r < 4 = 2\n"
                                                  "PARTICLES WITH 1 <= r < 8 = 2\n"
                                                  "PARTICLES WITH 1 <= r < 16 = 3\n"
                                                  "PARTICLES WITH r >= 16 = 1\n");
        // The x range covers the camera x of the particle behind the camera.
        EXPECT_EQ(out.substr(0, out.find('\n')), "MYMIN, MYMAX: 0 100");
    }
}

TEST(ParticleProject, FieldOfViewFromTheParameterSet)
{
    paramfile a = oracleParams(), b = oracleParams();
    b.setParam("fov", 90.0);
    std::vector<particle_sim> p = {makeParticle(-2, 3, 10, 0.2f)}, q = p;
    captureStreams([&] {
        host_funct::particle_project(a, p, kCamera, kLookAt, kSky, 90.0);
        host_funct::particle_project(b, q, kCamera, kLookAt, kSky);
    });
    // Exact equality: a field of view given as argument and one read from the key must enter the
    // same calculation.
    EXPECT_EQ(p[0].x, q[0].x);
    EXPECT_EQ(p[0].r, q[0].r);
    // Without the key the stand-alone form takes 45 degrees and stores it.
    paramfile c = oracleParams();
    std::vector<particle_sim> s = {makeParticle(1, 0, 0, 0.2f)};
    captureStreams([&] { host_funct::particle_project(c, s, kCamera, kLookAt, kSky); });
    // Here F = tan(22.5 degrees), about 0.414, so the camera x of 1 at depth 10 lands on 100 + 10
    // / 0.414, about 124.1. A result of 110 would mean that 90 degrees had been used.
    EXPECT_NEAR(s[0].x, 100 + 100 * 0.1 / std::tan(22.5 * M_PI / 180), 1e-3);
    // The projection changes the caller's parameter set: later readers of the key find the default
    // instead of a missing entry.
    EXPECT_EQ(c.find<std::string>("fov"), "45");
}

namespace {

// Returns a single map, a ramp from black at 0 to (1, 0.5, 0.25) at 1, so a value of 0.5 gives
// (0.5, 0.25, 0.125). Callers that need an entry for type 1 resize the vector, which adds a map
// without points.
std::vector<COLOURMAP> twoMaps()
{
    std::vector<COLOURMAP> maps(1);
    maps[0].addVal(0, COLOUR(0, 0, 0));
    maps[0].addVal(1, COLOUR(1, 0.5f, 0.25f));
    maps[0].sortMap();
    return maps;
}

} // namespace

TEST(ParticleColorize, MapsVectorsBrightnessAndInactiveParticles)
{
    paramfile params;
    params.setParam("ptypes", 2);
    params.setParam("brightness0", 3.0);
    // Type 1 uses its three colour components directly. Its map has no points and a lookup in it
    // would fail, so this test also shows that vector types bypass the maps.
    params.setParam("color_is_vector1", true);
    std::vector<COLOURMAP> maps = twoMaps();
    maps.resize(2);
    std::vector<particle_sim> p = {
        makeParticle(0, 0, 0, 1, 2.f, COLOUR(0.5f, 9, 9), 0),
        makeParticle(0, 0, 0, 1, 2.f, COLOUR(0.1f, 0.2f, 0.4f), 1),
        makeParticle(0, 0, 0, 1, 2.f, COLOUR(0.5f, 9, 9), 0, false),
        // Inactive particles are not looked at, whatever their type.
        makeParticle(0, 0, 0, 1, 2.f, COLOUR(0.5f, 9, 9), 7, false),
    };
    host_funct::particle_colorize(params, p, maps, 2.f);
    // Type 0: the factor is intensity 2 * brightness0 3 * overall brightness 2 = 12, and 12 *
    // (0.5, 0.25, 0.125) = (6, 3, 1.5). Type 1 has no brightness key and gets 2 * 2 = 4, so 0.1
    // becomes 0.4. The third particle is inactive and keeps its input.
    const float expected[3][3] = {{6, 3, 1.5f}, {0.4f, 0.8f, 1.6f}, {0.5f, 9, 9}};
    // The fourth particle needs no comparison: its type 7 would have made the call fail had it
    // been examined.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(p[k].e.r, expected[k][0]);
        EXPECT_FLOAT_EQ(p[k].e.g, expected[k][1]);
        EXPECT_FLOAT_EQ(p[k].e.b, expected[k][2]);
    }
}

TEST(ParticleColorize, RefusesTypesWithoutTablesOrMaps)
{
    {
        paramfile params;
        params.setParam("ptypes", 2);
        std::vector<COLOURMAP> maps = twoMaps();
        maps.resize(2);
        // Types count from 0, so with ptypes 2 the first invalid one is 2.
        std::vector<particle_sim> p = {makeParticle(0, 0, 0, 1, 1, COLOUR(0, 0, 0), 2)};
        expectFailure([&] { host_funct::particle_colorize(params, p, maps, 1.f); },
                      "particle type 2 is not below ptypes (2)", kUnit);
    }
    {
        paramfile params;
        params.setParam("ptypes", 2);
        // Left at one map on purpose: type 1 passes the ptypes check but has no entry in the
        // vector.
        std::vector<COLOURMAP> maps = twoMaps();
        std::vector<particle_sim> p = {makeParticle(0, 0, 0, 1, 1, COLOUR(0, 0, 0), 1)};
        expectFailure([&] { host_funct::particle_colorize(params, p, maps, 1.f); },
                      "no colour map for particle type 1", kUnit);
    }
}

// Spread over threads, the refusal is still the one a single pass meets
// first: a type without tables or map before a map the lookup refuses, and
// otherwise the first such particle in array order.
TEST(ParticleColorize, RefusesTheFirstUnusableParticleOnEveryThreadCount)
{
    // Particles not listed in types stay type 0, which is valid; message and unit describe the one
    // failure that must come out.
    struct Case {
        std::string name;
        std::vector<std::pair<tsize, int>> types; // position, type
        std::string message, unit;
    };
    // The offending positions lie more than 65536 particles apart, so separate workers may reach
    // the later one first. Reporting whichever failure occurs first in time would then give
    // varying messages.
    const tsize n = 3 * 65536 + 11, late = 2 * 65536 + 5;
    // In the first case particle 10 has a valid type whose map is empty, so it is refused only at
    // the lookup, and the type error at the far later position wins. In the last case both are
    // type errors and the lower index, with type 4, decides.
    const std::vector<Case> cases = {
        {"map refused early, type late", {{10, 1}, {late, 2}},
         "particle type 2 is not below ptypes (2)", kUnit},
        {"map refused late", {{late, 1}}, "trying to access an empty map", "kaleiro/anything_map"},
        {"two types", {{65536 + 3, 4}, {late, 2}}, "particle type 4 is not below ptypes (2)",
         kUnit},
    };
    for (const char* threads : {"1", "3", "8"})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + ", " + threads + " threads");
            // particle_colorize has no thread argument, so the count is given through
            // OMP_NUM_THREADS and must be in place before the call.
            const kaleiro_test::ThreadVariable variable(threads);
            paramfile params;
            params.setParam("ptypes", 2);
            std::vector<COLOURMAP> maps = twoMaps();
            maps.resize(2); // type 1: a map without points
            std::vector<particle_sim> p(n, makeParticle(0, 0, 0, 1, 1, COLOUR(0, 0, 0), 0));
            for (const auto& t : c.types)
                p[t.first].type = std::uint16_t(t.second);
            expectFailure([&] { host_funct::particle_colorize(params, p, maps, 1.f); }, c.message,
                          c.unit);
        }
}

TEST(ParticleSort, OrdersAndMessages)
{
    // Types 1, 2 and 4 put the largest key first, type 3 the smallest. For type 1 the z values 5,
    // -3, 7, 1 sort to 7, 5, 1, -3, which are the original indices 2, 0, 3, 1.
    struct Case {
        int sort_type;
        const char* message;
        std::vector<int> order; // original indices, first to last
    } cases[] = {
        {0, " skipped sorting ...\n", {0, 1, 2, 3}},
        {1, " sorting by z ...\n", {2, 0, 3, 1}},
        {2, " sorting by value ...\n", {1, 3, 0, 2}},
        {3, " reverse sorting by value ...\n", {2, 0, 3, 1}},
        {4, " sorting by size ...\n", {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort_type);
        // z, red and radius differ in every particle; the radius keeps the
        // original index for identification.
        std::vector<particle_sim> p = {
            makeParticle(0, 0, 5, 1, 1, COLOUR(0.2f, 0, 0)),
            makeParticle(0, 0, -3, 2, 1, COLOUR(0.9f, 0, 0)),
            makeParticle(0, 0, 7, 3, 1, COLOUR(0.1f, 0, 0)),
            makeParticle(0, 0, 1, 4, 1, COLOUR(0.5f, 0, 0)),
        };
        const Streams s = captureStreams([&] { host_funct::particle_sort(p, c.sort_type, true); });
        EXPECT_EQ(s.out, c.message);
        std::vector<int> order;
        for (const particle_sim& q : p)
            order.push_back(int(q.r) - 1);
        EXPECT_EQ(order, c.order);
        // This run starts from the already sorted particles and checks only that the last argument
        // silences the message.
        EXPECT_EQ(captureStreams([&] { host_funct::particle_sort(p, c.sort_type, false); }).out,
                  "");
    }
    // One value on either side of the accepted range 0 to 4.
    for (int bad : {5, -1}) {
        std::vector<particle_sim> p = {makeParticle(0, 0, 0, 1)};
        expectFailure([&] { host_funct::particle_sort(p, bad, true); }, "unknown sorting chosen ...",
                      kUnit);
    }
}

TEST(ParticleSort, KeysThatAreNotNumbersGoLast)
{
    std::vector<particle_sim> p;
    // Every seventh z is not a number, starting with the first. A plain greater-than comparison
    // treats such a key as equal to every number, which is no valid ordering for a standard sort.
    // The k % 50 also produces ties.
    for (int k = 0; k < 300; ++k)
        p.push_back(makeParticle(0, 0, (k % 7 == 0) ? kNan : float(k % 50), 1));
    captureStreams([&] { host_funct::particle_sort(p, 1, true); });
    // Once a key is not a number, every later one must be the same. The step from the last number
    // to the first such key is not compared, and ties are why the check is >= and not >.
    for (std::size_t k = 1; k < p.size(); ++k) {
        if (std::isnan(p[k - 1].z)) {
            ASSERT_TRUE(std::isnan(p[k].z)) << k;
        } else if (!std::isnan(p[k].z)) {
            ASSERT_GE(p[k - 1].z, p[k].z) << k;
        }
    }
    // Shows that such keys are still present after sorting; without any of them the loop would
    // test only the descending order.
    EXPECT_TRUE(std::isnan(p.back().z));
}

namespace {

// The image centre is (60, 40) and the pixel scale at depth 10 is 60 / 10 = 6. No minimum radius
// is given, so the whole pass runs with its default, which the splat oracle takes to be 1.
paramfile passParams()
{
    paramfile params;
    params.setParam("xres", 120);
    params.setParam("yres", 80);
    return params;
}

// With a single point the colour does not depend on the particle's value: the 0.3 of the splat
// oracle still comes out white, which makes the three channels equal.
std::vector<COLOURMAP> whiteMap()
{
    std::vector<COLOURMAP> maps(1);
    maps[0].addVal(0, COLOUR(1, 1, 1));
    maps[0].sortMap();
    return maps;
}

} // namespace

// One particle at the look-at point: after the whole pass the image is the
// Gaussian profile centred on (W/2, H/2), minus the particle's final
// intensity at the centre, and 0 beyond the reach.
TEST(HostRendering, SingleSplatOracle)
{
    paramfile params = passParams();
    std::vector<particle_sim> p = {makeParticle(0, 0, 0, 0.5f, 1.f, COLOUR(0.3f, 0, 0))};
    std::vector<COLOURMAP> maps = whiteMap();
    // Pixels outside the splat are expected to be exactly 0, so the pass has to set the whole
    // image and not merely add to what the array held.
    arr2<COLOUR> pic = staleImage(120, 80);
    const Streams s = captureStreams([&] {
        host_rendering(params, p, pic, kCamera, kLookAt, kSky, maps, 1.f, 90.0, 1);
    });
    const std::string expectedLines[] = {
        "\nhost: applying geometry (1) ...\n", "\nhost: calculating colors (1) ...\n",
        "\nhost: rendering (1/1)...\n"};
    for (const std::string& line : expectedLines)
        EXPECT_NE(s.out.find(line), std::string::npos) << line;
    // By default emission equals absorption, splats simply add up and no sort step is announced.
    EXPECT_EQ(s.out.find("sort"), std::string::npos);

    // The particle's radius and intensity from the formulas, in double; the
    // pixel scale is S K = 60 / 10.
    const double r0 = kRadiusScale * 0.5 * 6;
    const double g = std::sqrt(r0 * r0 + 1) / r0;
    const double r = g * r0, I = host_funct::bfak / g;
    const double sigma = host_funct::h2sigma * r, reach = host_funct::rfac * r;
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 80; ++y) {
            const double d2 = (x - 60.) * (x - 60.) + (y - 40.) * (y - 40.);
            const COLOUR& v = pic[x][y];
            // No margin is needed at the rim: the centre is a whole pixel, so d2 is a sum of two
            // squares. The squared reach is about 20.8, between 20, which is inside, and 25, the
            // next possible value.
            if (d2 >= reach * reach) {
                ASSERT_EQ(v.r, 0.f) << x << "," << y;
            } else {
                const double expected = -I * std::exp(-d2 / (sigma * sigma));
                ASSERT_NEAR(v.r, expected, 5e-5 * std::abs(expected) + 1e-7) << x << "," << y;
                ASSERT_EQ(v.g, v.r);
            }
        }
}

TEST(HostRendering, BrightnessFieldOfViewKeyAndThreads)
{
    const std::vector<particle_sim> scene = {makeParticle(0, 0, 0, 0.5f), makeParticle(1, -2, 3, 1),
                                             makeParticle(-4, 1, -2, 0.3f)};
    std::vector<COLOURMAP> maps = whiteMap();
    // With fovKey set, the field of view comes from the parameter set and the thread count is left
    // to its default, so the threads argument has no effect on that branch.
    auto run = [&](float brightness, bool fovKey, unsigned threads) {
        paramfile params = passParams();
        if (fovKey)
            params.setParam("fov", 90.0);
        // The pass overwrites positions, radii and colours, so every run needs a fresh copy of the
        // scene.
        std::vector<particle_sim> p = scene;
        arr2<COLOUR> pic = staleImage(120, 80);
        captureStreams([&] {
            if (fovKey)
                host_rendering(params, p, pic, kCamera, kLookAt, kSky, maps, brightness);
            else
                host_rendering(params, p, pic, kCamera, kLookAt, kSky, maps, brightness, 90.0,
                               threads);
        });
        return pic;
    };
    const arr2<COLOUR> base = run(1.f, false, 1);
    EXPECT_TRUE(sameBits(run(1.f, true, 1), base));
    EXPECT_TRUE(sameBits(run(1.f, false, 4), base));
    const arr2<COLOUR> doubled = run(2.f, false, 1);
    // Exact equality is justified because scaling by 2 only changes the exponent of a float, and
    // sums of doubled terms double too.
    for (int x = 0; x < 120; ++x)
        for (int y = 0; y < 80; ++y)
            ASSERT_EQ(doubled[x][y].b, 2.f * base[x][y].b);
    // Guards the comparisons above, which an all-black image would also satisfy.
    EXPECT_LT(base[60][40].r, 0.f);
}

TEST(HostRendering, SortOnlyWithSeparateAbsorption)
{
    std::vector<COLOURMAP> maps = whiteMap();
    {
        // Emission equals absorption: sort_type is never read.
        paramfile params = passParams();
        // 7 is not a valid sort type, so the call would fail if the sort were reached.
        params.setParamString("sort_type", "7");
        std::vector<particle_sim> p = {makeParticle(0, 0, 0, 0.5f)};
        arr2<COLOUR> pic(120, 80);
        captureStreams([&] { host_rendering(params, p, pic, kCamera, kLookAt, kSky, maps, 1.f); });
    }
    {
        paramfile params = passParams();
        params.setParam("a_eq_e", false);
        params.setParam("sort_type", 0);
        std::vector<particle_sim> p = {makeParticle(0, 0, 0, 0.5f)};
        arr2<COLOUR> pic(120, 80);
        const Streams s = captureStreams(
            [&] { host_rendering(params, p, pic, kCamera, kLookAt, kSky, maps, 1.f); });
        // The step's heading must be followed directly by the message of sort type 0, which shows
        // that the parameter reached particle_sort.
        EXPECT_NE(s.out.find("\nhost: applying sort (1) ...\n skipped sorting ...\n"),
                  std::string::npos)
            << s.out;
        // The sign tells the light models apart: blending moves a pixel toward the positive source
        // colour, whereas adding splats makes it negative.
        EXPECT_GT(pic[60][40].r, 0.f);
    }
    {
        // The failure comes after projection and colouring.
        paramfile params = passParams();
        params.setParam("a_eq_e", false);
        params.setParam("sort_type", 5);
        std::vector<particle_sim> p = {makeParticle(0, 0, 0, 0.5f)};
        arr2<COLOUR> pic(120, 80);
        expectFailure([&] { host_rendering(params, p, pic, kCamera, kLookAt, kSky, maps, 1.f); },
                      "unknown sorting chosen ...", kUnit);
        // The caller's particles are left changed by the failed call: x is already the pixel
        // column 60 and the emission is already computed.
        EXPECT_TRUE(p[0].active);
        EXPECT_NEAR(p[0].x, 60, 1e-4);
        EXPECT_GT(p[0].e.r, 0.f);
    }
}
