// The volume pipelines (slice, isosurface, volume rendering) driven directly
// on small volumes held in memory, and the viewer program on a volume table:
// names, sizes and colour or geometry facts read from the saved images.

#include <gtest/gtest.h>

#include <vtkColorTransferFunction.h>
#include <vtkPiecewiseFunction.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Record/ColumnMemory.h"
#include "Pipes/IsosurfacePipe.h"
#include "Colour/LookTables.h"
#include "Display/PrivateDisplay.h"
#include "Pipes/SlicerPipe.h"
#include "TestSupport.h"
#include "ViewerImageSupport.h"
#include "Pipes/VolumePipe.h"

namespace quarno {}
using namespace quarno;

namespace {

// The sampling loops follow this side length, but many expected values are written out for 32
// cells: the refusal texts name 32 cells and positions 0 to 31, and the tested field range runs
// from -31 to 93. Changing the side means working those out again.
constexpr int kSide = 32;
constexpr int kCells = kSide * kSide * kSide;

// Value at cell (i, j, k) of a field laid out with x fastest.
template <typename F>
std::vector<float> volumeField(F value)
{
    // The innermost loop runs over i, so cell (i, j, k) lands at index i + 32 * (j + 32 * k).
    // Swapping the loops would turn an x ramp into a ramp along another axis without any error.
    std::vector<float> field;
    field.reserve(kCells);
    for (int k = 0; k < kSide; ++k)
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                field.push_back(static_cast<float>(value(i, j, k)));
    return field;
}

// A ball: highest at the centre, falling by one per cell of distance.
std::vector<float> ballField()
{
    return volumeField([](int i, int j, int k) {
        // The centre is at 15.5 in each direction, between cells, so no cell holds the full 20.
        // The eight nearest cells are sqrt(0.75), about 0.87, away and hold about 19.13; a corner
        // is about 26.85 away and holds about -6.85. That is the field range the isosurface tests
        // scale against.
        const double c = (kSide - 1) / 2.0;
        return 20.0 - std::sqrt((i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c));
    });
}

// Fixture for tests that build pipes directly. A test calls holdField() first, then copies options
// into its own view and changes the copy: a view copied earlier would not know the column. Members
// are destroyed in reverse order, so the kept pipe goes before the field, the display, the error
// stream and the scratch directory it was built with.
class VolumePipesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = quarno::DisplaySession::open(errors);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so render() can use the
        // display without checking it again.
        ASSERT_TRUE(display) << errors.str();
        options.volume = "yes";
        options.nRows = kCells;
        options.compSize = {kSide, kSide, kSide};
        options.cellSize = {1.0, 1.0, 1.0};
        options.dataInMemory = true;
        options.preloadData = true;
        options.viewIndex = 4;
        options.noDefault = "yes";
        options.outputName = dir.file("view");
    }

    // The field F held in memory under that name.
    void holdField(const std::vector<float>& values)
    {
        // The values are copied into the member before their address is taken. The column memory
        // is handed a bare pointer, so the array has to outlive the pipes that read it and must
        // not be resized while they do.
        field = values;
        auto memory = std::make_shared<quarno::ColumnMemory>();
        options.memoryColumnIndex["F"] = memory->addBorrowed(field.data());
        options.memoryColumns = memory;
    }

    // Renders the pipe and saves its image; the picture read back.
    template <typename P>
    quarno_test::Picture render(const quarno::QuarnoServerOptions& view, P** keep = nullptr)
    {
        auto pipe = std::make_unique<P>(view, errors);
        // The checks here are the non-fatal kind because GoogleTest's ASSERT macros need a
        // function returning void, and this one returns the picture.
        EXPECT_TRUE(pipe->useDisplay(display->name()));
        EXPECT_EQ(pipe->createPipe(), 0) << errors.str();
        const std::string name = pipe->saveImageAsPng(4);
        EXPECT_EQ(name, dir.file("view.png")) << errors.str();
        // The caller's pointer is set while the pipe is still owned here; ownership moves to the
        // fixture below, which leaves the address unchanged.
        if (keep)
            *keep = pipe.get();
        const quarno_test::Picture picture = quarno_test::readPicture(name);
        // The pipe is torn down before the caller sees it again, so whatever a test reads through
        // the kept pointer, such as fieldRange() or byteRange(), has to survive destroyAll().
        // Objects that may not survive it are checked without render(), as the opacity test does.
        pipe->destroyAll();
        // Storing the pipe keeps the caller's pointer valid after the return. The next render()
        // that keeps a pipe replaces this one and destroys it, so a pointer from an earlier loop
        // pass must not be used after that.
        if (keep)
            kept = std::move(pipe);
        return picture;
    }

    quarno_test::ScratchDir dir;
    std::ostringstream errors;
    std::unique_ptr<quarno::DisplaySession> display;
    std::vector<float> field;
    quarno::QuarnoServerOptions options;
    std::unique_ptr<quarno::Pipe> kept;
};

TEST_F(VolumePipesTest, SliceIntensityFollowsARampAcrossTheCut)
{
    // Rises with the x index only: a z slice is dark on one side, bright on
    // the other, and never darker further along x.
    holdField(volumeField([](int i, int, int) { return 3.0 * i - 7.0; }));
    quarno::QuarnoServerOptions view = options;
    view.slice = "yes";
    view.sliceField = "F";
    view.slicePlane = "z";
    view.slicePlaneAxis = 2;
    view.slicePosition = 16;
    view.colorTableIndex = *quarno::namedColourTableIndex("gray");
    const quarno_test::Picture picture = render<quarno::SlicerPipe>(view);
    const quarno_test::Extent cut = quarno_test::foreground(picture);
    // Fatal, because the scan below needs a wide cut: with an empty one the loop might not run and
    // first and last would both stay at -1.
    ASSERT_GT(cut.width(), 100);
    const int y = (cut.minY + cut.maxY) / 2;
    int previous = -1, first = -1, last = -1;
    // Two pixels are left out at either end, which keeps the scan off the border of the cut.
    for (int x = cut.minX + 2; x <= cut.maxX - 2; ++x) {
        const int level = picture.at(x, y)[0];
        EXPECT_EQ(picture.at(x, y)[1], level) << "grey at " << x;
        // One level of rounding is tolerated against the highest level so far, not against the
        // neighbour. A slow decline is therefore caught: 100, 99, 98 fails at 98, since the
        // running maximum is still 100.
        EXPECT_GE(level, previous - 1) << "at " << x;
        previous = std::max(previous, level);
        if (first < 0)
            first = level;
        last = level;
    }
    // The field runs from -7 to 86 along x, and the picture has to spread that over more than 150
    // of the 255 grey steps. An evenly grey cut would pass the loop above but fail here.
    EXPECT_GT(last - first, 150);
}

TEST_F(VolumePipesTest, SliceRangeIsTheWholeFieldAndAPlaneThatCutsNothingIsRefused)
{
    // The smallest value is 0 + 0 - 31 = -31 and the largest 31 + 62 - 0 = 93. The plane x = 10
    // alone holds only -21 to 72, so a range taken from the cut instead of the whole field would
    // be noticed.
    holdField(volumeField([](int i, int j, int k) { return i + 2 * j - k; }));
    struct Case {
        const char* what;
        int axis;
        int position;
        std::array<double, 3> normal; // of a free plane (axis -1)
        std::string refusal;          // "" for a cut
    };
    const Case cases[] = {
        {"x plane inside", 0, 10, {1, 1, 1}, ""},
        {"y plane at the last index", 1, 31, {1, 1, 1}, ""},
        {"x plane one past the last index", 0, kSide, {1, 1, 1},
         "Invalid slice position 32: the volume has 32 cells along x, at positions 0 to 31\n"},
        {"z plane below the first index", 2, -1, {1, 1, 1},
         "Invalid slice position -1: the volume has 32 cells along z, at positions 0 to 31\n"},
        {"free plane", -1, 0, {0, 0, 1}, ""},
        {"free plane without a direction", -1, 0, {0, 0, 0},
         "Invalid slice plane normal 0 0 0: a plane needs a direction\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quarno::QuarnoServerOptions view = options;
        view.slice = "yes";
        view.sliceField = "F";
        view.slicePlaneAxis = c.axis;
        view.slicePosition = c.position;
        // Axis -1 stands for a free plane, given by a point and a normal; the point (16, 16, 16)
        // lies inside the volume. For the axis planes the normal in the table is not passed on at
        // all.
        if (c.axis < 0) {
            view.slicePlaneNormal = "given";
            view.slicePlanePointXyz = {16, 16, 16};
            view.slicePlaneNormalXyz = c.normal;
            view.camAzimuth = 10;
        }
        // The stream is shared by all cases and the refusal is compared as a whole, so text from
        // an earlier case has to go first.
        errors.str("");
        // A refused plane is checked without useDisplay(): createPipe() has to return -1 and write
        // its message with no display chosen. render() would not do here, since it expects
        // createPipe() to succeed and an image to be saved.
        if (!c.refusal.empty()) {
            quarno::SlicerPipe pipe(view, errors);
            EXPECT_EQ(pipe.createPipe(), -1);
            EXPECT_EQ(errors.str(), c.refusal);
            continue;
        }
        quarno::SlicerPipe* pipe = nullptr;
        const quarno_test::Picture picture = render<quarno::SlicerPipe>(view, &pipe);
        ASSERT_TRUE(pipe);
        EXPECT_EQ(pipe->fieldRange()[0], -31.0);
        EXPECT_EQ(pipe->fieldRange()[1], 93.0);
        EXPECT_EQ(picture.width, 792);
        EXPECT_GT(quarno_test::foreground(picture).pixels, 0);
    }
}

TEST_F(VolumePipesTest, IsosurfaceSilhouetteShrinksAsTheLevelRises)
{
    holdField(ballField());
    long previousPixels = 0;
    int previousWidth = 0;
    // The levels go down so that the ball grows. With a field range of about -6.85 to 19.13, byte
    // levels 200, 150 and 100 become about 13.5, 8.4 and 3.3, which lie about 6.5, 11.6 and 16.7
    // cells from the centre. The last sphere reaches past the faces of the volume, 15.5 cells out,
    // and is cut there.
    for (double byteLevel : {200.0, 150.0, 100.0}) {
        SCOPED_TRACE(byteLevel);
        for (const char* smoothing : {"none", "medium"}) {
            SCOPED_TRACE(smoothing);
            quarno::QuarnoServerOptions view = options;
            view.isosurface = "yes";
            view.isosurfaceField = "F";
            view.isosurfaceValue = byteLevel;
            view.isoSmooth = smoothing;
            view.oneColor = "green";
            quarno::IsosurfacePipe* pipe = nullptr;
            const quarno_test::Picture picture = render<quarno::IsosurfacePipe>(view, &pipe);
            const quarno_test::Extent ball = quarno_test::foreground(picture);
            EXPECT_NEAR(pipe->level(),
                        quarno::isosurfaceLevel(byteLevel, pipe->fieldRange()[0],
                                                pipe->fieldRange()[1]),
                        1e-9);
            ASSERT_GT(ball.pixels, 0);
            // The background is checked too, so it has to be free of red and blue just like the
            // surface.
            for (const quarno_test::Rgb& pixel : picture.pixels)
                ASSERT_TRUE(pixel[0] == 0 && pixel[2] == 0) << "only green is drawn";
            // Growth is compared among the unsmoothed surfaces alone. A smoothed one has to be
            // drawn, in green and at the right level, but its outline is not held against the
            // others.
            if (std::string(smoothing) == "none") {
                // Lower levels lie further out: a wider silhouette each time.
                EXPECT_GT(ball.pixels, previousPixels);
                EXPECT_GT(ball.width(), previousWidth);
                previousPixels = ball.pixels;
                previousWidth = ball.width();
            }
        }
    }
    // The stream is never cleared in this test, so this covers all six renders: a level inside the
    // scale gives no warning.
    EXPECT_EQ(errors.str(), "");
}

// The level is low + byteLevel / 255 * (high - low). For 51 on 100 to 200 that is 100 + 0.2 * 100
// = 120. The last two cases use the range 0 to 255, where the formula returns its input, and show
// that levels outside the byte scale are not clamped.
TEST(IsosurfaceLevel, ByteScaleOfTheFieldRange)
{
    struct Case {
        double byteLevel, low, high, level;
    };
    const Case cases[] = {
        {0, 100, 200, 100}, {255, 100, 200, 200}, {127.5, 100, 200, 150},
        {51, 100, 200, 120}, {-10, 0, 255, -10},   {300, 0, 255, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byteLevel);
        EXPECT_DOUBLE_EQ(quarno::isosurfaceLevel(c.byteLevel, c.low, c.high), c.level);
    }
}

TEST_F(VolumePipesTest, IsosurfaceOutsideTheRangeIsEmptyAndWarnedAboveTheScale)
{
    holdField(ballField());
    // On the ball's range 300 becomes about 23.7, above the highest value, and -10 becomes about
    // -7.9, below the lowest. Neither surface exists, yet render() still expects createPipe() to
    // succeed and an image to be written. Only the level above 255 is warned about.
    for (double byteLevel : {300.0, -10.0}) {
        SCOPED_TRACE(byteLevel);
        errors.str("");
        quarno::QuarnoServerOptions view = options;
        view.isosurfaceField = "F";
        view.isosurfaceValue = byteLevel;
        const quarno_test::Picture picture = render<quarno::IsosurfacePipe>(view);
        EXPECT_EQ(quarno_test::foreground(picture).pixels, 0);
        EXPECT_EQ(errors.str(), byteLevel > 255 ? "Warning: Isosurface value out of range (0-255)\n"
                                                : "");
    }
}

TEST_F(VolumePipesTest, AllRedTransferFunctionDrawsOnlyRed)
{
    holdField(ballField());
    quarno::QuarnoServerOptions view = options;
    view.vRendering = "yes";
    view.vRenderingField = "F";
    view.colorTableIndex = *quarno::namedColourTableIndex("all_red");
    // Red-blue stereo would put one eye in the blue channel: volume
    // rendering draws one image whatever stereo says.
    view.stereo = true;
    view.stereoMode = "RedBlue";
    quarno::VolumePipe* pipe = nullptr;
    const quarno_test::Picture picture = render<quarno::VolumePipe>(view, &pipe);
    long red = 0;
    for (const quarno_test::Rgb& pixel : picture.pixels) {
        // No pixel may carry green or blue, background included. The count below then makes sure
        // that an entirely black picture does not pass.
        ASSERT_EQ(pixel[1], 0);
        ASSERT_EQ(pixel[2], 0);
        red += pixel[0] > 0;
    }
    EXPECT_GT(red, 1000);
}

TEST_F(VolumePipesTest, VolumeFieldBecomesBytesWithDefaultOpacity)
{
    // -10 .. 30 along x.
    holdField(volumeField([](int i, int, int) { return -10.0 + 40.0 * i / (kSide - 1); }));
    quarno::QuarnoServerOptions view = options;
    view.vRenderingField = "F";
    // Unequal cells make the 32-cell cube a box of 16 by 64 by 32. The byte range depends on the
    // values alone and has to stay the same.
    view.cellSize = {0.5, 2.0, 1.0};
    quarno::VolumePipe* pipe = nullptr;
    const quarno_test::Picture picture = render<quarno::VolumePipe>(view, &pipe);
    EXPECT_GT(quarno_test::foreground(picture).pixels, 0);
    // The scale is 255 / (30 - -10) = 6.375, so -10 goes to byte 0 and 30 to 40 * 6.375 = 255.
    EXPECT_EQ(pipe->byteRange()[0], 0.0);
    EXPECT_EQ(pipe->byteRange()[1], 255.0);
}

TEST_F(VolumePipesTest, VolumeOpacityAndColoursOnTheByteScale)
{
    holdField(volumeField([](int i, int, int) { return -10.0 + 40.0 * i / (kSide - 1); }));
    struct Case {
        const char* what;
        std::vector<int> ids;
        std::vector<double> alphas;
    };
    const Case cases[] = {
        {"default opacity ramp", {}, {}},
        {"palette points in file order", {0, 40, 200, 255}, {0.0, 0.5, 0.1, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quarno::QuarnoServerOptions view = options;
        view.vRenderingField = "F";
        view.paletteIds = c.ids;
        view.paletteA = c.alphas;
        view.paletteR.assign(c.ids.size(), 1.0);
        view.paletteG.assign(c.ids.size(), 1.0);
        view.paletteB.assign(c.ids.size(), 1.0);
        if (!c.ids.empty())
            view.colorTableIndex = -1;
        // The pipe is built here and not through render(), because its opacity and colour
        // functions are read while it is alive, before destroyAll(). No image is saved.
        auto pipe = std::make_unique<quarno::VolumePipe>(view, errors);
        ASSERT_TRUE(pipe->useDisplay(display->name()));
        ASSERT_EQ(pipe->createPipe(), 0) << errors.str();
        vtkPiecewiseFunction* opacity = pipe->opacities();
        // Without palette points the expected opacity is a straight ramp of two nodes, from 0 at
        // byte 0 to 0.2 at byte 255. With them, each id is a node position and its alpha the value
        // there, including the drop from 0.5 to 0.1.
        const std::vector<int> ids = c.ids.empty() ? std::vector<int>{0, 255} : c.ids;
        const std::vector<double> alphas =
            c.ids.empty() ? std::vector<double>{0.0, 0.2} : c.alphas;
        ASSERT_EQ(opacity->GetSize(), static_cast<int>(ids.size()));
        for (std::size_t k = 0; k < ids.size(); ++k) {
            // VTK fills four numbers per node: position, value, midpoint and sharpness. The first
            // two are compared. VTK keeps its nodes sorted by position, so the ids of a case have
            // to be in rising order for index k to match.
            double node[4];
            opacity->GetNodeValue(static_cast<int>(k), node);
            EXPECT_EQ(node[0], ids[k]);
            EXPECT_EQ(node[1], alphas[k]);
        }
        double range[2];
        pipe->colours()->GetRange(range);
        EXPECT_EQ(range[0], 0.0);
        // The last colour node may sit up to 2.55 short of 255, one hundredth of the scale, while
        // the first must be at 0 exactly.
        EXPECT_NEAR(range[1], 255.0, 255.0 / 100);
        pipe->destroyAll();
    }
}

TEST_F(VolumePipesTest, ConstantVolumeMapsToByteZeroWithoutColours)
{
    // A range of zero width gives the scale 0 instead of a division by zero, so a constant field
    // of 5 maps to (5 - 5) * 0 = 0 throughout. The pipe still has to build and save its image,
    // here with showLut set.
    EXPECT_EQ(quarno::byteScale(5.0, 5.0), 0.0);
    EXPECT_EQ(quarno::byteScale(-10.0, 30.0), 255.0 / 40.0);
    holdField(std::vector<float>(kCells, 5.0f));
    quarno::QuarnoServerOptions view = options;
    view.vRenderingField = "F";
    view.showLut = true;
    quarno::VolumePipe* pipe = nullptr;
    render<quarno::VolumePipe>(view, &pipe);
    EXPECT_EQ(pipe->byteRange()[0], 0.0);
    EXPECT_EQ(pipe->byteRange()[1], 0.0);
}

TEST_F(VolumePipesTest, AFieldThatCannotBeReadFailsEachPipe)
{
    // Not in memory: the data file is read, and it is not there.
    quarno::QuarnoServerOptions view = options;
    view.dataInMemory = false;
    view.preloadData = false;
    view.inputFile = dir.file("absent.bin");
    // One record serves all three pipes, each of which looks at its own field option. holdField()
    // is not called, so there is no column in memory to fall back on.
    view.sliceField = view.isosurfaceField = view.vRenderingField = "F";
    view.slicePlaneAxis = 0;
    std::vector<std::unique_ptr<quarno::Pipe>> pipes;
    pipes.push_back(std::make_unique<quarno::SlicerPipe>(view, errors));
    pipes.push_back(std::make_unique<quarno::IsosurfacePipe>(view, errors));
    pipes.push_back(std::make_unique<quarno::VolumePipe>(view, errors));
    for (auto& pipe : pipes) {
        errors.str("");
        ASSERT_TRUE(pipe->useDisplay(display->name()));
        EXPECT_EQ(pipe->createPipe(), -1);
        const std::string message = errors.str();
        EXPECT_NE(message.find("absent.bin"), std::string::npos) << message;
        // Exactly one line per failure: the message has to name the file and must not be reported
        // a second time further up.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        // Teardown has to work on a pipe whose createPipe() failed, too.
        pipe->destroyAll();
    }
}

// A volume table "vol.bin" with one field F, as the importer writes it.
void writeVolumeTable(const std::string& path, const std::vector<float>& values,
                      double cellSize = 1.0)
{
    // The raw floats, four bytes each and x fastest, make 131072 bytes for the full volume. The
    // header declares them little endian.
    std::string data(reinterpret_cast<const char*>(values.data()), values.size() * 4);
    quarno_test::writeFile(path, data);
    std::ostringstream header;
    // Line by line: the value type, the number of fields, the cell count with the three sides and
    // three cell sizes, the byte order, and the field name. For cell size 3 the third line reads
    // "32768 32 32 32 3 3 3".
    header << "float\n1\n" << values.size() << ' ' << kSide << ' ' << kSide << ' ' << kSide
           << ' ' << cellSize << ' ' << cellSize << ' ' << cellSize << "\nlittle\nF\n";
    quarno_test::writeFile(path + ".head", header.str());
}

TEST(VolumeImages, EachTechniqueWritesItsNamedImageFromTheFile)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"x slice at 10",
         {"--volume", "--slice", "--slicefield", "F", "--sliceplane", "x", "--sliceposition",
          "10", "--out", "cut at 10"},
         {"cut at 10.png"}},
        {"isosurface, four default views",
         {"--volume", "--isosurface", "--isosurfacefield", "F", "--isosurfacevalue", "120",
          "--out", "iso"},
         {"iso0.png", "iso1.png", "iso2.png", "iso3.png"}},
        {"volume rendering, one view",
         {"--volume", "--vrendering", "--vrenderingfield", "F", "--nodefault", "--out", "vr"},
         {"vr.png"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, so that the listing at the end shows only what this run
        // wrote.
        quarno_test::ScratchDir dir;
        writeVolumeTable(dir.file("vol.bin"), ballField(), 3.0);
        std::vector<std::string> arguments = c.arguments;
        // The table is named relative to the directory handed to the run, and comes after the
        // options.
        arguments.push_back("vol.bin");
        const quarno_test::ProgramRun run = quarno_test::runViewerProgram(arguments, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        for (const std::string& name : c.written) {
            EXPECT_EQ(quarno_test::pngSize(dir.file(name)), (std::array<int, 2>{792, 566}))
                << name;
            EXPECT_GT(quarno_test::foreground(quarno_test::readPicture(dir.file(name))).pixels, 0)
                << name;
        }
        std::vector<std::string> entries;
        for (const std::string& name : dir.entries()) {
            // Everything except the table, its header and .xml files counts as output. The
            // comparison is with the full list, so an extra image fails as well as a missing one;
            // the names in a case have to be in sorted order.
            if (name != "vol.bin" && name != "vol.bin.head" && name.find(".xml") == std::string::npos)
                entries.push_back(name);
        }
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, c.written);
    }
}

} // namespace
