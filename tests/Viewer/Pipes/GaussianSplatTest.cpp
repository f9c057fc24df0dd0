// The threaded splat against VTK's own vtkGaussianSplatter with the same
// settings: the written image data (frame, array name, every value) must be
// the same bytes, whatever the thread count.

#include <gtest/gtest.h>

#include <vtkGaussianSplatter.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkXMLImageDataWriter.h>

#include <array>
#include <string>
#include <vector>

#include "Pipes/GaussianSplat.h"
#include "ViewerImageSupport.h"

namespace {

using quarno::SplatAccumulation;
using quarno::SplatSettings;

// Splats point sets through quarno::gaussianSplat and through vtkGaussianSplatter with the same
// SplatSettings and compares the two volumes as serialized strings. pointsOf turns plain
// coordinates into poly data that both splatters read, and vtkSplatBytes copies the settings onto
// VTK's filter. writtenBytes serializes both results the same way, so one string comparison covers
// extent, origin, spacing, array name and values. The expected string is made once per case, and
// the runs with 1 and with 5 threads are both held against it.
vtkSmartPointer<vtkPolyData> pointsOf(const std::vector<std::array<float, 3>>& xyz)
{
    vtkNew<vtkPoints> points;
    points->SetDataTypeToFloat();
    for (const auto& p : xyz)
        points->InsertNextPoint(p[0], p[1], p[2]);
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(points);
    return data;
}

// The test cloud stretched to a box of 10 x 5 x 2 units.
std::vector<std::array<float, 3>> cloud(int rows)
{
    // Columns come axis first and row second; the loop turns them into one triple per row. Values
    // from -1 to 1 times 5, 2.5 and 1 give the sides 10, 5 and 2.
    const std::vector<std::vector<float>> c = quarno_test::cloudColumns(rows);
    std::vector<std::array<float, 3>> xyz;
    for (int i = 0; i < rows; ++i)
        xyz.push_back({c[0][i] * 5.0f, c[1][i] * 2.5f, c[2][i]});
    return xyz;
}

// Points on whole-number positions: samples at exactly the splat distance.
std::vector<std::array<float, 3>> latticePoints()
{
    // i takes 0, 3, 6, 9 and j takes 0, 4, 8, so there are 12 points. z is folded into 0 to 6: (9,
    // 8) gets 17 % 7 = 3.
    std::vector<std::array<float, 3>> xyz;
    for (int i = 0; i <= 10; i += 3)
        for (int j = 0; j <= 10; j += 4)
            xyz.push_back({float(i), float(j), float((i + j) % 7)});
    return xyz;
}

std::string writtenBytes(vtkImageData* image)
{
    vtkNew<vtkXMLImageDataWriter> writer;
    writer->SetInputData(image);
    writer->WriteToOutputStringOn();
    // Binary mode without a compressor writes the raw value bytes in encoded form, so a change in
    // the last bit of one value shows. ASCII would pass the values through number formatting
    // first.
    writer->SetDataModeToBinary();
    writer->SetCompressorTypeToNone();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(writer->Write(), 1);
    return writer->GetOutputString();
}

std::string vtkSplatBytes(vtkPolyData* points, const SplatSettings& s)
{
    vtkNew<vtkGaussianSplatter> splatter;
    splatter->SetInputData(points);
    splatter->SetSampleDimensions(s.sampleDimensions[0], s.sampleDimensions[1],
                                  s.sampleDimensions[2]);
    splatter->SetRadius(s.radius);
    splatter->SetExponentFactor(s.exponentFactor);
    splatter->SetScaleFactor(s.scaleFactor);
    splatter->SetModelBounds(s.modelBounds.data());
    splatter->SetCapping(s.capping);
    splatter->SetCapValue(s.capValue);
    splatter->SetNullValue(s.nullValue);
    // The modes are matched by name, so the numeric order of the two enumerations does not matter.
    // Whatever is neither Min nor Max becomes the sum.
    splatter->SetAccumulationMode(s.accumulation == SplatAccumulation::Min   ? VTK_ACCUMULATION_MODE_MIN
                                  : s.accumulation == SplatAccumulation::Max ? VTK_ACCUMULATION_MODE_MAX
                                                                             : VTK_ACCUMULATION_MODE_SUM);
    splatter->Update();
    return writtenBytes(splatter->GetOutput());
}

TEST(GaussianSplat, SameVolumeAsVtksSplatterOnOneThreadAndOnMany)
{
    struct Case {
        const char* name;
        std::vector<std::array<float, 3>> points;
        SplatSettings settings;
    };
    // Base for summed, least, inner and clamped below, which copy it; its fields must be set
    // before those copies are made.
    SplatSettings smoothed;
    smoothed.sampleDimensions = {32, 32, 32};
    smoothed.radius = 0.06;
    smoothed.exponentFactor = -20.0;
    SplatSettings imageData;
    imageData.sampleDimensions = {32, 24, 16};
    // Works out to 100 / 3200 * 4 = 0.125 of the longest side, about 1.25 units on a cloud 10
    // units long.
    imageData.radius = 10.0 * 10.0 / (32 * 100.0) * 4;
    imageData.exponentFactor = -1.0;
    SplatSettings summed = smoothed;
    summed.accumulation = SplatAccumulation::Sum;
    summed.scaleFactor = 2.5;
    summed.capping = false;
    summed.nullValue = -1.0;
    SplatSettings least = smoothed;
    least.accumulation = SplatAccumulation::Min;
    least.capValue = 7.0;
    SplatSettings inner = smoothed;
    inner.modelBounds = {-2, 3, -1, 1, -0.5, 0.25};
    SplatSettings lattice;
    lattice.sampleDimensions = {11, 11, 11};
    // Eleven samples from 0 to 10 lie 1 unit apart, and the radius reaches 0.2 * 10 = 2 units. A
    // sample two steps from a point along an axis is then exactly at the limit, where < and <=
    // give different volumes.
    lattice.modelBounds = {0, 10, 0, 10, 0, 10};
    lattice.radius = 0.2;
    lattice.accumulation = SplatAccumulation::Sum;
    SplatSettings clamped = smoothed;
    clamped.radius = 1.5;
    const std::vector<Case> cases = {
        {"smoothed points", cloud(3000), smoothed},
        {"image data, uneven dimensions", cloud(3000), imageData},
        {"sum, scale factor, null value, no capping", cloud(3000), summed},
        {"min, cap value", cloud(3000), least},
        {"model bounds inside the cloud", cloud(3000), inner},
        {"lattice at the splat distance", latticePoints(), lattice},
        {"one position", {{1, 2, 3}, {1, 2, 3}}, smoothed},
        {"radius clamped to 1", cloud(200), clamped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtkSmartPointer<vtkPolyData> points = pointsOf(c.points);
        const std::string expected = vtkSplatBytes(points, c.settings);
        // Compared whole: a difference would print a quarter megabyte.
        EXPECT_TRUE(writtenBytes(quarno::gaussianSplat(points, c.settings, 1)) == expected);
        // 5 divides none of the sample counts used (32, 24, 16, 11), so the samples along an axis
        // cannot be shared out evenly.
        EXPECT_TRUE(writtenBytes(quarno::gaussianSplat(points, c.settings, 5)) == expected);
    }
}

} // namespace
