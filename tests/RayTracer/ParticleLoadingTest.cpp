// Loading a scene's particles (reader choice, snapshot numbers, refusals)
// and the normalisation for the host pass and for a device pass.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KaleiroTestSupport.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "scene/scene_loop.h"
#include "scene/scenemaker.h"

using namespace quarno;
using namespace scene_test;
using kaleiro_test::captureStreams;
using kaleiro_test::expectFailure;

namespace {

// Builds a scene maker from a map of keys, hands it small particle vectors and checks the values,
// the printed ranges and the keys written back. Loader owns both the parameter set and the maker
// working on it, so a test can read or replace keys between calls. Some tests call
// particle_normalize directly on vectors made by hand; others go through fetchFiles, which picks a
// reader by simtype and then normalises.
const char kUnit[] = "kaleiro/scenemaker";

particle_sim particle(float I, float r, float g = 0, float b = 0, int type = 0)
{
    return particle_sim(COLOUR(r, g, b), 0, 0, 0, 1, I, type, true);
}

// A scene maker over the entries (with a camera and simtype 7) for the
// viewer (link given) or the stand-alone program.
struct Loader {
    // Closes what a failing step left open on the timer stack.
    const JobTimer timer;
    // The maker keeps using this object: keys it writes show up here, and a replaced set is what
    // it reads next. Declared before maker, so destroyed after it.
    paramfile params;
    std::unique_ptr<sceneMaker> maker;

    // A test's own entries win over the defaults, so simtype 10 replaces the 7 given here. kind
    // has no effect when a link is given.
    explicit Loader(const Entries& entries, const SceneViewerLink* link = nullptr,
                    Normalisation kind = Normalisation::Host)
        : params(merged(merged({{"simtype", "7"}, {"outfile", "img"}}, cameraKeys()), entries),
                 false)
    {
        captureStreams([&] {
            if (link)
                maker.reset(new sceneMaker(params, *link));
            else
                maker.reset(new sceneMaker(params, kind));
        });
    }

    std::string normalize(std::vector<particle_sim>& p)
    {
        return captureStreams([&] { maker->particle_normalize(p, true); }).out;
    }
};

} // namespace

TEST(ParticleNormalize, MapsIntoTheUnitRangeAndKeepsTheFirstColourRange)
{
    Loader l{Entries{}};
    // Intensity spans 2 to 6, so the middle particle maps to (4 - 2) / (6 - 2) = 0.5; red spans 10
    // to 30, so 30 maps to 1.
    std::vector<particle_sim> p = {particle(2, 10), particle(4, 20), particle(6, 30)};
    const std::string out = l.normalize(p);
    EXPECT_EQ(p[0].I, 0);
    EXPECT_EQ(p[1].I, 0.5f);
    EXPECT_EQ(p[2].e.r, 1);
    EXPECT_EQ(p[1].e.g, 0); // not a colour vector: green untouched
    EXPECT_NE(out.find(" For particles of type 0:\n From data: \n Color Range:     10 (min) , 30 "
                       "(max) \n Intensity Range: 2 (min) , 6 (max) \n Restricted to: \n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" Host normalization and clamping\n"), std::string::npos);
    // The colour range is written back for the scenes after this one.
    EXPECT_EQ(l.params.find<float>("color_min0"), 10);
    EXPECT_EQ(l.params.find<float>("color_max0"), 30);
    std::vector<particle_sim> later = {particle(1, 0), particle(3, 40)};
    l.normalize(later);
    EXPECT_EQ(later[0].e.r, 0); // clamped to the first scene's range
    EXPECT_EQ(later[1].e.r, 1);
}

TEST(ParticleNormalize, EmptyAndCollapsedRanges)
{
    {
        SCOPED_TRACE("no particle");
        Loader l{Entries{}};
        std::vector<particle_sim> none;
        const std::string out = l.normalize(none);
        // No value narrows the range, so the printed limits are inverted, with the minimum above
        // the maximum.
        EXPECT_NE(out.find(" Color Range:     1e+37 (min) , -1e+37 (max) "), std::string::npos)
            << out;
    }
    {
        SCOPED_TRACE("equal values");
        Loader l{Entries{}};
        std::vector<particle_sim> p = {particle(3, 7), particle(3, 7)};
        l.normalize(p);
        // Both limits are 3, and (3 - 3) / (3 - 3) has no value; such a range maps its value to 1
        // instead.
        EXPECT_EQ(p[0].I, 1);
        EXPECT_EQ(p[1].e.r, 1);
    }
    {
        SCOPED_TRACE("no positive intensity under a logarithm");
        Loader l(Entries{{"intensity_log0", "T"}});
        // Neither 0 nor -2 has a logarithm, so neither enters the range, and both intensities end
        // at 0.
        std::vector<particle_sim> p = {particle(0, 1), particle(-2, 2)};
        const std::string out = l.normalize(p);
        EXPECT_NE(out.find(" Intensity Range: 1e+37 (min) , -1e+37 (max) "), std::string::npos);
        EXPECT_EQ(p[0].I, 0);
        EXPECT_EQ(p[1].I, 0);
    }
}

TEST(ParticleNormalize, TransformsBeforeRanging)
{
    struct Case {
        std::string name;
        Entries keys;
        std::vector<particle_sim> in;
        std::vector<float> red, green;
    };
    // First case: the base-10 logarithms of 1 and 100 are 0 and 2, mapped to 0 and 1; 0 has none
    // and ends at 0. Second: asinh(sinh 2) = 2 is the top of the range 0 to 2. Third: red becomes
    // 1 and 3, and green shares that range, so green 100 gives (2 - 1) / (3 - 1) = 0.5.
    const std::vector<Case> cases = {
        {"colour logarithm", {{"color_log0", "T"}},
         {particle(1, 1), particle(1, 100), particle(1, 0)}, {0, 1, 0}, {0, 0, 0}},
        {"inverse hyperbolic sine", {{"color_asinh0", "T"}, {"color_min0", "0"}},
         {particle(1, 0), particle(1, float(std::sinh(2.0)))}, {0, 1}, {0, 0}},
        // Green without a logarithm takes the red rule: the marker, not
        // ranged, ends at the bottom.
        {"vector under a logarithm", {{"color_log0", "T"}, {"color_is_vector0", "T"}},
         {particle(1, 10, 0), particle(1, 1000, 100)}, {0, 1}, {0, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loader l(c.keys);
        std::vector<particle_sim> p = c.in;
        l.normalize(p);
        for (size_t i = 0; i < p.size(); ++i) {
            EXPECT_FLOAT_EQ(p[i].e.r, c.red[i]) << i;
            EXPECT_FLOAT_EQ(p[i].e.g, c.green[i]) << i;
        }
    }
}

TEST(ParticleNormalize, KeysAndTheViewerNarrowTheRanges)
{
    // Intensity is fixed at 0 to 10, so 5 gives 0.5 and 20 is clamped to 1. Colour takes its lower
    // end, 10, from the data and clamps 20 to 15.
    Loader keys({{"intensity_min0", "0"}, {"intensity_max0", "10"}, {"color_max0", "15"}});
    std::vector<particle_sim> p = {particle(5, 10), particle(20, 20)};
    keys.normalize(p);
    EXPECT_EQ(p[0].I, 0.5f);
    EXPECT_EQ(p[1].I, 1);
    EXPECT_EQ(p[1].e.r, 1);
    EXPECT_EQ(p[0].e.r, 0);

    SceneViewerLink link = viewerLink("img");
    link.colorRangeFromSet = link.colorRangeToSet = true;
    link.colorRangeFrom = 0;
    link.colorRangeTo = 40;
    // The viewer's lower end 0 beats the key's 5: 10 / 40 = 0.25, where 5 would give 5 / 35, about
    // 0.14.
    Loader viewer({{"color_min0", "5"}}, &link);
    std::vector<particle_sim> q = {particle(1, 10), particle(1, 20)};
    const std::string out = viewer.normalize(q);
    EXPECT_EQ(q[0].e.r, 0.25f);
    EXPECT_NE(out.find(" Restricted to: \n Color Range:     0 (min) , 40 (max) "),
              std::string::npos)
        << out;
    // A range that came from the viewer is not written back as a key, unlike one found in the
    // data.
    EXPECT_FALSE(viewer.params.param_present("color_max0"));
}

TEST(ParticleNormalize, TypeWithoutSettingsIsRefused)
{
    Loader l(Entries{{"ptypes", "1"}});
    std::vector<particle_sim> p = {particle(1, 1, 0, 0, 1)};
    expectFailure([&] { l.maker->particle_normalize(p, false); },
                  "particle type 1 is not below ptypes (1)", kUnit);
}

TEST(ParticleNormalize, DeviceFormWritesRangesAndLeavesValues)
{
    Loader l({{"intensity_log0", "T"}, {"color_log0", "T"}}, nullptr, Normalisation::Device);
    // The logarithms are 1 and 3 for intensity and 2 for colour 100, and these make the written
    // ranges. Colour 0 has none: it becomes the marker -38 and stays out of color_min0.
    std::vector<particle_sim> p = {particle(10, 100), particle(1000, 0)};
    l.normalize(p);
    EXPECT_EQ(p[0].I, 10); // left for the device
    EXPECT_EQ(p[1].e.r, -38);
    EXPECT_EQ(l.params.find<float>("intensity_min0"), 1);
    EXPECT_EQ(l.params.find<float>("intensity_max0"), 3);
    EXPECT_EQ(l.params.find<float>("color_min0"), 2);
    // The ranges are already logarithmic while the intensities are not, so the device needs to be
    // told to take logarithms.
    EXPECT_TRUE(l.params.find<bool>("cuda_doLogs"));
}

TEST(FetchFiles, DeviceFormSkipsTheRangingWhenEveryRangeIsGiven)
{
    quarno_test::ScratchDir dir;
    const Entries file = binaryParticles(dir.file("p.bin"), {{1, 2, 3, 4}});
    Loader given(merged(file, {{"intensity_min0", "0"},
                               {"intensity_max0", "1"},
                               {"color_min0", "0"},
                               {"color_max0", "8"}}),
                 nullptr, Normalisation::Device);
    std::vector<particle_sim> p;
    const std::string out = captureStreams([&] { given.maker->fetchFiles(p, 0); }).out;
    EXPECT_EQ(out.find("ranging values"), std::string::npos);
    ASSERT_EQ(p.size(), 1u);
    // Still the value from the file; normalised over 0 to 8 it would be 0.5.
    EXPECT_EQ(p[0].e.r, 4);

    Loader host(file);
    const std::string hostOut = captureStreams([&] { host.maker->fetchFiles(p, 0); }).out;
    EXPECT_NE(hostOut.find("\nreading data ...\n"), std::string::npos);
    EXPECT_NE(hostOut.find("\nhost: ranging values (1) ...\n"), std::string::npos);
    EXPECT_EQ(p[0].e.r, 1); // one value: a collapsed range
}

TEST(FetchFiles, ReaderChoiceAndRefusals)
{
    {
        SCOPED_TRACE("a code without reader keeps the caller's particles");
        Loader l(Entries{{"simtype", "7"}});
        std::vector<particle_sim> p = {particle(3, 1), particle(5, 2)};
        captureStreams([&] { l.maker->fetchFiles(p, 0); });
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[1].I, 1); // ranged all the same
    }
    {
        SCOPED_TRACE("the stand-alone program has no viewer table");
        // Without a link this code leaves the vector empty and raises no failure.
        Loader l(Entries{{"simtype", "10"}});
        std::vector<particle_sim> p;
        captureStreams([&] { l.maker->fetchFiles(p, 0); });
        EXPECT_TRUE(p.empty());
    }
    SceneViewerLink link = viewerLink("img");
    // The callback reports a failed read, which the row for simtype 10 expects to end in a
    // refusal.
    link.readTable = [](paramfile&, std::vector<particle_sim>&) { return false; };
    struct Case {
        std::string simtype, spacing, message;
    };
    // A spacing of 1 is the least accepted, so those rows get as far as the choice of reader; 0.5
    // is refused for itself.
    for (const Case& c : std::vector<Case>{
             {"3", "1", "Enzo reader not available in this version!"},
             {"5", "1", "mpi reader not available in non MPI compiled version!"},
             {"10", "1", "Invalid read data ..."},
             {"0", "0.5", "snapshot_spacing must be at least 1 (0.5)"}}) {
        SCOPED_TRACE("simtype " + c.simtype + " spacing " + c.spacing);
        Loader l({{"simtype", c.simtype}, {"snapshot_spacing", c.spacing}}, &link);
        std::vector<particle_sim> p;
        expectFailure([&] { l.maker->fetchFiles(p, 0); }, c.message, kUnit);
    }
    Loader missing{Entries{}};
    // Replaced after the maker was built, so the failure comes from fetchFiles looking up simtype,
    // not from the constructor.
    missing.params = paramfile(cameraKeys(), false);
    std::vector<particle_sim> p;
    expectFailure([&] { missing.maker->fetchFiles(p, 0); }, "Cannot find the key 'simtype'.",
                  "cxxsupport/paramfile");
}
