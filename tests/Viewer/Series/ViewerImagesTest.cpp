// The viewer program rendering tables, as a user runs it with no display:
// which files a run writes, what the images show (read from the PNGs
// themselves, no golden files), and what a failed run leaves.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ViewerImageSupport.h"

namespace quarno {}
using namespace quarno;

namespace {

using quarno_test::foreground;
using quarno_test::pngSize;
using quarno_test::readFile;
using quarno_test::readPicture;
using quarno_test::runViewerProgram;
using quarno_test::ScratchDir;

// The column names match the ones the tests write into their tables. The axis words are the same
// in each run, so they are kept apart from the words a test varies.
const std::vector<std::string> kAxes = {"--x", "X", "--y", "Y", "--z", "Z"};

// Puts the axis words first and the caller's words after them, so the table's name, which callers
// give last, stays the last word of the command line. kAxes is copied and stays unchanged for the
// next call.
std::vector<std::string> withAxes(const std::vector<std::string>& words)
{
    std::vector<std::string> arguments = kAxes;
    arguments.insert(arguments.end(), words.begin(), words.end());
    return arguments;
}

// A scratch directory holding a cloud table "t.bin" of a few thousand rows.
struct CloudDir {
    // Tests also pass this directory to runViewerProgram and then look for the output in it, which
    // is why bare names such as "t.bin" are enough in the arguments.
    ScratchDir dir;
    // Tests that look only at file names or messages pass a smaller row count. The default is for
    // tests that count drawn pixels, where too few points could miss the thresholds.
    CloudDir(int rows = 2000)
    {
        quarno_test::writeViewerTable(dir.file("t.bin"), {"X", "Y", "Z"},
                                      quarno_test::cloudColumns(rows));
    }
    // The entries the run added beside the table.
    std::vector<std::string> written() const
    {
        // Leaves out the table and its header file "t.bin.head" and keeps everything else,
        // including what a test itself put there, such as "path.txt" or a directory made for the
        // output. The order is that of dir.entries(), and the expected lists are written sorted to
        // match it.
        std::vector<std::string> names;
        for (const std::string& name : dir.entries()) {
            if (name != "t.bin" && name != "t.bin.head")
                names.push_back(name);
        }
        return names;
    }
};

TEST(ViewerImages, DefaultViewsAreFourImagesOfTheWindowSize)
{
    CloudDir cloud;
    // With no view option the run makes its default views, numbered from 0.
    const quarno_test::ProgramRun run = runViewerProgram(withAxes({"t.bin"}), cloud.dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // A run without trouble leaves standard error empty, so a stray warning fails here even when
    // the exit status is 0.
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(cloud.written(),
              (std::vector<std::string>{"QuarnoServerImage0.png", "QuarnoServerImage1.png",
                                        "QuarnoServerImage2.png", "QuarnoServerImage3.png"}));
    for (const std::string& name : cloud.written()) {
        SCOPED_TRACE(name);
        // This size is what a run gives without --imagesize; the loop further down covers two of
        // the size words.
        EXPECT_EQ(pngSize(cloud.dir.file(name)), (std::array<int, 2>{792, 566}));
        // The right size alone would also fit a blank picture. The pixel count shows that points
        // were drawn, with a bound low enough not to depend on the exact cloud.
        EXPECT_GT(foreground(readPicture(cloud.dir.file(name))).pixels, 100);
    }

    // The word is both the --imagesize argument and the output name, so the two runs write
    // "small.png" and "large.png" side by side in one directory.
    struct Size {
        const char* word;
        int width, height;
    };
    for (const Size& size : {Size{"small", 512, 365}, Size{"large", 1024, 731}}) {
        SCOPED_TRACE(size.word);
        // With --nodefault there is a single view, so its file is the bare output name plus
        // ".png", without a number.
        const quarno_test::ProgramRun sized = runViewerProgram(
            withAxes({"--imagesize", size.word, "--nodefault", "--out", size.word, "t.bin"}),
            cloud.dir.path());
        EXPECT_EQ(sized.status, 0) << sized.err;
        EXPECT_EQ(pngSize(cloud.dir.file(std::string(size.word) + ".png")),
                  (std::array<int, 2>{size.width, size.height}));
    }
}

TEST(ViewerImages, FileNamesOfEveryKindOfSeries)
{
    // One command line and the complete set of files it may leave. The comparison is exact, so an
    // extra file fails a case just as a missing one does.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> files; // what the run adds, sorted
    };
    // A view option such as --camazim adds a fifth image, number 4, after the four default ones.
    // With --nodefault one image remains and loses its number. Crystal eyes doubles the files: the
    // eye suffix comes before the number, as in "eye_l0.png", so in sorted order the left files
    // all precede the right ones.
    const std::vector<Case> cases = {
        {"user view",
         {"--camazim", "30"},
         {"QuarnoServerImage0.png", "QuarnoServerImage1.png", "QuarnoServerImage2.png",
          "QuarnoServerImage3.png", "QuarnoServerImage4.png"}},
        {"one view", {"--nodefault"}, {"QuarnoServerImage.png"}},
        {"one view under a png name", {"--nodefault", "--out", "view.png"}, {"view.png"}},
        {"one user view", {"--nodefault", "--zoom", "2"}, {"QuarnoServerImage.png"}},
        {"crystal eyes",
         {"--stereo", "CrystalEyes", "--out", "eye"},
         {"eye_l0.png", "eye_l1.png", "eye_l2.png", "eye_l3.png", "eye_r0.png", "eye_r1.png",
          "eye_r2.png", "eye_r3.png"}},
        // The suffix goes before ".png": the eyes never share a file.
        {"crystal eyes under a png name",
         {"--stereo", "CrystalEyes", "--nodefault", "--out", "eye.png"},
         {"eye_l.png", "eye_r.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new directory: files left by the case before would turn up in
        // written() and break the exact comparison.
        CloudDir cloud(500);
        std::vector<std::string> options = c.options;
        options.push_back("t.bin");
        const quarno_test::ProgramRun run = runViewerProgram(withAxes(options), cloud.dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(cloud.written(), c.files);
    }
}

TEST(ViewerImages, OutputInADirectoryWithHistory)
{
    CloudDir cloud(500);
    // The directory must exist before the run, since a missing one ends it with an error. The
    // space in its name checks that the path survives as one word, in the files as well as in the
    // history.
    ASSERT_EQ(mkdir(cloud.dir.file("my results").c_str(), 0755), 0);
    const quarno_test::ProgramRun run = runViewerProgram(
        withAxes({"--out", "my results/run", "--history", "t.bin"}), cloud.dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // The images must be in the asked directory under the given base name, numbered as the default
    // views are.
    EXPECT_EQ(quarno_test::directoryEntries(cloud.dir.file("my results")),
              (std::vector<std::string>{"run0.png", "run1.png", "run2.png", "run3.png"}));
    // The history goes to the working directory, not to the directory of the images.
    const std::string history = readFile(cloud.dir.file("hist.xml"));
    EXPECT_NE(history.find("<command value=\"QuarnoViewer\">"), std::string::npos) << history;
    EXPECT_NE(history.find("<input value=\"t.bin\" />"), std::string::npos) << history;
    std::string outputs;
    // Collects the value of each output element in the order of the record. The searched text is
    // 15 characters long, so the value starts at at + 15 and its length is the position of the
    // closing quote minus at minus 15. Searching again from at + 1 finds the next element and not
    // the same one.
    for (std::size_t at = history.find("<output value=\""); at != std::string::npos;
         at = history.find("<output value=\"", at + 1))
        outputs += history.substr(at + 15, history.find('"', at + 15) - at - 15) + ";";
    // One joined string checks number, order and names together. The recorded paths start with
    // "./" although the option was given without it.
    EXPECT_EQ(outputs, "./my results/run0.png;./my results/run1.png;./my results/run2.png;"
                       "./my results/run3.png;");
    EXPECT_NE(history.find("<param name=\"x\" value=\"X\" />"), std::string::npos) << history;
    // The out option comes back as it was given: a replay needs it.
    EXPECT_NE(history.find("<param name=\"out\" value=\"my results/run\" />"),
              std::string::npos)
        << history;
}

TEST(ViewerImages, CameraPathFramesAndTheirList)
{
    CloudDir cloud(500);
    // Three lines make three frames. The first number of a line is the azimuth and the last is the
    // zoom.
    quarno_test::writeFile(cloud.dir.file("path.txt"), "0 0 1\n30 10 1\n60 20 1.5\n");
    ASSERT_EQ(mkdir(cloud.dir.file("frames").c_str(), 0755), 0);
    // The offset moves the numbering only: the three frames are still rendered, but are called 5,
    // 6 and 7.
    const quarno_test::ProgramRun run = runViewerProgram(
        withAxes({"--cycle", "path.txt", "--cycleoffset", "5", "--out", "frames/f", "t.bin"}),
        cloud.dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    // Frame numbers are padded to seven digits, while the list carries the plain offset in its
    // name and lies beside the frames. Upper case sorts before lower case, which puts the list
    // first.
    EXPECT_EQ(quarno_test::directoryEntries(cloud.dir.file("frames")),
              (std::vector<std::string>{"QSCycleImage5.txt", "f0000005.png", "f0000006.png",
                                        "f0000007.png"}));
    // The list names one frame a line, in path order, with the directory as it was given to --out.
    EXPECT_EQ(readFile(cloud.dir.file("frames/QSCycleImage5.txt")),
              "frames/f0000005.png\nframes/f0000006.png\nframes/f0000007.png\n");
    // Each frame has its own camera.
    EXPECT_NE(readFile(cloud.dir.file("frames/f0000005.png")),
              readFile(cloud.dir.file("frames/f0000006.png")));
    // The first run finds no earlier list and must stay silent, in contrast to the second run
    // below.
    EXPECT_EQ(run.err, "");

    // A second series replaces the list of the first, and says so.
    const quarno_test::ProgramRun again = runViewerProgram(
        withAxes({"--cycle", "path.txt", "--cycleoffset", "5", "--out", "frames/f", "t.bin"}),
        cloud.dir.path());
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "Warning: the cycle list frames/QSCycleImage5.txt was replaced\n");
    // Three lines, not six: the list is written anew and not appended to.
    EXPECT_EQ(readFile(cloud.dir.file("frames/QSCycleImage5.txt")),
              "frames/f0000005.png\nframes/f0000006.png\nframes/f0000007.png\n");
}

// Frame numbers and eye suffixes change the file name, never the directory,
// whatever the directory is called.
TEST(ViewerImages, FilesStayInTheDirectoryAsked)
{
    struct Case {
        const char* name;
        std::string directory;
        std::vector<std::string> options;
        std::vector<std::string> files; // what the run adds to the directory, sorted
    };
    // The directory names contain ".png" themselves. Code that looked for the extension in the
    // whole path would cut "a.png.d/x.png" inside the directory name, whereas the expected result
    // for the left eye is "a.png.d/x_l.png".
    const std::vector<Case> cases = {
        {"a camera path", "frames.pngs", {"--cycle", "path.txt", "--out", "frames.pngs/f"},
         {"QSCycleImage0.txt", "f0000000.png", "f0000001.png"}},
        {"crystal eyes", "a.png.d",
         {"--stereo", "CrystalEyes", "--nodefault", "--out", "a.png.d/x.png"},
         {"x_l.png", "x_r.png"}},
        {"crystal eyes of the default views", "a.png.d",
         {"--stereo", "CrystalEyes", "--out", "a.png.d/x"},
         {"x_l0.png", "x_l1.png", "x_l2.png", "x_l3.png", "x_r0.png", "x_r1.png", "x_r2.png",
          "x_r3.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudDir cloud(300);
        // Written for each case, also for those without a camera path, so that one expectation
        // about the working directory fits them all.
        quarno_test::writeFile(cloud.dir.file("path.txt"), "0 0 1\n30 10 1\n");
        ASSERT_EQ(mkdir(cloud.dir.file(c.directory).c_str(), 0755), 0);
        // Small images are enough here, since only names and places are checked and not the
        // pictures.
        std::vector<std::string> options = {"--imagesize", "small"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        options.push_back("t.bin");
        const quarno_test::ProgramRun run = runViewerProgram(withAxes(options), cloud.dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        // Apart from the table, the working directory holds only what the test made itself. A file
        // written beside the asked directory would show up here.
        EXPECT_EQ(cloud.written(), (std::vector<std::string>{c.directory, "path.txt"}));
        EXPECT_EQ(quarno_test::directoryEntries(cloud.dir.file(c.directory)), c.files);
    }
}

TEST(ViewerImages, ASeriesWithoutItsListOrItsFramesFails)
{
    // The error is compared as a prefix, so a case may stop where the message goes on with text
    // the test does not fix.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string error;
    };
    // The first case relies on the default offset 0, which makes the list "QSCycleImage0.txt". In
    // the second, the range from 5 to 8 lies beyond the three lines of the path, and the expected
    // message is that no frame is left to render.
    const std::vector<Case> cases = {
        // A directory stands where the list would go.
        {"the list cannot be written",
         {},
         "Cannot write the cycle list QSCycleImage0.txt: "},
        {"a skip range past the frames",
         {"--cycle_skip_from", "5", "--cycle_skip_to", "8"},
         "No image made: the cycle file path.txt holds no frame to render\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudDir cloud(200);
        quarno_test::writeFile(cloud.dir.file("path.txt"), "0 0 1\n30 10 1\n60 20 1\n");
        // Empty options mark the list case: a directory takes the list's name before the run
        // starts, so the list cannot be opened for writing there.
        if (c.options.empty()) {
            ASSERT_EQ(mkdir(cloud.dir.file("QSCycleImage0.txt").c_str(), 0755), 0);
        }
        std::vector<std::string> options = {"--cycle", "path.txt"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        options.push_back("t.bin");
        const quarno_test::ProgramRun run = runViewerProgram(withAxes(options), cloud.dir.path());
        EXPECT_EQ(run.status, 1);
        // Only as many characters as the case gives are compared. Output shorter than that gives a
        // shorter string, which is unequal and fails the case.
        EXPECT_EQ(run.err.substr(0, c.error.size()), c.error) << run.err;
        std::vector<std::string> written = cloud.written();
        // Takes out what the test itself placed in the directory. Erasing a name that is not there
        // changes nothing, so both cases share these lines.
        written.erase(std::remove(written.begin(), written.end(), "path.txt"), written.end());
        written.erase(std::remove(written.begin(), written.end(), "QSCycleImage0.txt"),
                      written.end());
        // What remains would be frames, so a series that fails in either way must leave no image
        // behind.
        EXPECT_TRUE(written.empty());
    }
}

TEST(ViewerImages, StereoImagesMixTheEyesColours)
{
    CloudDir cloud;
    // The mode also names the output file, so the two runs do not overwrite each other.
    for (const char* mode : {"RedBlue", "Anaglyph"}) {
        SCOPED_TRACE(mode);
        const quarno_test::ProgramRun run = runViewerProgram(
            withAxes({"--stereo", mode, "--nodefault", "--out", mode, "t.bin"}), cloud.dir.path());
        // Stops the test if the run failed, since there would be no picture to read.
        ASSERT_EQ(run.status, 0) << run.err;
        const quarno_test::Picture picture = readPicture(cloud.dir.file(std::string(mode) + ".png"));
        ASSERT_EQ(picture.width, 792);
        // Counts of pixels by channel, in the order red, green, blue. A pixel where both eyes drew
        // has red together with green or blue and is in neither of the first two counts, so these
        // show that each eye has places of its own.
        long leftOnly = 0, rightOnly = 0, green = 0;
        for (const quarno_test::Rgb& pixel : picture.pixels) {
            leftOnly += pixel[0] > 0 && pixel[1] == 0 && pixel[2] == 0;
            rightOnly += pixel[0] == 0 && (pixel[1] > 0 || pixel[2] > 0);
            // Counted apart from the other two, because green is what tells the two modes apart.
            green += pixel[1] > 0;
        }
        // The left eye is drawn in red, the right in blue (red-blue) or in
        // green and blue (anaglyph, masks 4 and 3).
        EXPECT_GT(leftOnly, 50);
        // Both eyes must be seen. A run that drew a single eye would pass one of these two checks
        // and fail the other.
        EXPECT_GT(rightOnly, 50);
        if (std::string(mode) == "RedBlue")
            EXPECT_EQ(green, 0);
        else
            EXPECT_GT(green, 50);
    }
}

TEST(ViewerImages, OneColourOnABackground)
{
    CloudDir cloud;
    const quarno_test::ProgramRun run = runViewerProgram(
        withAxes({"--onecolor", "red", "--backcolor", "blue", "--nodefault", "t.bin"}),
        cloud.dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const quarno_test::Picture picture = readPicture(cloud.dir.file("QuarnoServerImage.png"));
    ASSERT_EQ(picture.width, 792);
    // Pixels that differ from the background are sorted into red ones and the rest. A pixel with
    // some red and no green counts as red whatever its blue, as 128, 0, 127 would.
    long red = 0, other = 0;
    for (const quarno_test::Rgb& pixel : picture.pixels) {
        // Pure blue is the untouched background and says nothing about the points.
        if (pixel == quarno_test::Rgb{0, 0, 255})
            continue;
        // Points blend their red into the blue background.
        if (pixel[0] > 0 && pixel[1] == 0)
            ++red;
        else
            ++other;
    }
    // Without this bound an image of nothing but background would pass the next check too.
    EXPECT_GT(red, 500);
    EXPECT_EQ(other, 0);
}

TEST(ViewerImages, GeometryOfAFlatSquareAndOfTheZoom)
{
    // A 40 x 40 grid in the plane z = 0.
    std::vector<std::vector<float>> square(3);
    // Dividing by 39 and not 40 makes the coordinates run from 0 to 1 with both ends included. The
    // grid gives 1600 rows, pushed to the three columns in step so that they stay equally long.
    for (int i = 0; i < 40; ++i) {
        for (int j = 0; j < 40; ++j) {
            square[0].push_back(i / 39.0f);
            square[1].push_back(j / 39.0f);
            square[2].push_back(0.0f);
        }
    }
    ScratchDir dir;
    quarno_test::writeViewerTable(dir.file("square.bin"), {"X", "Y", "Z"}, square);
    // Makes the default views; images 0 and 1 are the ones measured below.
    ASSERT_EQ(runViewerProgram(withAxes({"square.bin"}), dir.path()).status, 0);
    // One view under its own name, so the default images of the first run stay in place for the
    // comparison.
    ASSERT_EQ(runViewerProgram(withAxes({"--nodefault", "--zoom", "1.25", "--out", "zoomed",
                                         "square.bin"}),
                               dir.path())
                  .status,
              0);

    // Face on in the front view, edge on from the side (azimuth 90).
    const quarno_test::Extent front = foreground(readPicture(dir.file("QuarnoServerImage0.png")));
    // Image 1 looks along the plane of the square, while image 0 looks straight at it.
    const quarno_test::Extent side = foreground(readPicture(dir.file("QuarnoServerImage1.png")));
    EXPECT_GT(front.width(), 100);
    EXPECT_GT(front.height(), 100);
    // Seen from the edge the square shrinks to a line a few pixels wide, but keeps its height.
    // Checking both tells a turned square from a missing or tiny one.
    EXPECT_LT(side.width(), 10);
    EXPECT_GT(side.height(), 100);
    // Zoom 1.25 on the front view enlarges the square by as much.
    const quarno_test::Extent zoomed = foreground(readPicture(dir.file("zoomed.png")));
    // The tolerance is 5 percent of the unzoomed size, for pixel rounding and the size of the
    // points: a front width of 200 allows 240 to 260. An image left unzoomed, at 200, would fail.
    EXPECT_NEAR(zoomed.width(), 1.25 * front.width(), 0.05 * front.width());
    EXPECT_NEAR(zoomed.height(), 1.25 * front.height(), 0.05 * front.height());
}

TEST(ViewerImages, EveryRoadToTheColumnsGivesTheSameImage)
{
    // Coordinates and a colour column, in both byte orders.
    std::vector<std::vector<float>> columns = quarno_test::cloudColumns(3000);
    std::vector<float> mass;
    // The value varies from row to row and is computed from X and Y, so a wrong column or byte
    // order would change the colours and not only the positions.
    for (std::size_t i = 0; i < columns[0].size(); ++i)
        mass.push_back(1.0f + columns[0][i] * columns[1][i]);
    columns.push_back(mass);
    ScratchDir dir;
    // The same values are written twice; the last argument picks the byte order, big-endian when
    // true.
    quarno_test::writeViewerTable(dir.file("little.bin"), {"X", "Y", "Z", "M"}, columns, false);
    quarno_test::writeViewerTable(dir.file("big.bin"), {"X", "Y", "Z", "M"}, columns, true);

    struct Road {
        const char* name;
        std::vector<std::string> options;
    };
    // The --out names differ so that the three images can be compared afterwards, and they must
    // match the names read below. The second road changes only the table, the third only the way
    // its columns are read.
    const std::vector<Road> roads = {
        {"preloaded", {"--out", "preloaded", "little.bin"}},
        {"big-endian twin", {"--out", "bigendian", "big.bin"}},
        {"file road", {"--largeimage", "--out", "fileroad", "little.bin"}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        // Colouring by M makes the fourth column matter for the picture, and not just the three
        // coordinates.
        std::vector<std::string> options = {"--color", "--colorscalar", "M", "--showlut",
                                            "--nodefault"};
        options.insert(options.end(), road.options.begin(), road.options.end());
        const quarno_test::ProgramRun run = runViewerProgram(withAxes(options), dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    // The image of the preloaded run is the measure for the others. It must not be empty, because
    // empty files would compare equal as well.
    const std::string reference = readFile(dir.file("preloaded.png"));
    ASSERT_FALSE(reference.empty());
    // Whole files are compared, byte for byte, so not even a single pixel may differ between the
    // roads.
    EXPECT_EQ(readFile(dir.file("bigendian.png")), reference);
    EXPECT_EQ(readFile(dir.file("fileroad.png")), reference);
}

TEST(ViewerImages, FailedRunsExitOneAndRecordOnlyWrittenImages)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string error;          // the first line of standard error
        std::vector<std::string> files; // what the run adds besides hist.xml
    };
    // Output named "blocked" makes the first default image "blocked0.png", the very name a
    // directory holds. The first case fails earlier, on the missing directory, and never gets to
    // that name.
    const std::vector<Case> cases = {
        {"missing output directory",
         {"--out", "missing/run"},
         "Invalid output filename or directory. Viewer aborted",
         {}},
        {"an image that cannot be written",
         {"--out", "blocked"},
         "Cannot write image ./blocked0.png: ",
         {"blocked0.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudDir cloud(500);
        // A directory where the first image would go.
        ASSERT_EQ(mkdir(cloud.dir.file("blocked0.png").c_str(), 0755), 0);
        std::vector<std::string> options = c.options;
        // The history option is on in both cases, since the record of a failed run is part of what
        // is checked.
        options.insert(options.end(), {"--history", "t.bin"});
        const quarno_test::ProgramRun run = runViewerProgram(withAxes(options), cloud.dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.substr(0, c.error.size()), c.error) << run.err;
        std::vector<std::string> files = c.files;
        // The blocking directory is there in both cases, so its name is added to each list. Where
        // the case names it too, unique drops the neighbouring duplicate: an empty list and a list
        // with "blocked0.png" both end as that one name.
        files.insert(files.begin(), "blocked0.png");
        files.erase(std::unique(files.begin(), files.end()), files.end());
        std::vector<std::string> written = cloud.written();
        // The history file is taken out here because it is read on its own below.
        written.erase(std::remove(written.begin(), written.end(), "hist.xml"), written.end());
        // Images 1 to 3 must be absent as well: after the first image fails, the run leaves no
        // later ones.
        EXPECT_EQ(written, files);
        // The record is written all the same, with no image in it.
        const std::string history = readFile(cloud.dir.file("hist.xml"));
        EXPECT_NE(history.find("<command value=\"QuarnoViewer\">"), std::string::npos);
        // Not even the image that failed may be listed as an output.
        EXPECT_EQ(history.find("<output"), std::string::npos) << history;
    }
}

TEST(ViewerImages, ADataFileShorterThanItsHeaderFailsTheView)
{
    // The same damaged table is read in both ways, as each finds the missing data at a different
    // point.
    for (const bool preload : {true, false}) {
        SCOPED_TRACE(preload ? "preloaded" : "file road");
        CloudDir cloud(1000);
        // Half the rows the header promises.
        const std::string data = readFile(cloud.dir.file("t.bin"));
        // The header file is left alone and still promises 1000 rows. Three columns of four-byte
        // values stored one after another take 12000 bytes, and 6000 remain: X ends at 4000, but Y
        // would end at 8000.
        quarno_test::writeFile(cloud.dir.file("t.bin"), data.substr(0, data.size() / 2));
        std::vector<std::string> options = {"t.bin"};
        // This option turns the preload off, so the columns are read from the file when the view
        // is made.
        if (!preload)
            options.insert(options.begin(), "--largeimage");
        const quarno_test::ProgramRun run = runViewerProgram(withAxes(options), cloud.dir.path());
        EXPECT_EQ(run.status, 1);
        // One line: the preload's, or (X fits in the half that is there; Y
        // does not) the pipe's.
        EXPECT_EQ(run.err, preload ? "Error: binary data t.bin is shorter than its header says. "
                                     "No data will be pre read.\n"
                                   : "Cannot read column Y of t.bin: the file is shorter than "
                                     "its header says\n");
        // A failed view leaves no image, not even a partly filled one.
        EXPECT_TRUE(cloud.written().empty());
    }
}

TEST(ViewerImages, UserElevationIsClamped)
{
    CloudDir cloud(500);
    const quarno_test::ProgramRun run = runViewerProgram(
        withAxes({"--nodefault", "--camelev", "120", "--out", "steep", "t.bin"}), cloud.dir.path());
    // An elevation out of range is reported but does not fail the run.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "Invalid elevation 120\n");
    const quarno_test::ProgramRun limit = runViewerProgram(
        withAxes({"--nodefault", "--camelev", "89.9", "--out", "limit", "t.bin"}),
        cloud.dir.path());
    // The value 89.9 is accepted without a message, so it lies within the allowed range.
    EXPECT_EQ(limit.err, "");
    // Equal bytes show which elevation the run used in place of 120: the same as for 89.9.
    EXPECT_EQ(readFile(cloud.dir.file("steep.png")), readFile(cloud.dir.file("limit.png")));
}

} // namespace
