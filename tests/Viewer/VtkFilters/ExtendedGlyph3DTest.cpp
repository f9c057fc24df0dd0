// The glyph filter with separate scaling scalars, driven through VTK's
// pipeline on small point sets built here.

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <string>
#include <vector>

#include "VtkFilters/ExtendedGlyph3D.h"

using quarno::ExtendedGlyph3D;

namespace {

using Point = std::array<double, 3>;

// Collects the text of every error and warning the filter reports.
class MessageCatcher : public vtkCommand {
public:
    // vtkNew creates its object through a static New(). The object starts with one reference,
    // which the vtkNew gives back at the end of the test.
    static MessageCatcher* New() { return new MessageCatcher; }
    void Execute(vtkObject*, unsigned long event, void* data) override
    {
        // For error and warning events VTK passes the message as a C string in data. Any event
        // other than ErrorEvent lands in warnings, so observe just these two kinds. Texts are
        // appended, and the tests search the joined string for a part.
        const std::string text = data ? static_cast<const char*>(data) : "";
        (event == vtkCommand::ErrorEvent ? errors : warnings) += text;
    }
    std::string errors;
    std::string warnings;
};

// The set has points but no cells. Point ids follow the order of the vector, and the tests count
// on this when they work out output ids.
vtkSmartPointer<vtkPolyData> pointSet(const std::vector<Point>& points)
{
    vtkNew<vtkPoints> coordinates;
    for (const Point& p : points)
        coordinates->InsertNextPoint(p.data());
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(coordinates);
    return data;
}

// Values lie tuple after tuple: six values with three components make two vectors. The number of
// values must be a multiple of components, because only whole tuples are allocated and SetValue
// does not grow the array.
vtkSmartPointer<vtkFloatArray> column(const char* name, const std::vector<float>& values,
                                      int components = 1)
{
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    array->SetName(name);
    array->SetNumberOfComponents(components);
    array->SetNumberOfTuples(static_cast<vtkIdType>(values.size()) / components);
    for (std::size_t i = 0; i < values.size(); ++i)
        array->SetValue(static_cast<vtkIdType>(i), values[i]);
    return array;
}

// A unit cube's corners: their glyph copies show the three factors apart.
vtkSmartPointer<vtkPolyData> cornerGlyph(int corners = 8)
{
    std::vector<Point> points;
    // The bits of i give the coordinates: corner 5 (binary 101) is (1, 0, 1). Corner 0 is the
    // origin, so the first point of a copy stays on its input point whatever the scale. Fewer
    // corners give a smaller glyph for tests that just count points.
    for (int i = 0; i < corners; ++i)
        points.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
    auto glyph = pointSet(points);
    vtkNew<vtkCellArray> verts;
    // Each corner gets its own vertex cell. The index is a vtkIdType because InsertNextCell reads
    // the ids through a pointer to that type.
    for (vtkIdType i = 0; i < corners; ++i)
        verts->InsertNextCell(1, &i);
    glyph->SetVerts(verts);
    return glyph;
}

Point pointOf(vtkPolyData* data, vtkIdType id)
{
    Point p;
    data->GetPoint(id, p.data());
    return p;
}

// The X, Y and Z extent of the glyph copied to output points [first, first + count).
Point extentOf(vtkPolyData* data, vtkIdType first, vtkIdType count)
{
    // Both bounds start from the first point, so count must be at least 1 and no artificial start
    // value can leak into the result.
    Point low = pointOf(data, first), high = low;
    for (vtkIdType i = first; i < first + count; ++i) {
        const Point p = pointOf(data, i);
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    }
    return {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
}

// Compares within an absolute 1e-6 and goes on after a mismatch, so one failure shows the axes
// that are off together.
void expectPoint(const Point& expected, const Point& actual)
{
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(expected[a], actual[a], 1e-6) << "axis " << a;
}

} // namespace

TEST(ExtendedGlyph3DTest, WithoutSourceEveryPointGetsAUnitLineAlongX)
{
    vtkNew<ExtendedGlyph3D> filter;
    EXPECT_EQ(0, filter->GetNumberOfSources());
    EXPECT_EQ(nullptr, filter->GetSource(0));
    filter->SetInputData(pointSet({{0, 0, 0}, {5, -2, 1}}));
    filter->Update();
    vtkPolyData* out = filter->GetOutput();
    // The default source is a line of two points, so two inputs give four points and two cells.
    // Input point p owns output ids 2p and 2p + 1, hence ids 2 and 3 for (5, -2, 1).
    ASSERT_EQ(4, out->GetNumberOfPoints());
    ASSERT_EQ(2, out->GetNumberOfCells());
    EXPECT_EQ(VTK_LINE, out->GetCellType(1));
    expectPoint({5, -2, 1}, pointOf(out, 2));
    expectPoint({6, -2, 1}, pointOf(out, 3));
}

// Factors of one glyph: first scalars over [2, 6], an XZ array and a Y array.
TEST(ExtendedGlyph3DTest, ScaleFactorsFollowTheirNormalisedArrays)
{
    struct Case {
        const char* name;
        std::vector<float> first, xz, y;
        bool useXZ, useY;
        Point extent; // of the glyph at point 1
    };
    // The first and Y factors fit (value - min) / (max - min): (4 - 2) / 4 = 0.5 and (1 - 0) / 4 =
    // 0.25. The XZ factor has 0.1 added on top: 2.1 / 4 = 0.525. A constant array has no range to
    // divide by, so its value serves directly, 3 or 3.1. Without a Y array the Y extent follows
    // XZ. A factor of 0 becomes 1e-10.
    const std::vector<Case> cases = {
        {"first scalar 4 over [2, 6]", {2, 4, 6}, {}, {}, false, false, {0.5, 0.5, 0.5}},
        {"XZ scalar 4 over [2, 6]", {1, 1, 1}, {2, 4, 6}, {}, true, false, {0.525, 0.525, 0.525}},
        {"constant XZ scalar", {1, 1, 1}, {3, 3, 3}, {}, true, false, {3.1, 3.1, 3.1}},
        {"constant first scalar", {3, 3, 3}, {}, {}, false, false, {3, 3, 3}},
        {"XZ and Y arrays", {1, 1, 1}, {2, 4, 6}, {0, 1, 4}, true, true, {0.525, 0.25, 0.525}},
        {"factor 0 at the minimum", {4, 2, 6}, {}, {}, false, false, {1e-10, 1e-10, 1e-10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = pointSet({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
        input->GetPointData()->SetScalars(column("first", c.first));
        // An empty list means the array is not on the input at all. Its name is still selected on
        // the filter below, which must not matter while the matching use flag is off.
        if (!c.xz.empty())
            input->GetPointData()->AddArray(column("xz", c.xz));
        if (!c.y.empty())
            input->GetPointData()->AddArray(column("y", c.y));
        vtkNew<ExtendedGlyph3D> filter;
        filter->SetInputData(input);
        filter->SetSource(cornerGlyph());
        filter->ScalingOn();
        filter->SetScaleModeToScaleByScalar();
        filter->SetUseSecondScalar(c.useXZ);
        filter->SetInputScalarsSelectionXZ("xz");
        filter->SetUseThirdScalar(c.useY);
        filter->SetInputScalarsSelectionY("y");
        filter->Update();
        vtkPolyData* out = filter->GetOutput();
        // Three points times eight corners. The copy at input point 1 takes ids 8 to 15, which is
        // the block measured next, so the count must hold before those ids are read.
        ASSERT_EQ(24, out->GetNumberOfPoints());
        const Point extent = extentOf(out, 8, 8);
        // The tolerance is 1e-5 for extents up to 1 and grows with larger ones, to 3.1e-5 for 3.1.
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(c.extent[a], extent[a], 1e-5 * std::max(1.0, c.extent[a])) << "axis " << a;
        // Scaling works about the glyph's own origin, so corner 0 must still sit on the input
        // point.
        expectPoint({10, 0, 0}, pointOf(out, 8));
    }
}

TEST(ExtendedGlyph3DTest, GlyphsTurnAlongTheirVectors)
{
    struct Case {
        const char* name;
        std::vector<float> vector;
        Point tip; // where the line's far end lands, the point at the origin
    };
    // The tip is the unit vector of the direction: (0, 2, 0) ends at (0, 1, 0), since no scalars
    // or scaling are set here. A vector along -X needs its own case, because its cross product
    // with the X axis is zero and yields no axis to turn around. The zero vector has no direction
    // and leaves the line as it was.
    const std::vector<Case> cases = {
        {"(-2, 0, 0) turns half round Y", {-2, 0, 0}, {-1, 0, 0}},
        {"(3, 0, 0) stays", {3, 0, 0}, {1, 0, 0}},
        {"zero vector stays", {0, 0, 0}, {1, 0, 0}},
        {"(0, 2, 0) points along Y", {0, 2, 0}, {0, 1, 0}},
        {"(0, 0, -1) points down Z", {0, 0, -1}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = pointSet({{0, 0, 0}});
        input->GetPointData()->SetVectors(column("v", c.vector, 3));
        vtkNew<ExtendedGlyph3D> filter;
        filter->SetInputData(input);
        filter->Update();
        vtkPolyData* out = filter->GetOutput();
        ASSERT_EQ(2, out->GetNumberOfPoints());
        expectPoint({0, 0, 0}, pointOf(out, 0));
        expectPoint(c.tip, pointOf(out, 1));
        // The output carries the vectors under a new name, not under the input's "v".
        vtkDataArray* vectors = out->GetPointData()->GetVectors();
        ASSERT_NE(nullptr, vectors);
        EXPECT_STREQ("GlyphVector", vectors->GetName());
    }
}

TEST(ExtendedGlyph3DTest, ScalarVisibilitySkipsZeroScalarsAndNumbersOn)
{
    auto input = pointSet({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    input->GetPointData()->SetScalars(column("s", {1, 0, 2}));
    vtkNew<ExtendedGlyph3D> filter;
    filter->SetInputData(input);
    filter->ScalarVisibilityOn();
    filter->GeneratePointIdsOn();
    filter->Update();
    vtkPolyData* out = filter->GetOutput();
    // The point with scalar 0 gets no glyph, so two lines remain. Output ids 2 and 3 now belong to
    // input point 2, not to point 1.
    ASSERT_EQ(4, out->GetNumberOfPoints());
    expectPoint({2, 0, 0}, pointOf(out, 2));
    vtkDataArray* ids = out->GetPointData()->GetArray("InputPointIds");
    ASSERT_NE(nullptr, ids);
    // The ids recorded are those of the input, so the gap left by the skipped point stays visible:
    // 0, 0, 2, 2.
    EXPECT_EQ(2, ids->GetTuple1(2));
    EXPECT_EQ(0, ids->GetTuple1(1));
}

TEST(ExtendedGlyph3DTest, IndexModeClampsTheSourceIndex)
{
    // Source i has i + 1 points, so each glyph's size tells its source.
    auto input = pointSet({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    // With two sources over the range [0, 1], 0.2 lies in the lower half and picks source 0, while
    // 0.7 picks source 1. -5 and 5 lie outside the range and must be held to the first and last
    // source.
    input->GetPointData()->SetScalars(column("s", {-5.0f, 0.2f, 0.7f, 5.0f}));
    vtkNew<ExtendedGlyph3D> filter;
    filter->SetInputData(input);
    filter->SetSource(0, cornerGlyph(1));
    filter->SetSource(1, cornerGlyph(2));
    EXPECT_EQ(2, filter->GetNumberOfSources());
    filter->SetIndexMode(1);
    filter->SetRange(0.0f, 1.0f);
    filter->Update();
    // Sources 0, 0, 1, 1: 1 + 1 + 2 + 2 points.
    EXPECT_EQ(6, filter->GetOutput()->GetNumberOfPoints());
    // Copies differ in size here, so the fourth one starts at id 1 + 1 + 2 = 4.
    expectPoint({3, 0, 0}, pointOf(filter->GetOutput(), 4));
}

TEST(ExtendedGlyph3DTest, IndexingWithoutDataFallsBackToSourceZero)
{
    vtkNew<MessageCatcher> catcher;
    vtkNew<ExtendedGlyph3D> filter;
    // The observer has to be in place before Update, since the warning is raised while the filter
    // runs.
    filter->AddObserver(vtkCommand::WarningEvent, catcher);
    filter->SetInputData(pointSet({{0, 0, 0}, {1, 0, 0}}));
    filter->SetSource(cornerGlyph(3));
    filter->SetIndexMode(1);
    filter->Update();
    EXPECT_NE(std::string::npos,
              catcher->warnings.find("Turning indexing off: no data to index with"));
    // Two points with three corners each. The filter also resets its own index mode, which a
    // caller sees as 0 afterwards.
    EXPECT_EQ(6, filter->GetOutput()->GetNumberOfPoints());
    EXPECT_EQ(0, filter->GetIndexMode());
}

TEST(ExtendedGlyph3DTest, NegativeSourceIndexIsRefused)
{
    vtkNew<MessageCatcher> catcher;
    vtkNew<ExtendedGlyph3D> filter;
    filter->AddObserver(vtkCommand::ErrorEvent, catcher);
    // Held in a variable so that the last check can compare pointers: the refused call must leave
    // this very source in slot 0.
    auto glyph = cornerGlyph(2);
    filter->SetSource(glyph);
    filter->SetSource(-1, cornerGlyph(5));
    EXPECT_NE(std::string::npos, catcher->errors.find("Bad index -1 for source."));
    EXPECT_EQ(1, filter->GetNumberOfSources());
    EXPECT_EQ(glyph.GetPointer(), filter->GetSource(0));
}

TEST(ExtendedGlyph3DTest, ColourModesNameTheirScalars)
{
    struct Case {
        int colorMode;
        int scaleMode;
        const char* name;
        double valueAtPoint1;
    };
    // At point 1 the scalar 6 over [2, 6] scales to 1, while the vector (0, 3, 4) has length 5.
    // That length comes through as it is, not normalised over [1, 5]. Colour mode 1 passes the
    // plain scalar 6 although the scale mode uses the vectors.
    const std::vector<Case> cases = {
        {0, 0, "first", 1.0}, {0, 1, "GlyphScale", 5.0}, {1, 1, "first", 6.0},
        {2, 1, "VectorMagnitude", 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = pointSet({{0, 0, 0}, {1, 0, 0}});
        input->GetPointData()->SetScalars(column("first", {2, 6}));
        input->GetPointData()->SetVectors(column("v", {1, 0, 0, 0, 3, 4}, 3));
        vtkNew<ExtendedGlyph3D> filter;
        filter->SetInputData(input);
        filter->SetColorMode(c.colorMode);
        filter->SetScaleMode(c.scaleMode);
        filter->Update();
        vtkDataArray* scalars = filter->GetOutput()->GetPointData()->GetScalars();
        ASSERT_NE(nullptr, scalars);
        EXPECT_STREQ(c.name, scalars->GetName());
        // Output id 3 is the far end of the second point's default line, so it carries the value
        // of input point 1.
        EXPECT_NEAR(c.valueAtPoint1, scalars->GetTuple1(3), 1e-6);
    }
}
