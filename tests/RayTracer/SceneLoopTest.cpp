// The scene loop: image types as an independent reader decodes them, the
// intensity transform, scenes without particles or without output, the
// stop file and the timing reports.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ImageDecoders.h"
#include "KaleiroTestSupport.h"
#include "RunProgram.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"
#include "support/walltimer.h"
#include "scene/scene_loop.h"
#include "scene/scenemaker.h"

using namespace quarno;
using namespace scene_test;
using kaleiro_test::captureStreams;
using kaleiro_test::decodePpm;
using kaleiro_test::decodeTga;
using kaleiro_test::Rgb;

namespace {

// A job of `scenes` scenes over one particle, 4 x 3 pixels, each rendered by
// paint.
struct Job {
    quarno_test::ScratchDir dir;
    paramfile params;
    std::vector<COLOURMAP> maps;
    std::vector<std::string> written;
    int rendered = 0;

    explicit Job(const Entries& entries, int scenes = 1)
    {
        std::string sceneFile = "camera_x\n";
        for (int i = 0; i < scenes; ++i)
            sceneFile += "0\n";
        quarno_test::writeFile(dir.file("scenes.txt"), sceneFile);
        params = paramfile(
            merged(merged(merged(binaryParticles(dir.file("p.bin"), {{0, 0, 0, 1}}), cameraKeys()),
                          {{"xres", "4"}, {"yres", "3"}, {"scene_file", dir.file("scenes.txt")}}),
                   entries),
            false);
    }

    // Runs the loop as one job.
    void runRaw(const std::function<void(arr2<COLOUR>&)>& paint, const StopFile& stop = StopFile())
    {
        const JobTimer job;
        sceneMaker maker(params, viewerLink(dir.file("img")));
        const SceneRenderer render = [&](std::vector<particle_sim>&, arr2<COLOUR>& pic,
                                         const vec3&, const vec3&, const vec3&,
                                         float32) {
            ++rendered;
            paint(pic);
        };
        runSceneLoop(params, maker, maps, render, stop, written);
    }

    // The same; returns what it printed.
    std::string run(const std::function<void(arr2<COLOUR>&)>& paint)
    {
        return captureStreams([&] { runRaw(paint); }).out;
    }
};

// Pixel (x, y) of the pattern: channels x/4, y/4 and one half.
void pattern(arr2<COLOUR>& pic)
{
    for (tsize x = 0; x < pic.size1(); ++x)
        for (tsize y = 0; y < pic.size2(); ++y)
            pic[x][y] = COLOUR(x / 4.0f, y / 4.0f, 0.5f);
}

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(SceneLoop, PictureTypesAsAnIndependentReaderSeesThem)
{
    struct Case {
        std::string pictype, file;
        int tgaType; // 0: a PPM
    };
    for (const Case& c : std::vector<Case>{{"0", "img0000.tga", 2},
                                           {"2", "img0000.ppm", 0},
                                           {"3", "img0000.tga", 10}}) {
        SCOPED_TRACE("pictype " + c.pictype);
        Job job({{"pictype", c.pictype}, {"a_eq_e", "F"}});
        const std::string out = job.run(pattern);
        EXPECT_NE(out.find("\nsaving file ...\n"), std::string::npos);
        ASSERT_EQ(job.written, std::vector<std::string>{job.dir.file(c.file)});
        const std::string bytes = quarno_test::readFile(job.dir.file(c.file));
        const kaleiro_test::DecodedImage image = c.tgaType ? decodeTga(bytes) : decodePpm(bytes);
        if (c.tgaType) {
            EXPECT_EQ(image.type, c.tgaType);
        }
        ASSERT_EQ(image.width, 4);
        ASSERT_EQ(image.height, 3);
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 3; ++y)
                EXPECT_TRUE(image.at(x, y) == (Rgb{(unsigned char)(64 * x),
                                                   (unsigned char)(64 * y), 128}))
                    << x << "," << y;
    }
}

TEST(SceneLoop, RefusedPictureTypesWriteNoImage)
{
    struct Case {
        std::string pictype, message;
    };
    for (const Case& c : std::vector<Case>{{"1", "ASCII PPM no longer supported"},
                                           {"4", "No valid image file type given ..."},
                                           {"-1", "No valid image file type given ..."}}) {
        SCOPED_TRACE("pictype " + c.pictype);
        Job job({{"pictype", c.pictype}});
        kaleiro_test::expectFailure([&] { job.runRaw(pattern); }, c.message, "kaleiro/kaleiro");
        EXPECT_TRUE(job.written.empty());
        EXPECT_EQ(job.dir.entries(), (std::vector<std::string>{"p.bin", "scenes.txt"}));
    }
}

TEST(SceneLoop, AbsorptionEqualsEmissionTurnsDepthIntoIntensity)
{
    Job job(Entries{});
    job.run([](arr2<COLOUR>& pic) {
        pic.fill(COLOUR(0, -20, -std::log(2.0f)));
        pic[1][2] = COLOUR(-100, 0, 0);
    });
    const kaleiro_test::DecodedImage image =
        decodeTga(quarno_test::readFile(job.dir.file("img0000.tga")));
    const Rgb a = image.at(0, 0), b = image.at(1, 2);
    EXPECT_EQ(a.r, 0);
    EXPECT_EQ(a.g, 255);
    EXPECT_NEAR(a.b, 128, 1); // the table's exponential, 1 - 1/2
    EXPECT_EQ(b.r, 255);
    EXPECT_EQ(b.g, 0);
}

TEST(SceneLoop, SceneWithoutParticlesIsBlackAndAnalysisWritesNothing)
{
    Job empty(Entries{{"simtype", "7"}});
    empty.run(pattern);
    EXPECT_EQ(empty.rendered, 0);
    const kaleiro_test::DecodedImage image =
        decodeTga(quarno_test::readFile(empty.dir.file("img0000.tga")));
    EXPECT_EQ(image.pixels, std::vector<Rgb>(12, Rgb{0, 0, 0}));

    Job analysis({{"AnalyzeSimulationOnly", "T"}, {"colorbar", "F"}});
    const std::string out = analysis.run(pattern);
    EXPECT_EQ(analysis.rendered, 1);
    EXPECT_TRUE(analysis.written.empty());
    EXPECT_EQ(out.find("saving file"), std::string::npos);
    EXPECT_NE(out.find("Total wall clock time for 'Kaleiro': "), std::string::npos);
    EXPECT_FALSE(quarno_test::fileExists(analysis.dir.file("img0000.tga")));
}

TEST(SceneLoop, StopFileCountsOnlyWhenWrittenDuringTheJob)
{
    // The stop file lives in the working directory: each case runs in a
    // child process of its own that works in the job's directory.
    struct Case {
        std::string name;
        bool oldFileBefore, writeDuringFirstScene;
        int scenesRendered;
    };
    for (const Case& c : std::vector<Case>{{"none", false, false, 3},
                                           {"left over from before", true, false, 3},
                                           {"written during the first scene", false, true, 1}}) {
        SCOPED_TRACE(c.name);
        Job job(Entries{}, 3);
        const std::string stop = job.dir.file("stop");
        if (c.oldFileBefore) {
            quarno_test::writeFile(stop, "");
            struct timeval past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
            ASSERT_EQ(utimes(stop.c_str(), past), 0);
        }
        const int status = quarno_test::runInChild([&] {
            if (chdir(job.dir.path().c_str()) != 0)
                return 100;
            const std::string out = job.run([&](arr2<COLOUR>&) {
                if (c.writeDuringFirstScene && job.rendered == 1)
                    quarno_test::writeFile("stop", "");
            });
            // Tens: the run said that the stop file ended it.
            const bool said = out.find("\nThe file \"stop\" ends the run.\n") != std::string::npos;
            return job.rendered + (said ? 10 : 0);
        });
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.scenesRendered + (c.writeDuringFirstScene ? 10 : 0));
        // Never deleted.
        EXPECT_EQ(quarno_test::fileExists(stop), c.oldFileBefore || c.writeDuringFirstScene);
    }
}

TEST(SceneLoop, OneReportPerSceneAtTheSameDepthForEveryJob)
{
    // The timer stack belongs to the thread: a fresh one holds only these
    // jobs' sections.
    std::thread([] {
        Job job(Entries{}, 2);
        const std::string first = job.run(pattern);
        EXPECT_EQ(occurrences(first, "\nTotal wall clock time for 'Kaleiro': "), 2u);
        EXPECT_NE(first.find("\n+- Post-processing"), std::string::npos) << first;
        EXPECT_NE(first.find("\n+- Output"), std::string::npos);

        // A job that fails halfway leaves no section open: the next job's
        // sections are still children of its root, not of the job before.
        Job failing(Entries{{"pictype", "4"}});
        EXPECT_THROW(failing.run(pattern), VelmarError);
        const std::string again = job.run(pattern);
        EXPECT_NE(again.find("\n+- Output"), std::string::npos) << again;
        EXPECT_EQ(again.find("+- Kaleiro"), std::string::npos) << again;

        // A scene file without scenes is refused before any report.
        Job none(Entries{}, 0);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_THROW(none.runRaw(pattern), VelmarError);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout().find("Total wall clock time"),
                  std::string::npos);
    }).join();
}
