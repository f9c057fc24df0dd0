// The stand-alone program with the device path, run where no device can be
// used (as on every machine of this project): it says so, renders on the
// host and writes the same image as the program built without the path.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunProgram.h"
#include "SceneTestSupport.h"
#include "TestSupport.h"

using namespace scene_test;
using quarno_test::readFile;
using quarno_test::runProgram;
using quarno_test::writeFile;

namespace {

std::string parameterFile(const quarno_test::ScratchDir& dir, const std::string& outfile)
{
    writeFile(dir.file("blue-red.pal"), "JASC-PAL 0100\n2\n0 0 255\n255 0 0\n");
    const Entries all = merged(
        binaryParticles(dir.file("p.bin"), {{0, 0, 0, 0.2f}, {1, 0, 1, 0.9f}, {-1, 0, 0, 0.5f}}),
        {{"palette0", dir.file("blue-red.pal")},
         {"outfile", dir.file(outfile)},
         {"smooth_factor", "0.5"},
         {"camera_x", "0"},
         {"camera_y", "-10"},
         {"camera_z", "0"},
         {"lookat_x", "0"},
         {"lookat_y", "0"},
         {"lookat_z", "0"},
         {"xres", "64"},
         {"yres", "48"},
         {"brightness0", "5"}});
    std::string text;
    for (const auto& e : all)
        text += e.first + " = " + e.second + "\n";
    writeFile(dir.file(outfile + ".par"), text);
    return dir.file(outfile + ".par");
}

} // namespace

TEST(KaleiroCudaProgram, WithoutADeviceRendersOnTheHostAndSaysSo)
{
    quarno_test::ScratchDir dir;
    const quarno_test::ProgramRun gpu =
        runProgram(KALEIRO_CUDA_PROGRAM, {parameterFile(dir, "gpu")}, dir.path());
    ASSERT_EQ(gpu.status, 0) << gpu.err << gpu.out;
    EXPECT_EQ(gpu.err, "");
    const std::size_t said = gpu.out.find("Rank 0: no usable CUDA device (");
    ASSERT_NE(said, std::string::npos) << gpu.out;
    EXPECT_NE(gpu.out.find("): rendering on the host\n", said), std::string::npos);
    EXPECT_NE(gpu.out.find("Configuration supported is 1 gpu for each mpi process\n"),
              std::string::npos);
    EXPECT_NE(gpu.out.find("host: rendering ("), std::string::npos);
    EXPECT_EQ(gpu.out.find("revision number"), std::string::npos);
    EXPECT_EQ(gpu.out.find("resolution = "), std::string::npos);

    const quarno_test::ProgramRun host =
        runProgram(KALEIRO_PROGRAM, {parameterFile(dir, "host")}, dir.path());
    ASSERT_EQ(host.status, 0) << host.err;
    const std::string image = readFile(dir.file("gpu0000.tga"));
    EXPECT_GT(image.size(), 18u);
    EXPECT_EQ(image, readFile(dir.file("host0000.tga")));
}

TEST(KaleiroCudaProgram, RefusesWhatTheHostProgramRefuses)
{
    quarno_test::ScratchDir dir;
    const std::string base = readFile(parameterFile(dir, "img"));
    const auto replaced = [&base](const std::string& from, const std::string& to) {
        std::string text = base;
        return text.replace(text.find(from), from.size(), to);
    };
    writeFile(dir.file("none.par"), replaced(dir.file("img"), dir.file("none/img")));
    writeFile(dir.file("zero.par"), replaced("xres = 64", "xres = 0"));
    const std::vector<std::vector<std::string>> cases = {
        {}, {dir.file("none.par")}, {dir.file("zero.par")}, {dir.path()}};
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.empty() ? "no argument" : arguments[0]);
        const quarno_test::ProgramRun gpu = runProgram(KALEIRO_CUDA_PROGRAM, arguments, dir.path());
        const quarno_test::ProgramRun host = runProgram(KALEIRO_PROGRAM, arguments, dir.path());
        EXPECT_EQ(gpu.status, 1);
        EXPECT_EQ(host.status, 1);
        EXPECT_FALSE(host.err.empty());
        EXPECT_EQ(gpu.err, host.err);
    }
    EXPECT_FALSE(quarno_test::fileExists(dir.file("img0000.tga")));
}
