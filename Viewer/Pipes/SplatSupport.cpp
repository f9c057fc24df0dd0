/*
 * Builds the point set that gets splatted from three table columns, and writes image data to a
 * file. readSplatPoints reads the columns, drops rows that cannot be drawn, takes the ranges and
 * only then applies the scale, so the ranges describe the kept rows in their original units.
 * writeImageData has VTK produce the bytes in memory and leaves the file handling to OutputFile.
 */
#include "Pipes/SplatSupport.h"

#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkXMLImageDataWriter.h>

#include <ostream>

#include "FileIO.h"
#include "Pipes/PipeColumns.h"

namespace quarno {

namespace {

// The factor that makes an axis span 10 units (0 for an axis without any
// extent), as the points pipeline scales.
double normalisingFactor(const std::array<double, 2>& range)
{
    // A range of 2 to 6 gives step 0.4 and factor 2.5, which puts the axis at 5 to 15: it is
    // stretched, not moved to the origin. A constant column uses its value as the extent, so 5
    // gives factor 2 and lands on 10; the factor is 0 only when that value gives a step of 0.
    double extent = range[1] - range[0];
    if (extent == 0.0)
        extent = range[1];
    const double step = 0.1 * extent;
    return step == 0.0 ? 0.0 : 1.0 / step;
}

} // namespace

bool readSplatPoints(const QuarnoServerOptions& options, std::ostream& errors, SplatInput& input)
{
    PipeColumns columns(options, errors);
    vtkSmartPointer<vtkFloatArray> x = columns.read(options.xField, options.xColumn);
    // A failed column leaves null, which skips the reads after it and makes the single test of z
    // cover the three columns.
    vtkSmartPointer<vtkFloatArray> y = x ? columns.read(options.yField, options.yColumn) : nullptr;
    vtkSmartPointer<vtkFloatArray> z = y ? columns.read(options.zField, options.zColumn) : nullptr;
    if (!z)
        return false;
    columns.close();
    if (!keepDrawableRows(options, "coordinates", {&x, &y, &z}, {}, errors))
        return false;
    x->GetRange(input.xRange.data(), 0);
    y->GetRange(input.yRange.data(), 0);
    z->GetRange(input.zRange.data(), 0);

    const vtkIdType count = x->GetNumberOfTuples();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // The loop below writes through a raw float pointer, and the downcast that supplies it yields
    // null for another data type.
    points->SetDataTypeToFloat();
    points->SetNumberOfPoints(count);
    float* xyz = vtkFloatArray::SafeDownCast(points->GetData())->GetPointer(0);
    const bool scaled = options.scale == "yes";
    const double factors[3] = {scaled ? normalisingFactor(input.xRange) : 1.0,
                               scaled ? normalisingFactor(input.yRange) : 1.0,
                               scaled ? normalisingFactor(input.zRange) : 1.0};
    const float* axes[3] = {x->GetPointer(0), y->GetPointer(0), z->GetPointer(0)};
    for (vtkIdType i = 0; i < count; ++i) {
        for (int a = 0; a < 3; ++a) {
            xyz[3 * i + a] = scaled ? static_cast<float>(axes[a][i] * factors[a]) : axes[a][i];
        }
    }
    // Writing through the raw pointer bypasses VTK's change tracking, so the change is announced
    // here.
    points->Modified();
    input.points = vtkSmartPointer<vtkPolyData>::New();
    input.points->SetPoints(points);
    return true;
}

bool writeImageData(vtkImageData* image, const std::string& fileName, std::ostream& errors)
{
    vtkNew<vtkXMLImageDataWriter> writer;
    writer->SetInputData(image);
    writer->WriteToOutputStringOn();
    if (writer->Write() != 1 || writer->GetErrorCode() != 0) {
        errors << "Cannot write image data " << fileName << ": the VTK writer failed" << std::endl;
        return false;
    }
    const std::string bytes = writer->GetOutputString();
    OutputFile file;
    // The steps stop at the first failure, and reason() is read for the message before discard()
    // is called.
    if (!file.open(fileName) || !file.write(bytes.data(), bytes.size()) || !file.commit()) {
        errors << "Cannot write image data " << fileName << ": " << file.reason() << std::endl;
        file.discard();
        return false;
    }
    return true;
}

} // namespace quarno
