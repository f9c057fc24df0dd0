// The stand-alone program, run as a user runs it: one parameter file, host
// rendering (no device), one image per scene; usage and refusals.

#include <gtest/gtest.h>

#include <sys/time.h>

#include <string>
#include <vector>

#include "ImageDecoders.h"
#include "RunProgram.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

using namespace scene_test;
using quarno_test::readFile;
using quarno_test::runProgram;
using quarno_test::writeFile;

namespace {

const std::string kProgram = KALEIRO_PROGRAM;

// A parameter file of the entries plus a palette, a camera looking along y
// at the origin and a small image.
std::string parameterFile(const quarno_test::ScratchDir& dir, const Entries& entries)
{
    writeFile(dir.file("blue-red.pal"), "JASC-PAL 0100\n2\n0 0 255\n255 0 0\n");
    const Entries all = merged({{"palette0", dir.file("blue-red.pal")},
                                {"outfile", dir.file("img")},
                                {"camera_x", "0"},
                                {"camera_y", "-10"},
                                {"camera_z", "0"},
                                {"lookat_x", "0"},
                                {"lookat_y", "0"},
                                {"lookat_z", "0"},
                                {"xres", "64"},
                                {"yres", "48"},
                                {"brightness0", "5"}},
                               entries);
    std::string text;
    for (const auto& e : all)
        text += e.first + " = " + e.second + "\n";
    writeFile(dir.file("k par"), text);
    return dir.file("k par");
}

// The number of pixels that are not black.
int litPixels(const std::string& path)
{
    int lit = 0;
    for (const kaleiro_test::Rgb& p : kaleiro_test::decodeTga(readFile(path)).pixels)
        lit += (p.r | p.g | p.b) != 0;
    return lit;
}

} // namespace

TEST(KaleiroProgram, RendersBinaryFilesSnapshotsAndInterpolatedFrames)
{
    struct Case {
        std::string name;
        Entries keys;
        std::vector<std::string> printed, images;
    };
    quarno_test::ScratchDir dir;
    const Entries binary =
        binaryParticles(dir.file("p.bin"), {{0, 0, 0, 0.2f}, {1, 0, 1, 0.9f}, {-1, 0, 0, 0.5f}});
    writeSnapshot(dir.file("snap_000"), 0.5, {{1, -1}, {2, 1}});
    writeSnapshot(dir.file("snap_001"), 1.0, {{1, -2}, {2, 2}});
    writeSnapshot(dir.file("snap_002"), 1.5, {{1, -3}, {2, 3}});
    writeFile(dir.file("frames.txt"), "fidx\n0.5\n1\n");
    const Entries snapshot = {{"simtype", "2"}, {"infile", dir.file("snap_")},
                              {"smooth_factor", "0.5"}, {"size_fix0", "0.5"}};
    const std::vector<Case> cases = {
        {"binary particle file",
         merged(binary, {{"smooth_factor", "0.5"}}),
         {"TABULAR BINARY FILE", "host: ranging values (3) ...", "saving file ..."},
         {"img0000.tga"}},
        {"one snapshot", snapshot, {"host: ranging values (2) ..."}, {"img0000.tga"}},
        {"two snapshots, two frames",
         merged(snapshot, {{"interpolation_mode", "1"}, {"scene_file", dir.file("frames.txt")}}),
         {" reading new1 0\n", " reading new2 1\n", "Interpolating between 2 and 2 particles",
          " old2 = new1!\n", " reading new2 2\n"},
         {"img0000.tga", "img0001.tga"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quarno_test::ProgramRun run =
            runProgram(kProgram, {parameterFile(dir, c.keys)}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        EXPECT_EQ(run.err, "");
        for (const std::string& text : c.printed)
            EXPECT_NE(run.out.find(text), std::string::npos) << text;
        for (const std::string& image : c.images) {
            EXPECT_GT(litPixels(dir.file(image)), 0) << image;
            EXPECT_TRUE(quarno_test::fileExists(dir.file(image.substr(0, 7) + ".log")));
            std::remove(dir.file(image).c_str());
        }
    }
}

TEST(KaleiroProgram, UsageAndRefusalsEndWithStatusOne)
{
    quarno_test::ScratchDir dir;
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string good = parameterFile(dir, {{"simtype", "7"}});
    writeFile(dir.file("geometry.par"), "geometry_file = g.txt\noutfile = x\n");
    writeFile(dir.file("no-outfile.par"), "simtype = 7\npalette0 = " + dir.file("blue-red.pal") +
                                              "\n");
    const std::vector<Case> cases = {
        {"no argument", {}, "Usage: kaleiro <parameter file>\n"},
        {"two arguments", {good, good}, "Usage: kaleiro <parameter file>\n"},
        {"missing file", {dir.file("none.par")},
         "\nCould not open parameter file '" + dir.file("none.par") + "'.\n"},
        {"geometry file",
         {dir.file("geometry.par")},
         "\nCreating of animations has been changed, use \"scene_file\" instead of "
         "\"geometry_file\" ... \n"},
        {"no output name", {dir.file("no-outfile.par")}, "\nCannot find the key 'outfile'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quarno_test::ProgramRun run = runProgram(kProgram, c.arguments, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_FALSE(quarno_test::fileExists(dir.file("img0000.tga")));
}

TEST(KaleiroProgram, LeftOverStopFileIsNeitherObeyedNorDeleted)
{
    quarno_test::ScratchDir dir;
    writeFile(dir.file("frames.txt"), "camera_x\n0\n0\n");
    const std::string par = parameterFile(
        dir, {{"simtype", "7"}, {"scene_file", dir.file("frames.txt")}, {"pictype", "3"}});
    writeFile(dir.file("stop"), "");
    struct timeval past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(utimes(dir.file("stop").c_str(), past), 0);
    const quarno_test::ProgramRun run = runProgram(kProgram, {par}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(quarno_test::fileExists(dir.file("img0001.tga")));
    EXPECT_TRUE(quarno_test::fileExists(dir.file("stop")));
}
