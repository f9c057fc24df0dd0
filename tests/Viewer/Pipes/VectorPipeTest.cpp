// The vector pipeline driven directly on columns held in memory: glyph
// length and direction, the magnitude colouring and its bar, the window.

#include <gtest/gtest.h>

#include <vtkGlyph3D.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Record/ColumnMemory.h"
#include "Display/PrivateDisplay.h"
#include "TestSupport.h"
#include "Pipes/VectorPipe.h"
#include "ViewerImageSupport.h"

namespace {

// A vector pipe whose lookup table can be read after its view.
class VectorProbe : public quarno::VectorPipe {
public:
    using VectorPipe::VectorPipe;
    // GetTableRange points into the lookup table itself; copying the two values lets the result
    // outlive the pipe.
    std::array<double, 2> tableRange() const
    {
        const double* range = lookupTable->GetTableRange();
        return {range[0], range[1]};
    }
};

// table() fills columns and returns options that point into them, and render() draws from those
// options. Another call to table() replaces the data, so the loops destroy one pipe before
// building the next table.
class VectorPipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        display = quarno::DisplaySession::open(errors);
        ASSERT_TRUE(display) << errors.str();
    }

    // One row per vector, all at the origin shifted along Y by the row.
    quarno::QuarnoServerOptions table(const std::vector<std::array<float, 3>>& vectors,
                                      const std::vector<float>& colour = {})
    {
        // Drops the rows of an earlier call. Columns 0 to 2 hold the position, 3 to 5 the vector
        // and 6 the optional colour.
        columns.assign(7, {});
        for (std::size_t i = 0; i < vectors.size(); ++i) {
            columns[0].push_back(0.0f);
            columns[1].push_back(static_cast<float>(10 * i));
            columns[2].push_back(0.0f);
            for (int a = 0; a < 3; ++a)
                columns[3 + a].push_back(vectors[i][a]);
        }
        // Needs one value per vector when given. When empty, the name C is not registered below,
        // so the table has six columns.
        columns[6] = colour;
        // Addresses are taken only after the columns are filled, because push_back may move a
        // column's storage.
        auto memory = std::make_shared<quarno::ColumnMemory>();
        quarno::QuarnoServerOptions options;
        const char* names[] = {"X", "Y", "Z", "VX", "VY", "VZ", "C"};
        for (int c = 0; c < (colour.empty() ? 6 : 7); ++c)
            options.memoryColumnIndex[names[c]] = memory->addBorrowed(columns[c].data());
        options.memoryColumns = memory;
        options.dataInMemory = true;
        options.nRows = static_cast<int>(vectors.size());
        options.xField = "X";
        options.yField = "Y";
        options.zField = "Z";
        options.vxField = "VX";
        options.vyField = "VY";
        options.vzField = "VZ";
        options.vector = "yes";
        // Draws a vector as a plain line with two end points, which is what the glyph test
        // measures.
        options.vectorLine = true;
        return options;
    }

    // The display is joined before createPipe draws. The caller must call destroyAll, and must
    // keep the fixture's columns unchanged until then.
    std::unique_ptr<VectorProbe> render(const quarno::QuarnoServerOptions& options)
    {
        auto pipe = std::make_unique<VectorProbe>(options, errors);
        EXPECT_TRUE(pipe->useDisplay(display->name()));
        EXPECT_EQ(pipe->createPipe(), 0) << errors.str();
        return pipe;
    }

    std::ostringstream errors;
    std::unique_ptr<quarno::DisplaySession> display;
    std::vector<std::vector<float>> columns;
};

// Without a factor the line has length 1, even in mode 1. With the default mode the factor alone
// is the length; mode 1 multiplies it by the vector's length, 2 * 3 = 6. Mode 0 multiplies it by
// the colour value: 2 * 0.5 = 1 with a colour column, or the magnitude without one, so (0, 3, 4)
// gives 2 * 5 = 10 along (0, 0.6, 0.8), which is (0, 6, 8).
TEST_F(VectorPipeTest, GlyphLengthAndDirectionFollowTheScaleOptions)
{
    struct Case {
        const char* name;
        double factor;
        int scaleMode;
        std::array<float, 3> vector;
        std::vector<float> colour;
        std::array<double, 3> tip; // far end of the line from its point
    };
    const std::vector<Case> cases = {
        {"no factor: length 1", quarno::kInvalidDouble, 1, {0, 3, 0}, {}, {0, 1, 0}},
        {"factor 1, default mode", 1.0, -1, {0, 0, 3}, {}, {0, 0, 1}},
        {"factor 2, default mode", 2.0, -1, {3, 0, 0}, {}, {2, 0, 0}},
        {"factor 2 by vector", 2.0, 1, {0, 3, 0}, {}, {0, 6, 0}},
        {"factor 2 by magnitude as colour", 2.0, 0, {0, 3, 4}, {}, {0, 6, 8}},
        {"factor 2 by colour scalar", 2.0, 0, {0, 0, 5}, {0.5f}, {0, 0, 1}},
        {"turned half round", 1.0, -1, {-2, 0, 0}, {}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quarno::QuarnoServerOptions options = table({c.vector}, c.colour);
        options.vectorScaleFactor = c.factor;
        options.vectorScale = c.scaleMode;
        // With no colour column the options name no scalar, and the pipe falls back to the
        // vector's magnitude.
        if (!c.colour.empty()) {
            options.colorScalar = "C";
            options.color = "yes";
        }
        std::unique_ptr<VectorProbe> pipe = render(options);
        vtkPolyData* glyphs = pipe->glyphFilter()->GetOutput();
        // One row and one line glyph make two points. The check is fatal because the reads below
        // need both.
        ASSERT_EQ(glyphs->GetNumberOfPoints(), 2);
        double start[3], end[3];
        glyphs->GetPoint(0, start);
        glyphs->GetPoint(1, end);
        // Compares the difference of the end points, so the row's own position drops out.
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(end[a] - start[a], c.tip[a], 1e-5) << "axis " << a;
        pipe->destroyAll();
    }
}

TEST_F(VectorPipeTest, MagnitudeColouringIsTitledAndTheWindowIsFixed)
{
    quarno_test::ScratchDir dir;
    quarno::QuarnoServerOptions options = table({{3, 4, 0}, {0, 0, 1}});
    options.color = "yes";
    options.showLut = true;
    options.imageSize = "small";
    options.outputName = dir.file("field");
    std::unique_ptr<VectorProbe> pipe = render(options);
    // The title is read from the pipe's own options; the test never set colorScalar.
    EXPECT_EQ(pipe->pipeOptions().colorScalar, "Vector magnitude");
    // The magnitudes are 5 for (3, 4, 0) and 1 for (0, 0, 1), and the table spans exactly these.
    EXPECT_EQ(pipe->tableRange(), (std::array<double, 2>{1.0, 5.0}));
    const std::string name = pipe->saveImageAsPng(0);
    pipe->destroyAll();
    // The size is the same fixed one although the options ask for "small".
    EXPECT_EQ(quarno_test::pngSize(name), (std::array<int, 2>{1024, 731}));
    EXPECT_TRUE(errors.str().empty()) << errors.str();
}

// The magnitudes run from 1 to 5. Equal ends at 5 become 5 to 5.0001. A start of 9 with no end set
// lies above the largest value, which would turn the range round, so it becomes 9 to 9.0001. The
// start is kept in both cases and the end is moved.
TEST_F(VectorPipeTest, AnEmptyColourRangeIsWidened)
{
    struct Case {
        const char* name;
        bool fromSet, toSet;
        float from, to;
        std::array<double, 2> range;
    };
    const std::vector<Case> cases = {
        {"both set to 5", true, true, 5.0f, 5.0f, {5.0, 5.0001}},
        {"from above the values", true, false, 9.0f, 0.0f, {9.0, 9.0001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        quarno::QuarnoServerOptions options = table({{3, 4, 0}, {0, 0, 1}});
        options.color = "yes";
        options.colorRangeFromSet = c.fromSet;
        options.colorRangeToSet = c.toSet;
        options.colorRangeFrom = c.from;
        options.colorRangeTo = c.to;
        std::unique_ptr<VectorProbe> pipe = render(options);
        const std::array<double, 2> range = pipe->tableRange();
        EXPECT_DOUBLE_EQ(range[0], c.range[0]);
        // The tolerance is far below the 0.0001 step, so a range left unwidened fails here.
        EXPECT_NEAR(range[1], c.range[1], 1e-9);
        pipe->destroyAll();
    }
}

TEST_F(VectorPipeTest, AMissingDataFileFailsTheView)
{
    quarno_test::ScratchDir dir;
    // Starts from fresh options and not from table(), so no columns are in memory and the pipe has
    // to go to the input file.
    quarno::QuarnoServerOptions options;
    options.inputFile = dir.file("gone.bin");
    options.nRows = 4;
    options.vector = "yes";
    auto pipe = std::make_unique<quarno::VectorPipe>(options, errors);
    ASSERT_TRUE(pipe->useDisplay(display->name()));
    EXPECT_EQ(pipe->createPipe(), -1);
    EXPECT_NE(errors.str().find("gone.bin"), std::string::npos) << errors.str();
    // Teardown is called after a failed createPipe too, so it has to cope with a view that was not
    // completed.
    pipe->destroyAll();
}

} // namespace
