// The two splatting pipelines: the image-data export read back with VTK's
// reader, and the smoothed points, whose splat a run computes once.

#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkNew.h>
#include <vtkSmartPointer.h>
#include <vtkXMLImageDataReader.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Record/ColumnMemory.h"
#include "Pipes/ImageDataPipe.h"
#include "Display/PrivateDisplay.h"
#include "Pipes/SmoothedPointsPipe.h"
#include "TestSupport.h"
#include "ViewerImageSupport.h"

namespace {

// Checks the file names, radius and written volume of ImageDataPipe, and how often
// SmoothedPointsPipe splats during a run. The fixture opens a display and fills a box of known
// size, so expected spacings and bounds can be worked out by hand. exported() runs a whole export
// from the shared options and reads the file back, while the smoothed-points tests give each pipe
// its own copy of those options. The pipes work on the fixture's columns through plain pointers,
// so the columns stay as they are once SetUp is done.
class SplatPipesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = quarno::DisplaySession::open(errors);
        ASSERT_TRUE(display) << errors.str();
        // A box of 10 x 5 x 2 units with its corners at the origin and
        // (10, 5, 2), filled with the test cloud.
        columns = quarno_test::cloudColumns(2000);
        const float extent[3] = {10.0f, 5.0f, 2.0f};
        for (int a = 0; a < 3; ++a) {
            // Maps -1 to 1 onto 0 to the side length: 0.2 on the 10-unit axis becomes 1.2 * 0.5 *
            // 10 = 6.
            for (float& value : columns[a])
                value = (value + 1.0f) * 0.5f * extent[a];
            // Rows 0 and 1 are pinned to two opposite corners. This makes the bounds exactly 10 x
            // 5 x 2, which the spacing and origin checks rely on; the cloud alone need not touch
            // the edges.
            columns[a][0] = 0.0f;
            columns[a][1] = extent[a];
        }
        auto memory = std::make_shared<quarno::ColumnMemory>();
        const char* names[] = {"X", "Y", "Z"};
        // The pointers carry no length, so nRows below must equal the 2000 rows generated above.
        for (int axis = 0; axis < 3; ++axis)
            options.memoryColumnIndex[names[axis]] = memory->addBorrowed(columns[axis].data());
        options.memoryColumns = memory;
        options.dataInMemory = true;
        options.nRows = 2000;
        options.xField = "X";
        options.yField = "Y";
        options.zField = "Z";
    }

    // The image data the export writes with sample counts dims under
    // dir/stem, read back from its file.
    vtkSmartPointer<vtkImageData> exported(const quarno_test::ScratchDir& dir,
                                           const std::string& stem, std::array<int, 3> dims)
    {
        // Writes into the fixture's own options, so these settings stay in force for the rest of
        // the test.
        options.vtkImage = "yes";
        options.vtkImDims = {dims[0], dims[1], dims[2]};
        options.outputName = dir.file(stem);
        quarno::ImageDataPipe pipe(options, errors);
        EXPECT_EQ(pipe.createPipe(), 0) << errors.str();
        // The pipe is torn down before the file is read, so the returned image comes from the disk
        // and not from the pipe.
        pipe.destroyAll();
        vtkNew<vtkXMLImageDataReader> reader;
        reader->SetFileName(dir.file(stem + ".vti").c_str());
        reader->Update();
        // The smart pointer returned takes its own reference, which keeps the image alive after
        // the reader goes out of scope.
        return reader->GetOutput();
    }

    std::ostringstream errors;
    std::unique_ptr<quarno::DisplaySession> display;
    std::vector<std::vector<float>> columns;
    quarno::QuarnoServerOptions options;
};

// Only the last path component counts. In a.vti.d/x the extension sits in the directory name and
// .vti is still added, while a.vti.old holds it in the file name and is left alone.
TEST(ImageDataNames, VtiIsAppendedUnlessTheNameHoldsIt)
{
    EXPECT_EQ(quarno::ImageDataPipe::fileNameFor("cloud"), "cloud.vti");
    EXPECT_EQ(quarno::ImageDataPipe::fileNameFor("cloud.vti"), "cloud.vti");
    EXPECT_EQ(quarno::ImageDataPipe::fileNameFor("a.vti.old"), "a.vti.old");
    EXPECT_EQ(quarno::ImageDataPipe::fileNameFor("a.vti.d/x"), "a.vti.d/x.vti");
    EXPECT_EQ(quarno::ImageDataPipe::fileNameFor("QuarnoServerImage"), "QuarnoServerImage.vti");
}

// The expected radius is the longest side squared over 100 times that axis's sample count: 10 * 10
// / (128 * 100) = 0.0078125. When x and y tie, y's count is taken: 4 * 4 / (20 * 100) = 0.008,
// where x's 10 samples would give 0.016. Bounds without a positive side give 0.
TEST(ImageDataRadius, TheLongestExtentAndItsSamplesSetTheRadius)
{
    struct Case {
        const char* name;
        std::array<double, 6> bounds;
        std::array<int, 3> dims;
        float expected;
    };
    const std::vector<Case> cases = {
        {"10 x 5 x 2 at 128", {0, 10, 0, 5, 0, 2}, {128, 128, 128}, 0.0078125f},
        {"equal x and y: y's samples", {0, 4, 0, 4, 0, 1}, {10, 20, 40}, 16.0f / 2000.0f},
        {"one position", {3, 3, 3, 3, 3, 3}, {128, 128, 128}, 0.0f},
        {"empty bounds", {1, -1, 1, -1, 1, -1}, {128, 128, 128}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(quarno::ImageDataPipe::splatRadius(c.bounds.data(), c.dims, 1.0f),
                        c.expected);
    }
}

TEST_F(SplatPipesTest, TheImageDataFileHoldsTheSplatOverTheModelBounds)
{
    quarno_test::ScratchDir dir;
    const vtkSmartPointer<vtkImageData> image = exported(dir, "cloud", {32, 32, 16});
    int extent[6];
    image->GetExtent(extent);
    // Extents are inclusive indexes, so 32 samples run from 0 to 31.
    EXPECT_EQ((std::array<int, 6>{extent[0], extent[1], extent[2], extent[3], extent[4], extent[5]}),
              (std::array<int, 6>{0, 31, 0, 31, 0, 15}));
    // The splatter pads the points' bounds by radius x longest side: the
    // radius is 10 * 10 / (32 * 100) of 10 units.
    const double pad = 10.0 * 10.0 / 3200.0 * 10.0;
    const double sides[3] = {10.0, 5.0, 2.0};
    const int samples[3] = {32, 32, 16};
    for (int a = 0; a < 3; ++a) {
        SCOPED_TRACE(a);
        // n samples span n - 1 intervals. The pad is 0.03125 * 10 = 0.3125 on each side, so x
        // gives 10.625 / 31 and z gives 2.625 / 15 = 0.175.
        EXPECT_NEAR(image->GetSpacing()[a], (sides[a] + 2 * pad) / (samples[a] - 1), 1e-5);
        EXPECT_NEAR(image->GetOrigin()[a], -pad, 1e-5);
    }
    ASSERT_NE(image->GetPointData()->GetScalars(), nullptr);
    double range[2];
    image->GetPointData()->GetScalars()->GetRange(range);
    // An all-zero volume would pass the geometry checks above; a positive maximum shows that
    // points were splatted into it.
    EXPECT_GT(range[1], 0.0);
    EXPECT_TRUE(errors.str().empty()) << errors.str();
}

// A single sample along x has no thickness. All three counts are then replaced, including the two
// usable 8s, and the run goes on with a warning.
TEST_F(SplatPipesTest, DimensionsThatAreNoVolumeGiveFiftyPerAxisAfterAWarning)
{
    quarno_test::ScratchDir dir;
    int dims[3];
    // GetDimensions copies into dims while the temporary image still exists, which is until the
    // end of this statement.
    exported(dir, "flat", {1, 8, 8})->GetDimensions(dims);
    EXPECT_EQ((std::array<int, 3>{dims[0], dims[1], dims[2]}), (std::array<int, 3>{50, 50, 50}));
    EXPECT_EQ(errors.str(), "Warning: vtkimsize 1 8 8 is no volume: 50 50 50 used\n");
}

TEST_F(SplatPipesTest, AnUnwritableImageDataFileFailsTheView)
{
    quarno_test::ScratchDir dir;
    options.vtkImage = "yes";
    options.vtkImDims = {8, 8, 8};
    // The parent directories do not exist, so the file cannot be created.
    options.outputName = dir.file("no/such/dir/cloud");
    quarno::ImageDataPipe pipe(options, errors);
    EXPECT_EQ(pipe.createPipe(), -1);
    pipe.destroyAll();
    EXPECT_NE(errors.str().find("Cannot write image data " + dir.file("no/such/dir/cloud.vti")),
              std::string::npos)
        << errors.str();
    const std::string message = errors.str();
    // Exactly one line break means the failure is reported once, with no second message behind it.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
}

TEST_F(SplatPipesTest, FourViewsSplatOnceAndLeaveNoVolumeFile)
{
    quarno_test::ScratchDir dir;
    options.mode = "smooth";
    options.outputName = dir.file("smooth");
    // A file where a splat cache could be looked for is never taken.
    options.inputFile = dir.file("cloud.bin");
    const std::string planted = dir.file("cloud.bin.vti");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the first pipe is made.
    std::ofstream(planted) << "not image data";
    std::vector<std::string> images;
    for (int view = 0; view < 4; ++view) {
        SCOPED_TRACE(view);
        quarno::QuarnoServerOptions viewOptions = options;
        viewOptions.viewIndex = view;
        auto pipe = std::make_unique<quarno::SmoothedPointsPipe>(viewOptions, errors);
        ASSERT_TRUE(pipe->useDisplay(display->name()));
        ASSERT_EQ(pipe->createPipe(), 0) << errors.str();
        images.push_back(pipe->saveImageAsPng(view));
        pipe->destroyAll();
        // Asked through the original options although the pipes got copies, so the count belongs
        // to the run they share. It must read 1 after the first view and still be 1 after the
        // fourth.
        EXPECT_EQ(quarno::SmoothedPointsPipe::splatsOfRun(options), 1);
        // The cloud shows: its red and yellow light some pixels.
        const quarno_test::Picture picture = quarno_test::readPicture(images.back());
        const quarno_test::Extent lit = quarno_test::foreground(picture);
        EXPECT_GT(lit.pixels, 100);
    }
    // Unchanged content shows that the file was not overwritten with a volume either.
    EXPECT_EQ(quarno_test::readFile(planted), "not image data");
    EXPECT_EQ(images.back(), dir.file("smooth3.png"));
    EXPECT_TRUE(errors.str().empty()) << errors.str();
}

TEST_F(SplatPipesTest, AnotherTableInTheSameRunIsSplattedAnew)
{
    quarno_test::ScratchDir dir;
    options.outputName = dir.file("smooth");
    for (const char* x : {"X", "Y"}) {
        SCOPED_TRACE(x);
        // Both passes copy the same options and so belong to one run; a splat kept from the X pass
        // would be at hand in the Y pass and must not be used.
        quarno::QuarnoServerOptions viewOptions = options;
        viewOptions.xField = x;
        auto pipe = std::make_unique<quarno::SmoothedPointsPipe>(viewOptions, errors);
        ASSERT_TRUE(pipe->useDisplay(display->name()));
        ASSERT_EQ(pipe->createPipe(), 0) << errors.str();
        double bounds[6];
        pipe->splatVolume()->GetBounds(bounds);
        // X spans 10 units, Y 5: the volume follows the new table.
        EXPECT_NEAR(bounds[1] - bounds[0], std::string(x) == "X" ? 10.3 : 5.15, 0.02);
        pipe->destroyAll();
    }
}

} // namespace
