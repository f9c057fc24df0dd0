// Frames between two snapshots: pairing by id, straight and quadratic paths,
// the periodic unwrap, and which snapshots a sequence of frames reads.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KaleiroTestSupport.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "support/sort_utils.h"
#include "scene/scene_loop.h"
#include "scene/scenemaker.h"

using namespace quarno;
using namespace scene_test;
using kaleiro_test::captureStreams;

namespace {

struct Pair {
    // Closes what a failing step left open on the timer stack.
    const JobTimer timer;
    paramfile params;
    std::unique_ptr<sceneMaker> maker;

    Pair(const Entries& entries, int mode)
        : params(merged(merged({{"simtype", "7"}, {"outfile", "img"}}, cameraKeys()), entries),
                 false)
    {
        captureStreams(
            [&] { maker.reset(new sceneMaker(params, Normalisation::Host)); });
        maker->interpolation_mode = mode;
    }

    static void fill(const std::vector<Body>& bodies, std::vector<particle_sim>& p,
                     std::vector<uint32>& id, std::vector<uint32>& idx, int type)
    {
        for (const Body& b : bodies) {
            p.push_back(particle_sim(COLOUR(b.c, b.c, b.c), b.x, b.x, b.x, b.c, b.c, type, true));
            id.push_back(b.id);
        }
        buildIndex(id.begin(), id.end(), idx);
    }

    void set(const std::vector<Body>& first, const std::vector<Body>& second)
    {
        fill(first, maker->p1, maker->id1, maker->idx1, 1);
        fill(second, maker->p2, maker->id2, maker->idx2, 2);
        maker->vel1.assign(first.size(), vec3f(0, 0, 0));
        maker->vel2.assign(second.size(), vec3f(0, 0, 0));
        maker->time1 = 0.5;
        maker->time2 = 1.0;
    }

    std::vector<particle_sim> at(double frac, std::string* out = nullptr)
    {
        std::vector<particle_sim> p(3); // replaced whole
        const std::string text = captureStreams([&] { maker->particle_interpolate(p, frac); }).out;
        if (out)
            *out = text;
        return p;
    }
};

} // namespace

TEST(ParticleInterpolate, PairsByIdentifier)
{
    Pair pair({}, 1);
    // 7 twice in the first snapshot: one partner; 3 and 9 have none.
    pair.set({{7, 1}, {3, 2}, {7, 3}, {5, 4}}, {{9, 0}, {5, 14}, {7, 11}});
    std::string out;
    std::vector<particle_sim> p = pair.at(0.5, &out);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].x, 9); // id 5: (4 + 14) / 2
    EXPECT_TRUE(p[1].x == 6 || p[1].x == 7); // id 7 from either of its two
    EXPECT_EQ(p[0].type, 1);                 // from the first snapshot
    EXPECT_EQ(out, "particle_interpolate() : Time 1,2 = 0.5,1\n"
                   "particle_interpolate() : p1.size(), p2.size(), p.size() : 4, 3, 2\n");
    EXPECT_EQ(pair.params.find<double>("time"), 0.75);

    Pair empty({}, 1);
    empty.set({{1, 0}}, {{2, 0}});
    EXPECT_TRUE(empty.at(0.25, &out).empty());
    EXPECT_NE(out.find("p.size() : 1, 1, 0\n"), std::string::npos);
    EXPECT_EQ(empty.params.find<double>("time"), 0.625);
}

TEST(ParticleInterpolate, StraightPathAndPeriodicUnwrap)
{
    struct Case {
        std::string name;
        Entries keys;
        double box, frac;
        float x1, x2, x;
    };
    const std::vector<Case> cases = {
        {"unwrapped across the box", {}, 1, 0.5, 0.125f, 0.875f, 0.0f},
        {"exactly half a box apart", {}, 1, 0.5, 0.25f, 0.75f, 0.5f},
        {"periodic off", {{"periodic", "F"}}, 1, 0.5, 0.125f, 0.875f, 0.5f},
        {"no box", {}, 0, 0.5, 0.125f, 0.875f, 0.5f},
        {"start", {}, 1, 0.0, 0.125f, 0.875f, 0.125f},
        {"end may leave the box", {}, 1, 1.0, 0.125f, 0.875f, -0.125f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair pair(c.keys, 1);
        pair.maker->boxsize = c.box;
        pair.set({{1, c.x1, 0.25f}}, {{1, c.x2, 0.75f}});
        std::vector<particle_sim> p = pair.at(c.frac);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_FLOAT_EQ(p[0].x, c.x);
        EXPECT_FLOAT_EQ(p[0].I, float(0.25 + 0.5 * c.frac));
        EXPECT_FLOAT_EQ(p[0].e.g, float(0.25 + 0.5 * c.frac));
    }
}

TEST(ParticleInterpolate, QuadraticPathWithoutVelocityIsNotStraight)
{
    Pair pair({}, 2);
    pair.set({{1, 2}}, {{1, 10}});
    std::vector<particle_sim> p = pair.at(0.5);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_FLOAT_EQ(p[0].x, 2 + 8 * 0.25f);
    EXPECT_FLOAT_EQ(p[0].r, 0.5f);

    // A velocity carries the first snapshot forward.
    Pair moving({}, 2);
    moving.set({{1, 2}}, {{1, 10}});
    moving.maker->vel1[0] = vec3f(1, 0, 0);
    const double h = 0.7, l = 3.085678e21, v = 100000.0;
    const auto age = [&](double a) {
        const double c = 0.7 / 0.3 * a * a * a;
        return std::log(std::sqrt(c) + std::sqrt(c + 1)) / 1.5 / std::sqrt(0.7) / h / 1e7 *
               3.085678e24;
    };
    const double w1 = v / l / std::sqrt(0.5) * (age(1.0) - age(0.5)) * h;
    p = moving.at(0.5);
    EXPECT_NEAR(p[0].x, 2 + w1 * 0.5 + (8 - w1) * 0.25, 1e-5);
}

TEST(ParticleInterpolate, MismatchedSnapshotListsAreRefused)
{
    Pair pair({}, 2);
    pair.set({{1, 2}}, {{1, 10}});
    pair.maker->vel2.clear();
    std::vector<particle_sim> p;
    kaleiro_test::expectFailure(
        [&] { pair.maker->particle_interpolate(p, 0.5); },
        "snapshot 2 holds 1 particles but 1 ids, 1 index entries and 0 velocities",
        "kaleiro/scenemaker");
}


TEST(FetchFiles, ConsecutiveFramesReadEachSnapshotOnce)
{
    quarno_test::ScratchDir dir;
    for (int s = 5; s <= 7; ++s)
        writeSnapshot(dir.file("snap_00" + std::to_string(s)), 0.1 * s,
                      {{1, float(10 * s)}, {2, float(100 * s)}});
    Pair pair({{"simtype", "2"}, {"infile", dir.file("snap_")}, {"AnalyzeSimulationOnly", "F"}},
              1);
    struct Frame {
        double fidx;
        std::vector<std::string> printed, absent;
        float x; // particle 1 before the ranging
    };
    const std::vector<Frame> frames = {
        {5.0, {"Loaded file1: -1 , file2: -1 , interpol fraction: 0 (needed files : 5 , 6)\n",
               " reading new1 5\n", " reading new2 6\n", "Interpolating between 2 and 2"},
         {"old2"}, 50},
        {5.5, {"Loaded file1: 5 , file2: 6 , interpol fraction: 0.5"}, {"reading new"}, 55},
        {6.0, {" old2 = new1!\n", " reading new2 7\n"}, {"reading new1"}, 60},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE("frame " + std::to_string(f.fidx));
        std::vector<particle_sim> p;
        const std::string out = captureStreams([&] { pair.maker->fetchFiles(p, f.fidx); }).out;
        for (const std::string& text : f.printed)
            EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
        for (const std::string& text : f.absent)
            EXPECT_EQ(out.find(text), std::string::npos) << text << "\n" << out;
        ASSERT_EQ(p.size(), 2u);
        EXPECT_FLOAT_EQ(p[0].x, f.x);
    }
    EXPECT_EQ(pair.maker->file1, 6);
    EXPECT_EQ(pair.maker->file2, 7);
    EXPECT_DOUBLE_EQ(pair.params.find<double>("time"), 0.6);

    // Spacing 2: frame 7.25 lies between snapshots 6 and 8.
    Pair spaced({{"simtype", "2"},
                 {"infile", dir.file("snap_")},
                 {"AnalyzeSimulationOnly", "F"},
                 {"snapshot_spacing", "2"}},
                1);
    std::string out;
    std::vector<particle_sim> p;
    try {
        out = captureStreams([&] { spaced.maker->fetchFiles(p, 7.25); }).out;
    } catch (const VelmarError&) {
        // snap_008 does not exist; the numbers were printed before.
    }
    (void)out;
    EXPECT_EQ(spaced.maker->file1, 6);
    EXPECT_EQ(spaced.maker->file2, -1);
}

TEST(FetchFiles, OneSnapshotSetsTheTimeKey)
{
    quarno_test::ScratchDir dir;
    writeSnapshot(dir.file("snap_003"), 0.25, {{1, 4}});
    Pair pair({{"simtype", "2"}, {"infile", dir.file("snap_")}, {"AnalyzeSimulationOnly", "F"}},
              0);
    std::vector<particle_sim> p;
    captureStreams([&] { pair.maker->fetchFiles(p, 3.75); });
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].x, 4);
    EXPECT_EQ(pair.params.find<double>("time"), 0.25);
    EXPECT_EQ(pair.maker->boxsize, 1000);
}
