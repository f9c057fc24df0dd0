// The views of one run that differ only in camera are drawn by one pipe that
// turns its scene from view to view: each turned view must be the image a
// pipe built for that view alone draws, and a volume keeps its proportions
// in every view of the program's series.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Record/ColumnMemory.h"
#include "Pipes/PipeRegistry.h"
#include "Display/PrivateDisplay.h"
#include "RampTableSupport.h"
#include "TestSupport.h"
#include "ViewerImageSupport.h"

namespace quarno {}
using namespace quarno;

namespace {

constexpr int kSide = 16;

// A ball of radius 6 on a kSide^3 grid, x fastest: highest at the centre,
// 0 (transparent when volume rendered) outside.
std::vector<float> ballField()
{
    std::vector<float> field;
    const double c = (kSide - 1) / 2.0;
    for (int k = 0; k < kSide; ++k)
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i)
                field.push_back(static_cast<float>(std::max(
                    0.0,
                    6.0 - std::sqrt((i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c)))));
    return field;
}

// The four default views and a user view with azimuth, elevation and zoom.
QuarnoServerOptions viewOf(QuarnoServerOptions options, int view, const std::string& stem)
{
    options.outputName = stem;
    options.viewIndex = view;
    if (view == 4) {
        options.camAzimuth = 30.0;
        options.camElevation = 20.0;
        options.zoom = 1.5;
    }
    return options;
}

class ViewTurnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = DisplaySession::open(errors);
        ASSERT_TRUE(display) << errors.str();
    }

    std::string saved(Pipe& pipe, int view)
    {
        const std::string name = pipe.saveImageAsPng(view);
        EXPECT_FALSE(name.empty()) << errors.str();
        return name;
    }

    quarno_test::ScratchDir dir;
    std::ostringstream errors;
    std::unique_ptr<DisplaySession> display;
};

TEST_F(ViewTurnTest, EachTurnedViewIsTheImageOfAPipeBuiltForIt)
{
    const std::vector<std::vector<float>> cloud = quarno_test::cloudColumns(400);
    const std::vector<float> ball = ballField();

    QuarnoServerOptions points = quarno_test::tableOptions(400);
    quarno_test::loadColumns(points, cloud);
    // A colour bar is drawn once before the camera is set, and the axes
    // pick their edges for the camera: both must follow each turn.
    points.color = "yes";
    points.colorScalar = "Z";
    points.colorScalarColumn = 2;
    points.showLut = true;
    points.showAxes = true;
    points.showBox = true;
    points.backColor = "white";
    points.imageSize = "small";

    QuarnoServerOptions surface;
    surface.volume = "yes";
    surface.isosurface = "yes";
    surface.isosurfaceField = "F";
    surface.isosurfaceValue = 128;
    surface.nRows = kSide * kSide * kSide;
    surface.compSize = {kSide, kSide, kSide};
    surface.cellSize = {1.0, 1.0, 2.0};
    surface.dataInMemory = true;
    surface.memoryColumns = std::make_shared<ColumnMemory>();
    surface.memoryColumnIndex["F"] = surface.memoryColumns->addBorrowed(ball.data());
    surface.showAxes = true;
    surface.imageSize = "small";

    struct Case {
        const char* what;
        PipeKind kind;
        QuarnoServerOptions options;
    };
    const Case cases[] = {
        {"points with colour bar, axes and box", PipeKind::Points, points},
        {"isosurface with axes", PipeKind::Isosurface, surface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Pipe> turned =
            makePipe(c.kind, viewOf(c.options, 0, dir.file("turned")), errors);
        ASSERT_TRUE(turned && turned->useDisplay(display->name()));
        ASSERT_EQ(turned->createPipe(), 0) << errors.str();
        saved(*turned, 0);
        // Turned one after the other: each view starts from the scene's own
        // framing, not from the camera of the view before.
        for (const int view : {2, 1, 4}) {
            SCOPED_TRACE("view " + std::to_string(view));
            const QuarnoServerOptions options = viewOf(c.options, view, dir.file("turned"));
            ASSERT_TRUE(turned->turnToView(options));
            const std::string turnedImage = saved(*turned, view);

            std::unique_ptr<Pipe> fresh =
                makePipe(c.kind, viewOf(c.options, view, dir.file("fresh")), errors);
            ASSERT_TRUE(fresh && fresh->useDisplay(display->name()));
            ASSERT_EQ(fresh->createPipe(), 0) << errors.str();
            const std::string freshImage = saved(*fresh, view);
            fresh->destroyAll();

            ASSERT_FALSE(turnedImage.empty());
            EXPECT_TRUE(quarno_test::readFile(turnedImage) == quarno_test::readFile(freshImage))
                << turnedImage << " differs from " << freshImage;
        }
        turned->destroyAll();
    }
}

TEST_F(ViewTurnTest, APipeWithoutAFramedSceneDoesNotTurn)
{
    QuarnoServerOptions options = quarno_test::tableOptions(10);
    std::unique_ptr<Pipe> pipe = makePipe(PipeKind::Points, options, errors);
    ASSERT_TRUE(pipe);
    options.viewIndex = 1;
    EXPECT_FALSE(pipe->turnToView(options));
}

// A ball is as wide as it is high in every view of one run: a window drawn
// before it had its size stretches the ray-cast image across the window
// (which a new window for each view did now and then, mostly from the third
// view on).
TEST(VolumeViewSeries, ABallLooksRoundInEveryView)
{
    quarno_test::ScratchDir dir;
    const std::vector<float> ball = ballField();
    std::string data(reinterpret_cast<const char*>(ball.data()), ball.size() * 4);
    quarno_test::writeFile(dir.file("cube.bin"), data);
    std::ostringstream header;
    header << "float\n1\n" << ball.size() << ' ' << kSide << ' ' << kSide << ' ' << kSide
           << " 1 1 1\nlittle\nF\n";
    quarno_test::writeFile(dir.file("cube.bin.head"), header.str());
    const quarno_test::ProgramRun run = quarno_test::runViewerProgram(
        {"--volume", "--vrendering", "--vrenderingfield", "F", "--out", "cube", "cube.bin"},
        dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    for (int view = 0; view < 4; ++view) {
        SCOPED_TRACE("view " + std::to_string(view));
        const quarno_test::Extent drawn = quarno_test::foreground(
            quarno_test::readPicture(dir.file("cube" + std::to_string(view) + ".png")));
        ASSERT_GT(drawn.pixels, 0);
        // The voxels' steps leave a few pixels between the two.
        EXPECT_LE(std::abs(drawn.width() - drawn.height()), drawn.height() / 20)
            << drawn.width() << " x " << drawn.height();
    }
}

} // namespace
