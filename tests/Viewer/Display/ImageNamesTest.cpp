// The names of an image series' files and the check of its output name.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Display/ImageNames.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

namespace {

using quarno_test::ScratchDir;

// A relative name gains "./", an absolute one stays as it is, and the file name is cut from its
// ".png" on before the number and a new ".png" are added. For "a.png.b" with index 4 that leaves
// "a", then "a4", then "./a4.png".
TEST(ImageNames, PngFileNames)
{
    struct Case {
        const char* outputName;
        bool noDefault;
        int index;
        const char* expected;
    };
    // The rows with noDefault set pass indexes such as 4 that must not show up in the result: a
    // single image carries no number. The "a.png.d/x" rows hold ".png" in the directory, which
    // must survive.
    const std::vector<Case> cases = {
        {"QuarnoServerImage", false, 0, "./QuarnoServerImage0.png"},
        {"QuarnoServerImage", false, 3, "./QuarnoServerImage3.png"},
        {"results/run.png", false, 2, "./results/run2.png"},
        {"/tmp/run", false, 1, "/tmp/run1.png"},
        {"a.png.b", false, 4, "./a4.png"},
        {"a.png.d/x", false, 1, "./a.png.d/x1.png"},
        {"a.png.d/x", true, 4, "./a.png.d/x.png"},
        {"view.png", true, 0, "./view.png"},
        {"view", true, 4, "./view.png"},
        {"deep/dir/frame0000007", true, 4, "./deep/dir/frame0000007.png"},
        {"my pictures/run é", false, 0, "./my pictures/run é0.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outputName);
        EXPECT_EQ(quarno::pngFileName(c.outputName, c.noDefault, c.index), c.expected);
    }
}

TEST(ImageNames, BaseNamesFramesEyesAndLists)
{
    EXPECT_EQ(quarno::imageBaseName("out/run.png"), "out/run");
    // Both extensions go, not just the last one.
    EXPECT_EQ(quarno::imageBaseName("run.tga.png"), "run");
    EXPECT_EQ(quarno::imageBaseName("run"), "run");
    // A directory is never cut: only the file name part loses its extension.
    EXPECT_EQ(quarno::imageBaseName("frames.pngs/f"), "frames.pngs/f");
    EXPECT_EQ(quarno::imageBaseName("a.tga.d/b.png.d/x.png"), "a.tga.d/b.png.d/x");

    struct Frame {
        long long number;
        const char* text;
    };
    // Numbers are padded with zeros to seven digits and never shortened: 9999999 just fits, and
    // 10000000 keeps its eight digits.
    for (const Frame& f : {Frame{0, "0000000"}, Frame{5, "0000005"}, Frame{123456, "0123456"},
                           Frame{9999999, "9999999"}, Frame{10000000, "10000000"}}) {
        SCOPED_TRACE(f.number);
        EXPECT_EQ(quarno::frameNumberText(f.number), f.text);
    }

    // Eye 0 is the right one and eye 1 the left.
    EXPECT_EQ(quarno::eyeName("QuarnoServerImage", 0), "QuarnoServerImage_r");
    EXPECT_EQ(quarno::eyeName("QuarnoServerImage", 1), "QuarnoServerImage_l");
    // The two eyes of a name holding ".png" must not share one file.
    EXPECT_EQ(quarno::eyeName("dir/view.png", 1), "dir/view_l.png");
    // An eye stays in the directory the name gives.
    EXPECT_EQ(quarno::eyeName("a.png.d/x.png", 0), "a.png.d/x_r.png");
    EXPECT_EQ(quarno::eyeName("a.png.d/x", 1), "a.png.d/x_l");

    // The list takes just the directory from the name it is given; the file name part is replaced,
    // so "frames/f" with 0 becomes "frames/QSCycleImage0.txt".
    EXPECT_EQ(quarno::cycleListName("QuarnoServerImage", 5), "QSCycleImage5.txt");
    EXPECT_EQ(quarno::cycleListName("frames/f", 0), "frames/QSCycleImage0.txt");
    EXPECT_EQ(quarno::cycleListName(quarno::imageBaseName("frames.pngs/f.png"), 2),
              "frames.pngs/QSCycleImage2.txt");
}

TEST(ImageNames, OutputCheckLeavesWhatItFound)
{
    ScratchDir dir;
    quarno_test::writeFile(dir.file("existing"), "keep me");
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
    // The link dangles, because "target" is never created here. A check that opened the link for
    // writing would create it, which the last expectation of this test would notice.
    ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);

    struct Case {
        const char* name;
        bool writable;
    };
    const std::vector<Case> cases = {
        {"new", true},          // created exclusively and removed again
        {"existing", true},     // tested, not opened for writing
        {"link", true},         // judged by its directory, never followed
        {"folder", false},      // a directory is no output name
        {"missing/new", false}, // no such directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quarno::outputNameWritable(dir.file(c.name)), c.writable);
    }
    // "new" must be missing from the list although the check called it writable: the probe file
    // has to be gone again.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"existing", "folder", "link"}));
    EXPECT_EQ(quarno_test::readFile(dir.file("existing")), "keep me");
    EXPECT_FALSE(quarno_test::fileExists(dir.file("target")));
}

TEST(ImageNames, OutputCheckHonoursPermissions)
{
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0); // so that nobody may enter
    quarno_test::writeFile(dir.file("locked"), "x");
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(dir.file("closed").c_str(), 0555), 0);
    const std::string locked = dir.file("locked"), inClosed = dir.file("closed/new");
    // Root passes over permission bits, so the check has to run without root's rights. The
    // function yields true when both names are refused, which arrives below as exit status 0;
    // status 3 is kept apart as the failure to give up the rights.
    const int status = quarno_test::runWithoutRootRights([&] {
        return !quarno::outputNameWritable(locked) && !quarno::outputNameWritable(inClosed);
    });
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "cannot give up root's rights";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    chmod(dir.file("closed").c_str(), 0755);
}

} // namespace
