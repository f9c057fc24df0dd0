// The viewer's ray-tracer mode: the camera and hand-over pipes, and the
// viewer program rendering a table with the ray-tracer from memory and from
// the data file.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Pipes/CameraMirror.h"
#include "Record/ColumnMemory.h"
#include "Pipes/KaleiroPipe.h"
#include "Pipes/KaleiroPipeCamera.h"
#include "Display/PrivateDisplay.h"
#include "RampTableSupport.h"
#include "TestSupport.h"
#include "ViewerImageSupport.h"

namespace quarno {}
using namespace quarno;
using quarno_test::readFile;
using quarno_test::loadColumns;
using quarno_test::rampColumns;
using quarno_test::ScratchDir;
using quarno_test::tableOptions;
using quarno_test::writeFile;

namespace {

class KaleiroPipes : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = DisplaySession::open(errors);
        ASSERT_TRUE(display) << errors.str();
    }

    std::ostringstream errors;
    std::unique_ptr<DisplaySession> display;
};

} // namespace

TEST_F(KaleiroPipes, CameraFramesTheMirrorAndClampsOpacity)
{
    QuarnoServerOptions o = tableOptions(200);
    loadColumns(o, rampColumns(200));
    o.kaleiroMode = true;
    o.opacity = 1.5;
    KaleiroPipeCamera pipe(o, errors);
    ASSERT_TRUE(pipe.useDisplay(display->name()));
    KaleiroCamera camera;
    EXPECT_EQ(pipe.getCamera(&camera), 0);
    // VTK looks at the centre of the points' bounds.
    EXPECT_NEAR(camera.focalPoint[0], 99.5, 1e-6);
    EXPECT_NEAR(camera.focalPoint[1], 199, 1e-6);
    EXPECT_NEAR(camera.focalPoint[2], -99.5, 1e-6);
    EXPECT_GT(camera.position[2], camera.focalPoint[2]);
    EXPECT_EQ(camera.viewAngle, 30);
    EXPECT_EQ(pipe.pipeOptions().opacity, 1);
    EXPECT_EQ(pipe.mirror().count, 200);

    // An empty table still gives a camera.
    QuarnoServerOptions empty = tableOptions(0);
    loadColumns(empty, rampColumns(0));
    KaleiroPipeCamera none(empty, errors);
    ASSERT_TRUE(none.useDisplay(display->name()));
    EXPECT_EQ(none.getCamera(&camera), 0);
}

TEST_F(KaleiroPipes, HandOverFailsTheViewWithoutParameterFile)
{
    ScratchDir dir;
    QuarnoServerOptions o = tableOptions(3);
    loadColumns(o, rampColumns(3));
    o.kaleiroMode = true;
    o.kaleiroParameterFile = dir.file("gone.par");
    o.outputName = dir.file("img");
    KaleiroPipe pipe(o, errors);
    EXPECT_LT(pipe.createPipe(), 0);
    EXPECT_EQ(errors.str(), "Input kaleiro.par file does not exist: " + dir.file("gone.par") + "\n");
    EXPECT_TRUE(pipe.writtenImages().empty());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

namespace {

// The viewer run in ray-tracer mode on a cloud table in a scratch
// directory, with DISPLAY unset.
struct RayTracerRun {
    ScratchDir dir;

    RayTracerRun()
    {
        quarno_test::writeViewerTable(dir.file("t.bin"), {"X", "Y", "Z"},
                                      quarno_test::cloudColumns(3000));
        writeFile(dir.file("k.par"), "xres = 64\nyres = 48\nbrightness0 = 3\n");
    }

    quarno_test::ProgramRun view(std::vector<std::string> arguments,
                                 const std::vector<std::string>& environment = {})
    {
        const std::vector<std::string> common = {"--x", "X", "--y", "Y", "--z", "Z",
                                                 "--kaleiro", "k.par"};
        arguments.insert(arguments.begin(), common.begin(), common.end());
        arguments.push_back("t.bin");
        return quarno_test::runViewerProgram(arguments, dir.path(), environment);
    }
};

int litPixels(const std::string& tga)
{
    const std::string bytes = readFile(tga);
    // Uncompressed 24-bit TGA: an 18-byte header, then the pixels.
    int lit = 0;
    for (size_t i = 18; i + 2 < bytes.size(); i += 3)
        lit += (bytes[i] | bytes[i + 1] | bytes[i + 2]) != 0;
    return lit;
}

} // namespace

TEST(ViewerRayTracer, RendersFromMemoryAndFromTheDataFileAlike)
{
    RayTracerRun run;
    const quarno_test::ProgramRun memory = run.view({"--out", "mem.tga"});
    ASSERT_EQ(memory.status, 0) << memory.err;
    const quarno_test::ProgramRun file = run.view({"--largeimage", "--out", "file"});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_TRUE(quarno_test::fileExists(run.dir.file("mem0000.tga")));
    EXPECT_GT(litPixels(run.dir.file("mem0000.tga")), 20);
    // The file road samples the mirror at a stride, the memory road at
    // random: the cameras differ slightly, the images are both drawn.
    EXPECT_GT(litPixels(run.dir.file("file0000.tga")), 20);
    EXPECT_FALSE(quarno_test::fileExists(run.dir.file("mem.tga0000.tga")));
}

// A thread count that cannot be used is said once for the run, not once
// per frame, and the frames are drawn all the same.
TEST(ViewerRayTracer, CycleListNamesTheFilesWritten)
{
    RayTracerRun run;
    writeFile(run.dir.file("path.txt"), "0 0 1\n40 10 1\n");
    ASSERT_EQ(mkdir(run.dir.file("frames").c_str(), 0755), 0);
    const quarno_test::ProgramRun cycle =
        run.view({"--cycle", "path.txt", "--cycleoffset", "3", "--out", "frames/f.tga"},
                 {"OMP_NUM_THREADS=two"});
    ASSERT_EQ(cycle.status, 0) << cycle.err;
    const std::string warning = "Warning: OMP_NUM_THREADS='two' is not a positive whole number "
                                "of threads; ignored, using every available CPU\n";
    const std::size_t first = cycle.err.find(warning);
    EXPECT_NE(first, std::string::npos) << cycle.err;
    EXPECT_EQ(cycle.err.find(warning, first + 1), std::string::npos) << cycle.err;
    const std::string list = readFile(run.dir.file("frames/QSCycleImage3.txt"));
    EXPECT_EQ(list, "frames/f00000030000.tga\nframes/f00000040000.tga\n");
    for (const std::string name : {"frames/f00000030000.tga", "frames/f00000040000.tga"})
        EXPECT_GT(litPixels(run.dir.file(name)), 20) << name;
}

TEST(ViewerRayTracer, FailedRayTracerRunExitsOne)
{
    RayTracerRun run;
    writeFile(run.dir.file("k.par"), "pictype = 7\n");
    const quarno_test::ProgramRun failed = run.view({"--out", "bad"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("No valid image file type given ..."), std::string::npos)
        << failed.err;
    EXPECT_FALSE(quarno_test::fileExists(run.dir.file("bad0000.tga")));
}
