// The scene list: scene files (header or none, start and increment, reuse of
// a particle load), stereo pairs, the automatic camera, the periodic wrap and
// the parameter log.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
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

const char kUnit[] = "kaleiro/scenemaker";

// A scene maker of the viewer over a parameter set of entries; simtype 7
// reads nothing, so the scenes carry no particles unless a test names a
// reader.
struct Maker {
    // Closes what a failing step left open on the timer stack.
    const JobTimer timer;
    paramfile params;
    std::unique_ptr<sceneMaker> maker;
    std::string out;

    Maker(const Entries& entries, const std::string& base)
        : params(merged(merged({{"simtype", "7"}}, cameraKeys()), entries), false)
    {
        out = captureStreams([&] { maker.reset(new sceneMaker(params, viewerLink(base))); }).out;
    }
};

std::vector<std::string> namesOf(const sceneMaker& m)
{
    std::vector<std::string> names;
    for (const auto& s : m.scenes())
        names.push_back(s.image_name);
    return names;
}

std::string lines(int count, const std::string& line)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

} // namespace

TEST(SceneMaker, WithoutSceneFileOneSceneNamedAfterTheBase)
{
    Maker m({}, "out/img");
    EXPECT_EQ(namesOf(*m.maker), std::vector<std::string>{"out/img0000"});
    quarno_test::ScratchDir dir;
    Maker inDir({}, dir.file("img"));
    Scene first = nextScene(*inDir.maker);
    EXPECT_TRUE(first.given);
    EXPECT_EQ(first.name, dir.file("img0000"));
    EXPECT_EQ(first.campos.y, -10);
    EXPECT_EQ(first.sky.z, 1); // default sky
    EXPECT_FALSE(nextScene(*inDir.maker).given);
    EXPECT_FALSE(nextScene(*inDir.maker).given);
}

TEST(SceneMaker, SceneFileLinesWithTheSameIndexShareOneLoad)
{
    quarno_test::ScratchDir dir;
    // The two data files differ; only fidx decides whether the second scene
    // loads its own.
    const Entries a = binaryParticles(dir.file("a.bin"), {{1, 2, 3, 0.5f}});
    binaryParticles(dir.file("b.bin"), {{7, 8, 9, 0.5f}, {4, 5, 6, 0.25f}});
    quarno_test::writeFile(dir.file("scenes.txt"), "infile camera_x fidx\n" + dir.file("a.bin") +
                                                       " 0 5\n" + dir.file("b.bin") + " 10 5\n" +
                                                       dir.file("b.bin") + " 20 6\n");
    Maker m(merged(a, {{"scene_file", dir.file("scenes.txt")}}), dir.file("img"));
    EXPECT_NE(m.out.find("\nThe following parameters are dynamically modified by the scene "
                         "file: \ninfile camera_x fidx \n"),
              std::string::npos)
        << m.out;
    const auto& scenes = m.maker->scenes();
    ASSERT_EQ(namesOf(*m.maker),
              (std::vector<std::string>{dir.file("img0000"), dir.file("img0001"),
                                        dir.file("img0002")}));
    EXPECT_TRUE(scenes[0].store_particles);
    EXPECT_FALSE(scenes[0].use_stored_particles);
    EXPECT_TRUE(scenes[1].use_stored_particles);
    EXPECT_FALSE(scenes[2].use_stored_particles);

    Scene s0 = nextScene(*m.maker), s1 = nextScene(*m.maker), s2 = nextScene(*m.maker);
    ASSERT_EQ(s0.particles.size(), 1u);
    ASSERT_EQ(s1.particles.size(), 1u);
    EXPECT_EQ(s1.particles[0].x, 1);
    EXPECT_EQ(s1.campos.x, 10);
    EXPECT_EQ(s1.out.find("reading data"), std::string::npos); // nothing read
    EXPECT_EQ(s2.particles.size(), 2u);
    // A key a scene set stays set for the scenes after it.
    EXPECT_EQ(m.params.find<std::string>("infile"), dir.file("b.bin"));
}

TEST(SceneMaker, FirstLineOfTenNumbersIsData)
{
    quarno_test::ScratchDir dir;
    struct Case {
        std::string name, text;
        std::vector<std::string> keysPrinted;
        size_t scenes;
    };
    const std::vector<Case> cases = {
        {"ten numbers", "1 2 3 4 5 6 7 8 9 10\n", {}, 1},
        {"nine numbers are a header", "1 2 3 4 5 6 7 8 9\n1 2 3 4 5 6 7 8 9\n",
         {"1 2 3 4 5 6 7 8 9 \n"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quarno_test::writeFile(dir.file("s.txt"), c.text);
        Maker m({{"scene_file", dir.file("s.txt")}}, "img");
        EXPECT_EQ(m.maker->scenes().size(), c.scenes);
        for (const std::string& k : c.keysPrinted)
            EXPECT_NE(m.out.find(k), std::string::npos) << m.out;
    }

    quarno_test::writeFile(dir.file("s.txt"), "1 2 3 4 5 6 7 8 9 10\n");
    Maker m({{"scene_file", dir.file("s.txt")}}, "img");
    Scene s = nextScene(*m.maker);
    EXPECT_EQ(s.name, "img0000");
    EXPECT_EQ(s.campos.x, 1);
    EXPECT_EQ(s.campos.z, 3);
    EXPECT_EQ(s.lookat.y, 5);
    EXPECT_EQ(s.sky.x, 7);
    EXPECT_EQ(s.sky.z, 9);
    EXPECT_EQ(m.params.find<double>("fidx"), 10);

    for (const std::string& text : {std::string("1 2 3 4 5 6 7 8 9 10 11\n"),
                                    std::string("camera_x fidx\n1 2\n\n3 4\n")}) {
        SCOPED_TRACE(text);
        quarno_test::writeFile(dir.file("s.txt"), text);
        paramfile params(merged(cameraKeys(), {{"scene_file", dir.file("s.txt")}}), false);
        expectFailure([&] { sceneMaker maker(params, viewerLink("img")); },
                      "ERROR in scene file detected, please check!  Quitting.", kUnit);
    }
}

TEST(SceneMaker, StartAndIncrementChooseLinesAndNumbers)
{
    quarno_test::ScratchDir dir;
    const std::string five = "camera_x\n" + lines(5, "1");
    quarno_test::writeFile(dir.file("five.txt"), five);
    struct Case {
        std::string start, incr;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"1", "2", {"img0001", "img0003"}},
        {"4", "3", {"img0004"}},
        {"-2", "1", {"img-002", "img-001", "img0000", "img0001", "img0002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + c.start + " increment " + c.incr);
        Maker m({{"scene_file", dir.file("five.txt")},
                 {"scene_start", c.start},
                 {"scene_incr", c.incr}},
                "img");
        EXPECT_EQ(namesOf(*m.maker), c.names);
    }

    // A scene file that yields no scene, or a step that would give every
    // scene one name, is refused before anything is rendered.
    quarno_test::writeFile(dir.file("empty.txt"), "");
    quarno_test::writeFile(dir.file("header.txt"), "camera_x fidx\n");
    ASSERT_EQ(mkdir(dir.file("scenes.d").c_str(), 0755), 0);
    struct Refusal {
        std::string file, start, incr, message;
    };
    const std::vector<Refusal> refusals = {
        {"empty.txt", "0", "1", "scene file '" + dir.file("empty.txt") + "' holds no scene"},
        {"header.txt", "0", "1", "scene file '" + dir.file("header.txt") + "' holds no scene"},
        {"five.txt", "5", "1",
         "scene_start (5) lies beyond the last scene of scene file '" + dir.file("five.txt") +
             "'"},
        {"five.txt", "3", "0", "scene_incr must be at least 1 (0)"},
        {"five.txt", "0", "-1", "scene_incr must be at least 1 (-1)"},
        {"scenes.d", "0", "1",
         "could not open scene file '" + dir.file("scenes.d") + "': it is a directory"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        paramfile params(merged(cameraKeys(), {{"scene_file", dir.file(r.file)},
                                               {"scene_start", r.start},
                                               {"scene_incr", r.incr}}),
                         false);
        expectFailure([&] { sceneMaker maker(params, viewerLink("img")); }, r.message, kUnit);
    }

    // Scene 10000 does not fit four digits.
    quarno_test::writeFile(dir.file("many.txt"), "camera_x\n" + lines(10001, "1"));
    paramfile params(
        merged(cameraKeys(), {{"scene_file", dir.file("many.txt")}, {"scene_start", "9999"}}),
        false);
    expectFailure([&] { sceneMaker maker(params, viewerLink("img")); }, "number too large",
                  "cxxsupport/string_utils");
}

TEST(SceneMaker, ReuseNeedsTheSameIndexWithinAFewParts)
{
    quarno_test::ScratchDir dir;
    struct Case {
        std::string a, b;
        bool reuse;
    };
    for (const Case& c : std::vector<Case>{{"3", "3.00002", true},
                                           {"0", "1e-9", false},
                                           {"0", "0", true},
                                           {"3", "3.0001", false}}) {
        SCOPED_TRACE(c.a + " then " + c.b);
        quarno_test::writeFile(dir.file("s.txt"), "fidx\n" + c.a + "\n" + c.b + "\n");
        Maker m({{"scene_file", dir.file("s.txt")}}, "img");
        ASSERT_EQ(m.maker->scenes().size(), 2u);
        EXPECT_EQ(m.maker->scenes()[0].store_particles, c.reuse);
        EXPECT_EQ(m.maker->scenes()[1].use_stored_particles, c.reuse);
    }
    // Without an fidx column every scene has the set's index and reuses.
    quarno_test::writeFile(dir.file("s.txt"), "camera_x\n1\n2\n3\n");
    Maker m({{"scene_file", dir.file("s.txt")}}, "img");
    EXPECT_TRUE(m.maker->scenes()[2].use_stored_particles);
}

TEST(SceneMaker, MissingSceneFileIsRefused)
{
    paramfile params(merged(cameraKeys(), {{"scene_file", "/nonexistent/scenes.txt"}}), false);
    expectFailure([&] { sceneMaker maker(params, viewerLink("img")); },
                  "could not open scene file '/nonexistent/scenes.txt'", kUnit);
}

TEST(SceneMaker, AnalysisRunHasOneSceneWhateverElseIsAsked)
{
    Maker m({{"AnalyzeSimulationOnly", "T"},
             {"scene_file", "/nonexistent/scenes.txt"},
             {"EyeSeparation", "2"},
             {"interpolation_mode", "1"}},
            "img");
    EXPECT_EQ(namesOf(*m.maker), std::vector<std::string>{"img0000"});
    EXPECT_EQ(m.maker->interpolation_mode, 0);
}

TEST(SceneMaker, StereoPairsOffsetTheCameraSideways)
{
    Maker m({{"camera_x", "0"},
             {"camera_y", "0"},
             {"lookat_x", "10"},
             {"lookat_y", "0"},
             {"sky_z", "1"},
             {"EyeSeparation", "1"}},
            "out/img");
    ASSERT_EQ(namesOf(*m.maker),
              (std::vector<std::string>{"out/left_img0000", "out/right_img0000"}));
    EXPECT_TRUE(m.maker->scenes()[0].store_particles);
    EXPECT_TRUE(m.maker->scenes()[1].use_stored_particles);
    Scene left = nextScene(*m.maker), right = nextScene(*m.maker);
    const double offset = 10 * 0.017453292519943295 / 2;
    EXPECT_NEAR(left.campos.y, -offset, 1e-12);
    EXPECT_NEAR(right.campos.y, offset, 1e-12);
    EXPECT_NEAR(std::abs(right.campos.y), 0.0872665, 1e-7);
    EXPECT_EQ(left.campos.x, 0);
    EXPECT_EQ(right.campos.z, 0);
}

TEST(SceneMaker, OneLineWithSeparationMakesEverySceneAPair)
{
    quarno_test::ScratchDir dir;
    quarno_test::writeFile(dir.file("s.txt"), "fidx EyeSeparation\n1 0\n2 2\n");
    Maker m({{"scene_file", dir.file("s.txt")},
             {"camera_x", "0"},
             {"camera_y", "0"},
             {"lookat_x", "10"},
             {"lookat_y", "0"}},
            "img");
    ASSERT_EQ(namesOf(*m.maker), (std::vector<std::string>{"left_img0000", "right_img0000",
                                                           "left_img0001", "right_img0001"}));
    std::vector<Scene> s;
    for (int i = 0; i < 4; ++i)
        s.push_back(nextScene(*m.maker));
    // The pair without separation has two equal cameras.
    EXPECT_EQ(s[0].campos.y, s[1].campos.y);
    EXPECT_NEAR(s[3].campos.y - s[2].campos.y, 2 * 10 * 0.017453292519943295, 1e-12);
}

TEST(SceneMaker, StereoWithTheSkyAlongTheViewIsRefused)
{
    paramfile params(merged(cameraKeys(), {{"sky_x", "0"},
                                           {"sky_y", "1"},
                                           {"sky_z", "0"},
                                           {"EyeSeparation", "1"}}),
                     false);
    expectFailure([&] { sceneMaker maker(params, viewerLink("img")); },
                  "no stereo offset for 'img0000': the sky vector is parallel to the view "
                  "direction",
                  kUnit);
}

TEST(SceneMaker, AutomaticCameraFromTruncatedBounds)
{
    std::vector<particle_sim> p(2);
    p[0] = particle_sim(COLOUR(0, 0, 0), -3.7f, 1.5f, -2.2f, 1, 1, 0, true);
    p[1] = particle_sim(COLOUR(0, 0, 0), 8.9f, 4.9f, 6.1f, 1, 1, 0, true);
    vec3 campos(0, 0, 0), lookat(0, 0, 0), sky(1, 0, 0);
    sceneMaker::autoCamera(p, 45.0f, campos, lookat, sky);
    // Bounds x -3..8, y 1..4, z -2..6.
    EXPECT_EQ(lookat.x, 2);
    EXPECT_EQ(lookat.y, 2);
    EXPECT_EQ(lookat.z, 2);
    const double t = std::tan(double(22.5f) * 0.0174532925);
    EXPECT_EQ(campos.y, double(float(5 / t + 4)));
    EXPECT_EQ(campos.x, 2);
    EXPECT_EQ(sky.z, 1);
    EXPECT_EQ(sky.x, 0);

    // A view angle beyond 180 degrees: the camera stays at the box's top.
    sceneMaker::autoCamera(p, 200.0f, campos, lookat, sky);
    EXPECT_EQ(campos.y, 4);

    // No particle, no bounds: the camera stays as given.
    vec3 keep(1, 2, 3);
    sceneMaker::autoCamera({}, 45.0f, keep, lookat, sky);
    EXPECT_EQ(keep.y, 2);
}

TEST(SceneMaker, AutomaticCameraReplacesTheGivenOne)
{
    quarno_test::ScratchDir dir;
    Maker m(merged(binaryParticles(dir.file("p.bin"), {{-3.7f, 1, 0, 1}, {8.9f, 4, 0, 1}}),
                   {{"autocalc_cam", "T"}}),
            dir.file("img"));
    Scene s = nextScene(*m.maker);
    EXPECT_EQ(s.lookat.x, 2);
    EXPECT_GT(s.campos.y, 4);
    EXPECT_EQ(m.maker->saveLog(), dir.file("img0000.log"));
    // The log shows the parameter set, not the automatic camera.
    EXPECT_NE(quarno_test::readFile(dir.file("img0000.log")).find("camera_y=-10\n"),
              std::string::npos);
}

TEST(SceneMaker, PeriodicWrapAroundTheLookAtPoint)
{
    struct Case {
        double box;
        float x, wrapped;
    };
    for (const Case& c : std::vector<Case>{{100, 70, -30}, {100, -51, 49}, {100, 50, 50},
                                           {0, 70, 70}}) {
        SCOPED_TRACE(std::to_string(c.x) + " in box " + std::to_string(c.box));
        std::vector<particle_sim> p(1, particle_sim(COLOUR(0, 0, 0), c.x, c.x, c.x, 1, 1, 0, 1));
        sceneMaker::periodicWrap(p, c.box, vec3(0, 0, 0));
        EXPECT_EQ(p[0].x, c.wrapped);
        EXPECT_EQ(p[0].z, c.wrapped);
    }
    // The scene reports the box it wraps by, 0 when no reader set one.
    quarno_test::ScratchDir dir;
    Maker inDir({}, dir.file("img"));
    EXPECT_NE(nextScene(*inDir.maker).out.find(" doing parallel box wrap 0\n"),
              std::string::npos);
}

TEST(SceneMaker, ParameterLogListsEveryKeyInOrder)
{
    quarno_test::ScratchDir dir;
    Maker m({{"zeta", "last"}, {"alpha", "first"}}, dir.file("img"));
    nextScene(*m.maker);
    // Keys read after the scene was handed out do not reach its log.
    m.params.find<int>("xres", 800);
    EXPECT_EQ(m.maker->saveLog(), dir.file("img0000.log"));
    EXPECT_EQ(m.maker->saveLog(), "");
    const std::string log = quarno_test::readFile(dir.file("img0000.log"));
    // Byte order: capitals first; defaults as the lookups stored them.
    EXPECT_EQ(log.rfind("AnalyzeSimulationOnly=F\nEyeSeparation=0\nalpha=first\n", 0), 0u)
        << log;
    EXPECT_NE(log.find("\nperiodic=T\n"), std::string::npos);
    EXPECT_NE(log.find("\nsnapshot_spacing=1\nzeta=last\n"), std::string::npos);

    // A log that cannot be written does not stop the scene.
    Maker nowhere({}, dir.file("missing/img"));
    EXPECT_TRUE(nextScene(*nowhere.maker).given);
    EXPECT_EQ(nowhere.maker->saveLog(), "");
}
