// The oblique volume slice filter on small volumes made here: the plane's
// axes, the automatic spacing, the resampled values and their conversion to
// integer outputs, the repair of rectilinear axes, the polygon mode and the
// volumes it refuses.

#include <gtest/gtest.h>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkRectilinearGrid.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "VtkFilters/VolumeSlicer.h"

namespace {

// Collects the filter's error messages instead of VTK's output window.
struct ErrorCatcher {
    std::vector<std::string> messages;
    vtkNew<vtkCallbackCommand> command;
    // The observer keeps a plain pointer to this catcher, so the catcher must stay in place and
    // outlive each Update that may report an error.
    explicit ErrorCatcher(vtkObject* object)
    {
        command->SetClientData(this);
        // SetCallback takes a plain function pointer, so the lambda can't capture anything. The
        // catcher arrives as client data and the message text as call data.
        command->SetCallback([](vtkObject*, unsigned long, void* self, void* text) {
            static_cast<ErrorCatcher*>(self)->messages.emplace_back(static_cast<const char*>(text));
        });
        object->AddObserver(vtkCommand::ErrorEvent, command);
    }
    // Looks for a part of a message, because VTK puts the source position and the object's name
    // before the text.
    bool saw(const std::string& part) const
    {
        for (const std::string& message : messages) {
            if (message.find(part) != std::string::npos)
                return true;
        }
        return false;
    }
};

// An image volume of the given samples, origin and spacing, whose value at
// sample (i, j, k) is value(i, j, k).
template <typename F>
vtkSmartPointer<vtkImageData> imageVolume(std::array<int, 3> dims, std::array<double, 3> origin,
                                          std::array<double, 3> spacing, F value)
{
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(dims.data());
    image->SetOrigin(origin.data());
    image->SetSpacing(spacing.data());
    vtkNew<vtkFloatArray> scalars;
    // X runs fastest, then Y, then Z, which is the order of VTK's point ids. Another loop order
    // would put the values on the wrong samples.
    for (int k = 0; k < dims[2]; ++k)
        for (int j = 0; j < dims[1]; ++j)
            for (int i = 0; i < dims[0]; ++i)
                scalars->InsertNextValue(static_cast<float>(value(i, j, k)));
    image->GetPointData()->SetScalars(scalars);
    return image;
}

// Runs the filter and returns its image, which the slicer still owns, so it must not be used after
// the slicer is gone. The result is null when the output is not an image, as in polygon mode.
vtkImageData* sliceImage(quarno::VolumeSlicer* slicer)
{
    slicer->Update();
    return vtkImageData::SafeDownCast(slicer->GetOutputDataObject(0));
}

TEST(VolumeSlicer, PlaneAxesAreUnitAndYIsMadeOrthogonal)
{
    struct Case {
        const char* what;
        std::array<float, 3> x, y, storedX, storedY;
    };
    // The stored Y is the opposite of the given one after its part along X is removed and its
    // length made 1. (1, 1, 0) loses (1, 0, 0), leaving (0, 1, 0), and is stored as (0, -1, 0).
    const Case cases[] = {
        {"y along +y is stored opposite", {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}},
        {"the part along x is dropped", {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, -1, 0}},
        {"lengths do not matter", {0, 0, 5}, {3, 0, 0}, {0, 0, 1}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vtkNew<quarno::VolumeSlicer> slicer;
        // X has to come first, because Y is made orthogonal to the X axis already stored. In the
        // last case Y is (3, 0, 0), which a fresh filter would ignore as parallel to its own X.
        slicer->SetPlaneAxisX(c.x.data());
        slicer->SetPlaneAxisY(c.y.data());
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(slicer->GetPlaneAxisX()[k], c.storedX[k], 1e-6);
            EXPECT_NEAR(slicer->GetPlaneAxisY()[k], c.storedY[k], 1e-6);
            // Without a transform the global axis equals the plane's own.
            EXPECT_NEAR(slicer->GetGlobalPlaneAxisY()[k], c.storedY[k], 1e-6);
        }
    }

    // Too short, or parallel to X: ignored, the filter is not even modified.
    vtkNew<quarno::VolumeSlicer> slicer;
    // An unchanged modification time shows that the three calls below did nothing, so they would
    // not make the pipeline run again.
    const vtkMTimeType before = slicer->GetMTime();
    const float tiny[3] = {1e-6f, 0, 0}, zero[3] = {0, 0, 0}, alongX[3] = {2, 0, 0};
    slicer->SetPlaneAxisX(tiny);
    slicer->SetPlaneAxisX(zero);
    slicer->SetPlaneAxisY(alongX);
    EXPECT_EQ(slicer->GetMTime(), before);
    // A fresh filter has +Y as its stored axis. The sign is turned only for an axis that is set
    // and accepted.
    EXPECT_EQ(slicer->GetPlaneAxisY()[1], 1.0f);

    // A transform carries the plane into the volume's frame.
    vtkNew<vtkTransform> shift;
    // VTK puts each new step before the earlier ones, so a point is rotated first and shifted
    // second: (1, 0, 0) turns to (0, 1, 0) and lands on (1, 3, 3). An axis is a direction and is
    // only rotated, to (0, 1, 0).
    shift->Translate(1, 2, 3);
    shift->RotateZ(90);
    slicer->SetSliceTransform(shift);
    slicer->SetPlaneOrigin(1, 0, 0);
    const float x[3] = {1, 0, 0};
    slicer->SetPlaneAxisX(x);
    EXPECT_NEAR(slicer->GetGlobalPlaneOrigin()[0], 1.0, 1e-9);
    EXPECT_NEAR(slicer->GetGlobalPlaneOrigin()[1], 3.0, 1e-9);
    EXPECT_NEAR(slicer->GetGlobalPlaneAxisX()[1], 1.0, 1e-6);
    // The filter's time must not be older than its transform's, or a changed transform would not
    // cause a new slice.
    EXPECT_GE(slicer->GetMTime(), shift->GetMTime());
}

TEST(VolumeSlicer, AutomaticSpacingCoversTheCutWithSquarePixels)
{
    struct Case {
        const char* what;
        std::array<double, 3> origin;
        std::array<double, 3> spacing;
        std::array<int, 2> pixels;
        double pixel;                     // the expected square pixel
        std::array<double, 3> outOrigin; // the expected image origin
    };
    // The pixel is the larger of width / columns and height / rows, so that the cut fits both
    // ways. In the second case 3 / 200 = 0.015 loses to 30 / 100 = 0.3. Each box reaches across z
    // = 0, where the plane lies when none is set, hence the 0 in the third origin.
    const Case cases[] = {
        // x spans 10 over 200 pixels, y spans 2 over 100: x decides.
        {"corner away from the origin", {-4, -1, -2}, {10.0 / 3, 1, 2}, {200, 100}, 0.05,
         {-4, -1, 0}},
        // y spans 30 over 100 pixels.
        {"the taller side decides", {2, 3, -1}, {1, 10, 1}, {200, 100}, 0.3, {2, 3, 0}},
        // |min x| <= 0.2 and |min y| <= 0.1: the origin stays.
        {"a corner near the origin stays", {0.1, -0.05, -1}, {1, 1, 1}, {200, 100}, 0.03,
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto volume = imageVolume({4, 4, 4}, c.origin, c.spacing, [](int, int, int) { return 1; });
        vtkNew<quarno::VolumeSlicer> slicer;
        slicer->SetInputData(volume);
        slicer->SetOutputDimensions(c.pixels[0], c.pixels[1]);
        vtkImageData* image = sliceImage(slicer);
        ASSERT_TRUE(image);
        int dims[3];
        image->GetDimensions(dims);
        EXPECT_EQ(dims[0], c.pixels[0]);
        EXPECT_EQ(dims[1], c.pixels[1]);
        // The slice is an image one sample thick, with a spacing of 1 across it.
        EXPECT_EQ(dims[2], 1);
        double spacing[3], origin[3];
        image->GetSpacing(spacing);
        image->GetOrigin(origin);
        EXPECT_NEAR(spacing[0], c.pixel, 1e-5);
        EXPECT_NEAR(spacing[1], c.pixel, 1e-5);
        EXPECT_EQ(spacing[2], 1.0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(origin[k], c.outOrigin[k], 1e-5) << k;
    }
}

TEST(VolumeSlicer, ResamplesTrilinearlyAndZeroOutside)
{
    // A linear field is reproduced by trilinear interpolation.
    const auto field = [](int i, int j, int k) { return 10.0 * i + 3.0 * j + k; };
    // Five samples at step 1 span 0 to 4 on each axis.
    auto volume = imageVolume({5, 5, 5}, {0, 0, 0}, {1, 1, 1}, field);
    vtkNew<quarno::VolumeSlicer> slicer;
    slicer->SetInputData(volume);
    // With automatic spacing left on, the pixel size would come from the cut and not from the
    // spacing set below.
    slicer->SetAutoSpacing(0);
    slicer->SetOutputDimensions(12, 6);
    slicer->SetOutputSpacing(0.5, 1.0);
    // Halfway between the samples 2 and 3, so the values also depend on interpolation along Z,
    // which adds 2.5.
    slicer->SetPlaneOrigin(0, 0, 2.5);
    vtkImageData* image = sliceImage(slicer);
    ASSERT_TRUE(image);
    for (int j = 0; j < 6; ++j) {
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            const double x = 0.5 * i, y = j;
            const double value = image->GetScalarComponentAsDouble(i, j, 0, 0);
            // The last sample still belongs to the volume: columns up to i = 8 (x = 4) and rows up
            // to j = 4 carry the field. The pixels beyond must be exactly 0, not a value extended
            // from the edge.
            if (x <= 4.0 && y <= 4.0)
                EXPECT_NEAR(value, 10 * x + 3 * y + 2.5, 0.01);
            else
                EXPECT_EQ(value, 0.0);
        }
    }
}

TEST(VolumeSlicer, IntegerOutputsKeepTheLowBitsOfTheTruncatedValue)
{
    struct Case {
        float value;
        int type;
        double stored;
    };
    // The fraction is cut towards zero first, then the low bits are kept. 300 - 256 = 44; -1.5
    // becomes -1 and then 255; 40000 - 65536 = -25536; 70000 - 65536 = 4464. The -3 for VTK_CHAR
    // relies on a platform where plain char is signed. A float output keeps its fraction.
    const Case cases[] = {
        {300.0f, VTK_UNSIGNED_CHAR, 44},  {-1.5f, VTK_UNSIGNED_CHAR, 255},
        {40000.0f, VTK_SHORT, -25536},    {70000.7f, VTK_UNSIGNED_SHORT, 4464},
        {-3.9f, VTK_CHAR, -3},            {12.25f, VTK_FLOAT, 12.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The pixel sits on the volume's first sample: weight one, exactly.
        auto volume = imageVolume({2, 2, 2}, {0, 0, 0}, {1, 1, 1},
                                  [&c](int, int, int) { return c.value; });
        vtkNew<quarno::VolumeSlicer> slicer;
        slicer->SetInputData(volume);
        slicer->SetAutoSpacing(0);
        slicer->SetOutputDimensions(1, 1);
        slicer->SetOutputScalarType(c.type);
        vtkImageData* image = sliceImage(slicer);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetScalarType(), c.type);
        EXPECT_EQ(image->GetScalarComponentAsDouble(0, 0, 0, 0), c.stored);
    }
}

TEST(VolumeSlicer, RectilinearGlitchesAreRepairedOnlyWhenIsolated)
{
    struct Case {
        const char* what;
        std::vector<double> coordinates;
        std::vector<float> table;
    };
    // 3.5 after 0, 1, 2 misses the expected 3, and the next coordinate 4 is back on the step of 1,
    // so 3.5 becomes 3. In the second case the next one is 5, so the change counts as real and
    // stays. An offset of 0.005 is left alone and is not rounded to 2.
    const Case cases[] = {
        {"one coordinate off its step", {0, 1, 2, 3.5, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {"the one after is not back in line", {0, 1, 2, 3.5, 5, 6.5}, {0, 1, 2, 3.5, 5, 6.5}},
        {"within the tolerance", {0, 1, 2.005, 3}, {0, 1, 2.005f, 3}},
        {"an even axis", {-2, -1.5, -1, -0.5}, {-2, -1.5, -1, -0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quarno::repairedAxis(c.coordinates), c.table);
    }

    // Through the filter: a glitched grid samples as its even twin.
    auto grid = vtkSmartPointer<vtkRectilinearGrid>::New();
    grid->SetDimensions(6, 2, 2);
    vtkNew<vtkDoubleArray> xs, ys, zs;
    for (double x : {0.0, 1.0, 2.0, 3.5, 4.0, 5.0})
        xs->InsertNextValue(x);
    // Y and Z get two samples each, the fewest that leave a cell to interpolate in. The counts
    // must match the dimensions set above.
    for (double v : {0.0, 1.0}) {
        ys->InsertNextValue(v);
        zs->InsertNextValue(v);
    }
    grid->SetXCoordinates(xs);
    grid->SetYCoordinates(ys);
    grid->SetZCoordinates(zs);
    vtkNew<vtkFloatArray> values;
    // Each sample stores its own X index, so a slice along X reads back the position as the
    // filter's axis table sees it.
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 6; ++i)
                values->InsertNextValue(static_cast<float>(i));
    grid->GetPointData()->SetScalars(values);
    vtkNew<quarno::VolumeSlicer> slicer;
    slicer->SetInputData(grid);
    slicer->SetAutoSpacing(0);
    slicer->SetOutputDimensions(11, 1);
    slicer->SetOutputSpacing(0.5, 1);
    vtkImageData* image = sliceImage(slicer);
    ASSERT_TRUE(image);
    EXPECT_EQ(slicer->GetAxisCoordinates(0), (std::vector<float>{0, 1, 2, 3, 4, 5}));
    // Pixel 7 sits at x = 3.5 and must read 3.5. With the glitch left in, that position would be
    // sample 3 itself and read 3.
    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR(image->GetScalarComponentAsDouble(i, 0, 0, 0), 0.5 * i, 0.01) << i;
}

TEST(VolumeSlicer, PolygonOfTheCutWithTextureCoordinates)
{
    auto volume = imageVolume({3, 3, 3}, {0, 0, 0}, {1, 1, 1}, [](int, int, int) { return 1; });

    // The image mode gives the texture, its origin at the cut's corner.
    vtkNew<quarno::VolumeSlicer> imageSlicer;
    imageSlicer->SetInputData(volume);
    imageSlicer->SetOutputDimensions(20, 20);
    imageSlicer->SetPlaneOrigin(0, 0, 1);
    imageSlicer->Update();
    auto texture = vtkSmartPointer<vtkImageData>::New();
    // A deep copy, so the texture no longer depends on the slicer that made it.
    texture->DeepCopy(imageSlicer->GetOutputDataObject(0));

    vtkNew<quarno::VolumeSlicer> slicer;
    slicer->SetOutputKind(quarno::VolumeSlicer::Polygon);
    slicer->SetInputData(volume);
    slicer->SetTextureData(texture);
    // The same plane as the texture's, so that the polygon's corners fall on the texture's edges.
    slicer->SetPlaneOrigin(0, 0, 1);
    slicer->Update();
    auto* polygon = vtkPolyData::SafeDownCast(slicer->GetOutputDataObject(0));
    ASSERT_TRUE(polygon);
    ASSERT_EQ(polygon->GetNumberOfPoints(), 4);
    ASSERT_EQ(polygon->GetNumberOfPolys(), 1);
    vtkDataArray* coordinates = polygon->GetPointData()->GetTCoords();
    ASSERT_TRUE(coordinates);
    ASSERT_EQ(coordinates->GetNumberOfTuples(), 4);
    // The corners go round the square: its whole area, no crossing.
    vtkNew<vtkIdList> ring;
    // The corners are read in the order of the cell, since point ids alone don't tell how the
    // outline runs.
    polygon->GetCellPoints(0, ring);
    ASSERT_EQ(ring->GetNumberOfIds(), 4);
    double area = 0.0;
    for (vtkIdType k = 0; k < 4; ++k) {
        double a[3], b[3];
        polygon->GetPoint(ring->GetId(k), a);
        polygon->GetPoint(ring->GetId((k + 1) % 4), b);
        // Sums the cross products of neighbouring corners, which gives twice the signed area. The
        // square of side 2 yields 8 or -8 depending on direction, hence abs and the division by 2.
        // A ring that crosses itself would give 0.
        area += a[0] * b[1] - b[0] * a[1];
    }
    EXPECT_NEAR(std::abs(area) / 2.0, 4.0, 1e-5);
    for (vtkIdType p = 0; p < 4; ++p) {
        double point[3];
        polygon->GetPoint(p, point);
        EXPECT_EQ(point[2], 1.0);
        // The image covers 20 * 0.1 = 2 units: corners map to 0 and 1.
        EXPECT_NEAR(coordinates->GetComponent(p, 0), point[0] / 2.0, 1e-5);
        EXPECT_NEAR(coordinates->GetComponent(p, 1), point[1] / 2.0, 1e-5);
    }
}

TEST(VolumeSlicer, RefusalsLeaveTheOutputEmptyWithOneError)
{
    auto volume = imageVolume({3, 3, 3}, {0, 0, 0}, {1, 1, 1}, [](int, int, int) { return 1; });
    {
        SCOPED_TRACE("polygon mode without a texture");
        vtkNew<quarno::VolumeSlicer> slicer;
        ErrorCatcher errors(slicer);
        slicer->SetOutputKind(quarno::VolumeSlicer::Polygon);
        slicer->SetInputData(volume);
        // The plane cuts the box, so the polygon is there to be made and just the texture is
        // lacking.
        slicer->SetPlaneOrigin(1, 1, 1);
        slicer->Update();
        EXPECT_TRUE(errors.saw("No texture specified"));
        // The output object must exist even after the refusal, as polygon data without points.
        EXPECT_EQ(vtkPolyData::SafeDownCast(slicer->GetOutputDataObject(0))->GetNumberOfPoints(),
                  0);
    }
    {
        SCOPED_TRACE("a plane that misses the box, without a texture: no error");
        vtkNew<quarno::VolumeSlicer> slicer;
        ErrorCatcher errors(slicer);
        slicer->SetOutputKind(quarno::VolumeSlicer::Polygon);
        slicer->SetInputData(volume);
        // The box ends at z = 2. An empty cut is a normal result, so it must be settled before the
        // lack of a texture is reported.
        slicer->SetPlaneOrigin(0, 0, 7);
        slicer->Update();
        EXPECT_TRUE(errors.messages.empty());
        EXPECT_EQ(vtkPolyData::SafeDownCast(slicer->GetOutputDataObject(0))->GetNumberOfPoints(),
                  0);
    }
    {
        SCOPED_TRACE("one sample along z");
        // With a single layer there is no second sample along Z to interpolate with.
        auto flat = imageVolume({4, 4, 1}, {0, 0, 0}, {1, 1, 1}, [](int, int, int) { return 1; });
        vtkNew<quarno::VolumeSlicer> slicer;
        ErrorCatcher errors(slicer);
        slicer->SetInputData(flat);
        vtkImageData* image = sliceImage(slicer);
        EXPECT_TRUE(errors.saw("1 sample along axis z"))
            << (errors.messages.empty() ? "" : errors.messages[0]);
        // The image object is still there, but it has no scalar array that could pass for a slice.
        EXPECT_EQ(image->GetPointData()->GetScalars(), nullptr);
    }
    {
        SCOPED_TRACE("a scalar type the resampling does not handle");
        // Built by hand because imageVolume makes float scalars. The values are never set, as the
        // test is about their type.
        auto doubles = vtkSmartPointer<vtkImageData>::New();
        doubles->SetDimensions(2, 2, 2);
        doubles->AllocateScalars(VTK_DOUBLE, 1);
        vtkNew<quarno::VolumeSlicer> slicer;
        ErrorCatcher errors(slicer);
        slicer->SetInputData(doubles);
        sliceImage(slicer);
        EXPECT_TRUE(errors.saw("VolumeSlicer: Scalar type is not supported"));
    }
}

} // namespace
