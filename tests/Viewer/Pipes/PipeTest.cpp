// The pipeline base driven directly: the camera that views share through
// the options record, and the image of every rendered view.

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Record/ColumnMemory.h"
#include "Pipes/PointsPipe.h"
#include "Display/PrivateDisplay.h"
#include "TestSupport.h"
#include "ViewerImageSupport.h"

namespace quarno {}
using namespace quarno;

namespace {

// A points pipe whose camera record can be read after its view.
class CameraProbe : public quarno::PointsPipe {
public:
    using PointsPipe::PointsPipe;
    // Has the pipe write its camera into a fresh record. The test calls it between createPipe and
    // destroyAll, while the view still exists.
    quarno::KaleiroCamera camera()
    {
        quarno::KaleiroCamera record;
        setCamera(&record);
        return record;
    }

    // How many of the points lie outside the depth range the view draws.
    int pointsClippedAway(const std::vector<std::vector<float>>& columns)
    {
        vtkCamera* camera = renderer->GetActiveCamera();
        double position[3], focal[3], range[2];
        camera->GetPosition(position);
        camera->GetFocalPoint(focal);
        camera->GetClippingRange(range);
        double direction[3], length = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            direction[axis] = focal[axis] - position[axis];
            // Holds the sum of squares until the square root after the loop; direction itself
            // stays unnormalized and is divided by length where the depth is taken.
            length += direction[axis] * direction[axis];
        }
        length = std::sqrt(length);
        int clipped = 0;
        for (std::size_t row = 0; row < columns[0].size(); ++row) {
            double depth = 0.0;
            // Projects the offset from the camera onto the view direction. With the camera at (0,
            // 0, 30) looking at the origin, a point at z = 1 has depth (1 - 30) * -30 / 30 = 29,
            // which is comparable with the clipping range.
            for (int axis = 0; axis < 3; ++axis)
                depth += (columns[axis][row] - position[axis]) * direction[axis] / length;
            if (depth < range[0] || depth > range[1])
                ++clipped;
        }
        return clipped;
    }
};

// Holds what the pipes refer to: the error stream, the display and the columns whose addresses are
// put in options. Tests change copies of options, so the base record keeps its plain X, Y, Z
// table.
class PipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = quarno::DisplaySession::open(errors);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so render can use display
        // without a null check.
        ASSERT_TRUE(display) << errors.str();
        columns = quarno_test::cloudColumns(200);
        auto memory = std::make_shared<quarno::ColumnMemory>();
        const char* names[] = {"X", "Y", "Z"};
        // Only a bare pointer is handed over, with no length. The row count set below must
        // therefore match the 200 rows made above, and columns must not be resized afterwards.
        for (int axis = 0; axis < 3; ++axis)
            options.memoryColumnIndex[names[axis]] = memory->addBorrowed(columns[axis].data());
        options.memoryColumns = memory;
        options.dataInMemory = true;
        options.nRows = 200;
        options.xField = "X";
        options.yField = "Y";
        options.zField = "Z";
    }

    // Joins the display before createPipe draws the view. The checks are non-fatal, so a pipe
    // comes back even after a failure; the caller calls destroyAll when done with it.
    std::unique_ptr<CameraProbe> render(const quarno::QuarnoServerOptions& viewOptions)
    {
        auto pipe = std::make_unique<CameraProbe>(viewOptions, errors);
        EXPECT_TRUE(pipe->useDisplay(display->name()));
        EXPECT_EQ(pipe->createPipe(), 0) << errors.str();
        return pipe;
    }

    // Declared first and so destroyed last: the display session and the pipes are given this
    // stream.
    std::ostringstream errors;
    std::unique_ptr<quarno::DisplaySession> display;
    std::vector<std::vector<float>> columns;
    quarno::QuarnoServerOptions options;
};

TEST_F(PipeTest, AnUnsetCameraValueTakesTheViewBefore)
{
    quarno::QuarnoServerOptions first = options;
    first.camPosSet = true;
    first.camPos = {1.0, 2.0, 30.0};
    std::unique_ptr<CameraProbe> pipe = render(first);
    // The first pipe is gone before the value is read, so what the next view takes over cannot
    // live in the pipe.
    pipe->destroyAll();
    pipe.reset();
    // The option setter's record sees what the copy's camera used.
    EXPECT_EQ(options.camPosUsed[2], 30.0);

    // Copied from options and not from first, whose camPos would carry the answer along. The
    // position 1, 2, 30 can reach this view only through state that the copies share.
    quarno::QuarnoServerOptions second = options;
    second.camPosSet = true;
    second.camPos = {quarno::kInvalidCam, quarno::kInvalidCam, quarno::kInvalidCam};
    pipe = render(second);
    const quarno::KaleiroCamera camera = pipe->camera();
    EXPECT_EQ(camera.position, (std::array<double, 3>{1.0, 2.0, 30.0}));
    pipe->destroyAll();
}

TEST_F(PipeTest, TheUserViewAtTheDefaultCameraIsSaved)
{
    quarno_test::ScratchDir dir;
    quarno::QuarnoServerOptions view = options;
    view.viewIndex = 4;
    view.noDefault = "yes";
    view.outputName = dir.file("still");
    std::unique_ptr<CameraProbe> pipe = render(view);
    // The user view's file name gets no view number, although 4 is passed in.
    EXPECT_EQ(pipe->saveImageAsPng(4), dir.file("still.png"));
    pipe->destroyAll();
    EXPECT_EQ(quarno_test::pngSize(dir.file("still.png")), (std::array<int, 2>{792, 566}));
}

// A flat cloud framed face-on and then turned keeps every point in the
// depth range it is drawn with, in every default view and a user view.
TEST_F(PipeTest, ATurnedViewDrawsTheWholeFlatCloud)
{
    std::vector<std::vector<float>> flat = columns;
    // Leaves z within about 0.001 of zero. Seen face-on the cloud has almost no depth, but once
    // turned its x and y sides reach along the view direction, so a depth range fitted before the
    // turn would cut points off.
    for (float& z : flat[2])
        z *= 0.001f;
    quarno::QuarnoServerOptions flatOptions = options;
    auto memory = std::make_shared<quarno::ColumnMemory>();
    const char* names[] = {"X", "Y", "Z"};
    // The indexes belong to the new column memory, so they are replaced together with it; the old
    // ones would refer to the fixture's memory.
    for (int axis = 0; axis < 3; ++axis)
        flatOptions.memoryColumnIndex[names[axis]] = memory->addBorrowed(flat[axis].data());
    flatOptions.memoryColumns = memory;
    for (int viewIndex : {0, 1, 2, 3, 4}) {
        quarno::QuarnoServerOptions view = flatOptions;
        view.viewIndex = viewIndex;
        view.camAzimuth = 30.0;
        view.camElevation = 60.0;
        std::unique_ptr<CameraProbe> pipe = render(view);
        EXPECT_EQ(pipe->pointsClippedAway(flat), 0) << "view " << viewIndex;
        pipe->destroyAll();
    }
}

} // namespace
