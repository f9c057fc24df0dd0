// A run built in process from a finished parse: the images it writes are
// the frames the parse counted, listed in order, and the run works on its
// own copies, so the parse it came from can start another run.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "Display/ImageNames.h"
#include "Options/OptionsSetter.h"
#include "Series/RunFiles.h"
#include "Series/ViewerRun.h"
#include "TestSupport.h"
#include "ViewerImageSupport.h"

namespace quarno {}
using namespace quarno;

namespace {

using quarno_test::readFile;
using quarno_test::ScratchDir;

// A cloud table "t.bin" and a camera path "path.txt" in a scratch directory.
struct PathDir {
    ScratchDir dir;
    // Takes the text of the camera path itself, not a file name, so each case can show its lines
    // in full.
    explicit PathDir(const std::string& path)
    {
        quarno_test::writeViewerTable(dir.file("t.bin"), {"X", "Y", "Z"},
                                      quarno_test::cloudColumns(500));
        quarno_test::writeFile(dir.file("path.txt"), path);
    }
    // The run happens inside the test process, whose working directory is not the scratch
    // directory. For that reason the path file, the output and the table are given with their full
    // paths. The extra words go before the table's name, which comes last.
    std::vector<std::string> arguments(const std::vector<std::string>& extra) const
    {
        std::vector<std::string> words = {"--x", "X", "--y", "Y", "--z", "Z",
                                          "--cycle", dir.file("path.txt"),
                                          "--out", dir.file("f")};
        words.insert(words.end(), extra.begin(), extra.end());
        words.push_back(dir.file("t.bin"));
        return words;
    }
    // Turns frame numbers into the full names expected on disk: 2 becomes "f0000002.png" in the
    // scratch directory. The order of the numbers is kept, because callers compare it with the
    // order of writing.
    std::vector<std::string> frames(const std::vector<int>& numbers) const
    {
        std::vector<std::string> names;
        for (int number : numbers)
            names.push_back(dir.file("f" + frameNumberText(number) + ".png"));
        return names;
    }
};

// A run of what the setter's parse finished, as the viewer starts one.
ViewerRun runOf(const OptionsSetter& setter, std::ostream& errors)
{
    // Hands over the three results of the parse: options, history entries and camera frames.
    // Parsing must have succeeded before, which is why the tests assert on parseOption first.
    // Messages of the run go to the given stream, which the tests print when a check fails.
    return ViewerRun(setter.returnOptions(), setter.historyEntries(), setter.cycleFrames(),
                     errors);
}

TEST(ViewerRun, WritesTheFramesTheParseCounted)
{
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> options;
        std::vector<int> frames;
    };
    const std::vector<Case> cases = {
        {"every line", "0 0 1\n30 10 1\n60 20 1.5\n", {}, {0, 1, 2}},
        {"a line without its zoom is no frame", "0 0 1\n30 10\n60 20 1.5\n", {}, {0, 1}},
        {"the skip range, numbered from the offset",
         "0 0 1\n30 10 1\n60 20 1.5\n90 30 2\n",
         {"--cycle_skip_from", "1", "--cycle_skip_to", "3", "--cycleoffset", "7"},
         {7, 8}},
        {"a skip range past the last line",
         "0 0 1\n30 10 1\n",
         {"--cycle_skip_from", "1", "--cycle_skip_to", "9"},
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PathDir scratch(c.path);
        std::ostringstream errors, notices;
        OptionsSetter setter(errors, notices);
        ASSERT_EQ(setter.parseOption(scratch.arguments(c.options)), 0) << errors.str();
        // Read before the run starts, so that it is the parse's own count that the written images
        // are held against.
        const int counted = setter.returnOptions().imageCount;

        ViewerRun run = runOf(setter, errors);
        // The data is read as a step of its own here. The other tests call images() directly, so
        // both ways of starting are covered.
        ASSERT_EQ(run.readData(), 0) << errors.str();
        EXPECT_EQ(run.images(), 0) << errors.str();
        // Compares names and order together, so frames written in another order would fail even if
        // each file existed.
        EXPECT_EQ(run.imagesWritten(), scratch.frames(c.frames));
        EXPECT_EQ(static_cast<int>(run.imagesWritten().size()), counted);
        // The list is only what the run says it wrote; reading the files shows that they are there
        // and have content.
        for (const std::string& image : run.imagesWritten())
            EXPECT_FALSE(readFile(image).empty()) << image;
    }
}

// The files a run is checked against its inputs with are the files it
// writes: the images in their order, then the list of a series.
TEST(ViewerRun, PlannedOutputsAreTheFilesWritten)
{
    // The cycle flag adds the camera path to the arguments, and it also tells the check below to
    // expect a list file after the images.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool cycle;
    };
    const std::vector<Case> cases = {
        {"default views", {}, false},
        {"a user view", {"--camazim", "30"}, false},
        {"one user view", {"--nodefault", "--zoom", "2"}, false},
        {"crystal eyes", {"--stereo", "CrystalEyes"}, false},
        {"crystal eyes under a png name in a png directory",
         {"--stereo", "CrystalEyes", "--nodefault", "--out", "OUT.png.d/x.png"}, false},
        {"a camera path in stereo, skipped and offset",
         {"--stereo", "CrystalEyes", "--cycle_skip_from", "1", "--cycle_skip_to", "3",
          "--cycleoffset", "4"},
         true},
        {"a camera path into a png directory", {"--out", "OUT.pngs/f"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PathDir scratch("0 0 1\n30 10 1\n60 20 1.5\n");
        // Both directories are made in each case, though only two cases write into them. Their
        // names contain ".png" to check that planning and writing agree on such paths too.
        ASSERT_EQ(mkdir(scratch.dir.file("OUT.png.d").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(scratch.dir.file("OUT.pngs").c_str(), 0700), 0);
        // A case with its own --out gives the option a second time, after this one.
        std::vector<std::string> words = {"--x", "X", "--y", "Y", "--z", "Z", "--imagesize",
                                          "small", "--out", scratch.dir.file("v")};
        if (c.cycle) {
            words.push_back("--cycle");
            words.push_back(scratch.dir.file("path.txt"));
        }
        // A word starting with "OUT" is a path and gets the scratch directory put in front. The
        // word itself is kept, so "OUT.png.d/x.png" ends up in the directory made above.
        for (const std::string& word : c.options)
            words.push_back(word.compare(0, 3, "OUT") == 0 ? scratch.dir.file(word) : word);
        words.push_back(scratch.dir.file("t.bin"));
        std::ostringstream errors, notices;
        OptionsSetter setter(errors, notices);
        ASSERT_EQ(setter.parseOption(words), 0) << errors.str();
        // Worked out from the parse alone, before a run exists, just as a check made ahead of
        // rendering needs it.
        const std::vector<std::string> planned =
            plannedOutputs(setter.returnOptions(), setter.cycleFrames());

        ViewerRun run = runOf(setter, errors);
        EXPECT_EQ(run.images(), 0) << errors.str();
        std::vector<std::string> written = run.imagesWritten();
        // The run's image list does not hold the cycle list, so its name is built here from the
        // output's base name and the offset and put last, where the plan has it.
        if (c.cycle)
            written.push_back(cycleListName(imageBaseName(setter.returnOptions().outputName),
                                            setter.returnOptions().cycleOffset));
        // Equality of the whole vectors covers order and number as well as names.
        EXPECT_EQ(planned, written);
        for (const std::string& file : written)
            EXPECT_FALSE(readFile(file).empty()) << file;
    }
}

TEST(ViewerRun, TwoRunsFromOneParseWriteTheSameImages)
{
    const PathDir scratch("0 0 1\n30 10 1\n60 20 1.5\n");
    std::ostringstream errors, notices;
    OptionsSetter setter(errors, notices);
    ASSERT_EQ(setter.parseOption(scratch.arguments({})), 0) << errors.str();

    std::vector<std::string> firstPictures;
    {
        // The first run lives only in this block and is gone before the second one starts, so the
        // second can rely only on the parse.
        ViewerRun first = runOf(setter, errors);
        ASSERT_EQ(first.images(), 0) << errors.str();
        // The run turned its own record to the last frame; the parse's
        // record still holds what the arguments said.
        EXPECT_EQ(first.record().outputName, scratch.dir.file("f0000002"));
        EXPECT_EQ(first.record().camAzimuth, 60.0);
        // The bytes are kept in memory because the second run writes to the same names and
        // replaces these files.
        for (const std::string& image : first.imagesWritten())
            firstPictures.push_back(readFile(image));
    }
    // Neither the last frame's name nor its azimuth 60 has leaked back into the parse's record.
    // Otherwise the second run would start from "f0000002" instead of "f".
    EXPECT_EQ(setter.returnOptions().outputName, scratch.dir.file("f"));
    EXPECT_EQ(setter.returnOptions().camAzimuth, 0.0);

    ViewerRun second = runOf(setter, errors);
    ASSERT_EQ(second.images(), 0) << errors.str();
    EXPECT_EQ(second.imagesWritten(), scratch.frames({0, 1, 2}));
    std::vector<std::string> secondPictures;
    for (const std::string& image : second.imagesWritten())
        secondPictures.push_back(readFile(image));
    // The second run must repeat the first byte for byte, frame by frame.
    EXPECT_EQ(secondPictures, firstPictures);
    // Guards the comparison above: if the camera did not move, equal pictures would prove little.
    EXPECT_NE(secondPictures[0], secondPictures[1]);
}

} // namespace
