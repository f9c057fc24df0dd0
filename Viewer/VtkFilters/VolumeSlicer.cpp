/*
 * Cuts a volume, image data or a rectilinear grid, with a plane and yields either an image
 * resampled on that plane or the polygon in which the plane meets the volume's box, with texture
 * coordinates. RequestData picks the path by the type of the output object. Both paths need
 * PrepareVolume, which caches the axis coordinates, bounds and table scales. They share the
 * Global* plane members, which the setters and computeGlobalPlane derive through the optional
 * transform and which autoSpacing and makePolygon then move. So the plane comes first,
 * PrepareVolume second, and cutPoints or CreateImage last.
 */
#include "VtkFilters/VolumeSlicer.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkImageData.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkLinearTransform.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRectilinearGrid.h>
#include <vtkStreamingDemandDrivenPipeline.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quarno {

namespace {

// Number of steps into which CreateImage divides each axis; its lookup tables hold one entry more,
// so that both ends of the axis have an entry.
constexpr int kTableUnits = 64000;
constexpr const char* kAxisNames[3] = {"x", "y", "z"};

// Leaves a vector of zero length as it is instead of dividing by zero, so a caller that needs a
// unit vector must check the length itself.
void normalise(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

// The result must not share storage with a or b, since out is written while both are still being
// read.
void cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// How a value of each supported type is read and written: integers keep
// the low bits of the truncated 32-bit value, as the byte or short fits.
template <typename Out>
Out storeSample(float value)
{
    // NaN and the infinities have no integer value, and converting them would be undefined, so
    // they are stored as 0.
    if (!std::isfinite(value))
        return Out(0);
    // The signed 64-bit step lets negative values wrap in a defined way: -1.5 truncates to -1,
    // becomes 0xFFFFFFFF and is stored as 255 in an unsigned char. Nothing is clamped, so 300.7
    // gives 300 and then 44.
    const auto whole = static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
    return static_cast<Out>(whole);
}
template <>
float storeSample<float>(float value)
{
    // Float output is passed through untouched, NaN and infinities included.
    return value;
}

// Gate for the type switches of makeImage, whose default branches treat whatever passes here as
// float. A type added here needs its own case there, or its data would be read or written as
// float.
bool supportedType(int type)
{
    return type == VTK_CHAR || type == VTK_UNSIGNED_CHAR || type == VTK_SHORT ||
           type == VTK_UNSIGNED_SHORT || type == VTK_FLOAT;
}

} // namespace

std::vector<float> repairedAxis(const std::vector<double>& a)
{
    const std::size_t count = a.size();
    std::vector<float> c(count);
    if (count == 0)
        return c;
    const float step = count > 1 ? static_cast<float>(a[1] - a[0]) : 0.0f;
    const float tolerance = 0.01f * step + 0.001f;
    for (std::size_t i = 0; i < count; ++i) {
        c[i] = static_cast<float>(a[i]);
        // The last sample has no successor to confirm the pattern, so it is never corrected; the
        // bounds test also has to precede the read of a[i + 1].
        if (i >= 1 && std::fabs(c[i] - c[i - 1] - step) > tolerance && i + 1 < count &&
            std::fabs(static_cast<float>(a[i + 1]) - c[i - 1] - 2.0f * step) < tolerance) {
            c[i] = c[i - 1] + step;
            c[i + 1] = c[i] + step;
            // The successor was written together with the repaired sample, so the loop skips it.
            ++i;
        }
    }
    return c;
}

vtkStandardNewMacro(VolumeSlicer);

VolumeSlicer::VolumeSlicer() { SetNumberOfInputPorts(2); }

void VolumeSlicer::SetPlaneOrigin(double x, double y, double z)
{
    const double p[3] = {x, y, z};
    SetPlaneOrigin(p);
}

// Keeps the point as given and its transformed copy in step. The untransformed one must survive,
// because computeGlobalPlane derives the global point from it again.
void VolumeSlicer::SetPlaneOrigin(const double p[3])
{
    std::copy(p, p + 3, PlaneOrigin);
    if (SliceTransform)
        SliceTransform->TransformPoint(PlaneOrigin, GlobalPlaneOrigin);
    else
        std::copy(PlaneOrigin, PlaneOrigin + 3, GlobalPlaneOrigin);
    Modified();
}

// A vector shorter than 1e-5 has no usable direction and leaves the old axis in place, without
// marking the filter modified. PlaneAxisY is not adjusted here, so set Y after X to keep the two
// perpendicular.
void VolumeSlicer::SetPlaneAxisX(const float v[3])
{
    if (length(v) < 1e-5f)
        return;
    std::copy(v, v + 3, PlaneAxisX);
    normalise(PlaneAxisX);
    if (SliceTransform)
        SliceTransform->TransformNormal(PlaneAxisX, GlobalPlaneAxisX);
    else
        std::copy(PlaneAxisX, PlaneAxisX + 3, GlobalPlaneAxisX);
    Modified();
}

// Takes only the plane from v: the normal comes from v and PlaneAxisX, and the stored Y axis is
// then rebuilt from that normal and X. It is therefore perpendicular to X even if v was not, and
// it depends on the X axis in force at the time of the call.
void VolumeSlicer::SetPlaneAxisY(const float v[3])
{
    if (length(v) < 1e-5f)
        return;
    float y[3] = {v[0], v[1], v[2]};
    normalise(y);
    float normal[3];
    cross(y, PlaneAxisX, normal);
    // Parallel to X: no plane; ignored like a vector of no length.
    if (length(normal) < 1e-5f)
        return;
    normalise(normal);
    std::copy(normal, normal + 3, PlaneNormal);
    cross(PlaneNormal, PlaneAxisX, PlaneAxisY);
    normalise(PlaneAxisY);
    if (SliceTransform)
        SliceTransform->TransformNormal(PlaneAxisY, GlobalPlaneAxisY);
    else
        std::copy(PlaneAxisY, PlaneAxisY + 3, GlobalPlaneAxisY);
    Modified();
}

// Stores the transform only; the Global* members keep their values until a plane setter or
// computeGlobalPlane runs.
void VolumeSlicer::SetSliceTransform(vtkLinearTransform* transform)
{
    SliceTransform = transform;
    Modified();
}

// Counts changes made inside the transform object as changes of this filter, so that editing it in
// place triggers a new run and also expires the cache that PrepareVolume checks against this time.
vtkMTimeType VolumeSlicer::GetMTime()
{
    vtkMTimeType time = Superclass::GetMTime();
    if (SliceTransform)
        time = std::max(time, SliceTransform->GetMTime());
    return time;
}

void VolumeSlicer::SetTextureData(vtkImageData* texture) { SetInputData(1, texture); }

vtkImageData* VolumeSlicer::GetTexture()
{
    // The texture port is optional, so it may have no connection to ask for data.
    if (GetNumberOfInputConnections(1) < 1)
        return nullptr;
    return vtkImageData::SafeDownCast(GetInputDataObject(1, 0));
}

int VolumeSlicer::FillInputPortInformation(int port, vtkInformation* info)
{
    if (port == 0) {
        info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkImageData");
        info->Append(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkRectilinearGrid");
        return 1;
    }
    info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkImageData");
    // Only the polygon path uses the texture; makePolygon reports its absence itself.
    info->Set(vtkAlgorithm::INPUT_IS_OPTIONAL(), 1);
    return 1;
}

// Replaces the output object only when its class does not match OutputKind, so an output that
// already fits is kept from run to run. RequestData relies on this, as it chooses its path by the
// class found here.
int VolumeSlicer::RequestDataObject(vtkInformation*, vtkInformationVector**,
                                    vtkInformationVector* outputVector)
{
    vtkInformation* outInfo = outputVector->GetInformationObject(0);
    vtkDataObject* output = outInfo->Get(vtkDataObject::DATA_OBJECT());
    if (OutputKind == Polygon) {
        if (!vtkPolyData::SafeDownCast(output)) {
            vtkPolyData* polygon = vtkPolyData::New();
            outInfo->Set(vtkDataObject::DATA_OBJECT(), polygon);
            // The information object holds its own reference by now; this drops the one from New,
            // which would otherwise leak.
            polygon->Delete();
        }
    } else if (!vtkImageData::SafeDownCast(output)) {
        vtkImageData* image = vtkImageData::New();
        outInfo->Set(vtkDataObject::DATA_OBJECT(), image);
        image->Delete();
    }
    return 1;
}

int VolumeSlicer::RequestInformation(vtkInformation*, vtkInformationVector**,
                                     vtkInformationVector* outputVector)
{
    if (OutputKind != Image)
        return 1;
    vtkInformation* outInfo = outputVector->GetInformationObject(0);
    // Sizes below 1 are raised to 1 here and in the same way in makeImage; the two must agree, or
    // the announced extent would differ from the one delivered.
    const int nx = std::max(1, OutputDimensions[0]);
    const int ny = std::max(1, OutputDimensions[1]);
    const int extent[6] = {0, nx - 1, 0, ny - 1, 0, 0};
    outInfo->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), extent, 6);
    const double spacing[3] = {OutputSpacing[0], OutputSpacing[1], 1.0};
    outInfo->Set(vtkDataObject::SPACING(), spacing, 3);
    outInfo->Set(vtkDataObject::ORIGIN(), GlobalPlaneOrigin, 3);
    return 1;
}

// The plane may cross any part of the volume, and CreateImage addresses the scalars with strides
// taken from the full dimensions, so a partial input will not do.
int VolumeSlicer::RequestUpdateExtent(vtkInformation*, vtkInformationVector** inputVector,
                                      vtkInformationVector*)
{
    // The whole volume, whatever piece of the plane is asked for.
    for (int port = 0; port < 2; ++port) {
        for (int i = 0; i < inputVector[port]->GetNumberOfInformationObjects(); ++i) {
            vtkInformation* inInfo = inputVector[port]->GetInformationObject(i);
            if (inInfo->Has(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT())) {
                inInfo->Set(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT(),
                            inInfo->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT()), 6);
                inInfo->Set(vtkStreamingDemandDrivenPipeline::EXACT_EXTENT(), 1);
            }
        }
    }
    return 1;
}

// Derives the global plane afresh from the values given to the setters. This also discards any
// shift that autoSpacing, or any texture origin that makePolygon, left in GlobalPlaneOrigin during
// an earlier run.
void VolumeSlicer::computeGlobalPlane()
{
    if (SliceTransform) {
        SliceTransform->TransformPoint(PlaneOrigin, GlobalPlaneOrigin);
        SliceTransform->TransformNormal(PlaneAxisX, GlobalPlaneAxisX);
        SliceTransform->TransformNormal(PlaneAxisY, GlobalPlaneAxisY);
    } else {
        std::copy(PlaneOrigin, PlaneOrigin + 3, GlobalPlaneOrigin);
        std::copy(PlaneAxisX, PlaneAxisX + 3, GlobalPlaneAxisX);
        std::copy(PlaneAxisY, PlaneAxisY + 3, GlobalPlaneAxisY);
    }
}

// Fills the cached description of the volume, or returns at once if neither the input nor the
// filter has changed since the last success. False means an error was reported and nothing may be
// sampled or cut.
bool VolumeSlicer::PrepareVolume(vtkDataSet* input)
{
    // Computed before the cache test, so that the normal always matches the current global axes,
    // even when the volume data is reused.
    cross(GlobalPlaneAxisX, GlobalPlaneAxisY, GlobalPlaneNormal);
    normalise(GlobalPlaneNormal);
    if (PrepareTime > input->GetMTime() && PrepareTime > GetMTime() &&
        !AxisCoordinates[0].empty())
        return true;

    if (auto* image = vtkImageData::SafeDownCast(input)) {
        image->GetDimensions(VolumeDimensions);
        image->GetOrigin(VolumeOrigin);
        double spacing[3];
        image->GetSpacing(spacing);
        for (int k = 0; k < 3; ++k) {
            std::vector<float>& c = AxisCoordinates[k];
            c.assign(static_cast<std::size_t>(std::max(0, VolumeDimensions[k])), 0.0f);
            float value = static_cast<float>(VolumeOrigin[k]);
            for (std::size_t i = 0; i < c.size(); ++i) {
                c[i] = value;
                value = static_cast<float>(value + spacing[k]);
            }
        }
    } else if (auto* grid = vtkRectilinearGrid::SafeDownCast(input)) {
        grid->GetDimensions(VolumeDimensions);
        vtkDataArray* arrays[3] = {grid->GetXCoordinates(), grid->GetYCoordinates(),
                                   grid->GetZCoordinates()};
        for (int k = 0; k < 3; ++k) {
            std::vector<double> a;
            if (arrays[k]) {
                for (vtkIdType i = 0; i < arrays[k]->GetNumberOfTuples(); ++i)
                    a.push_back(arrays[k]->GetComponent(i, 0));
            }
            VolumeOrigin[k] = a.empty() ? 0.0 : a[0];
            AxisCoordinates[k] = repairedAxis(a);
        }
    } else {
        vtkErrorMacro("VolumeSlicer: the volume is neither image data nor a rectilinear grid");
        return false;
    }

    for (int k = 0; k < 3; ++k) {
        const std::vector<float>& c = AxisCoordinates[k];
        if (c.size() < 2) {
            // The tables divide by the axis's extent.
            vtkErrorMacro("VolumeSlicer: the volume has " << c.size() << " sample along axis "
                                                          << kAxisNames[k]
                                                          << "; at least two are needed");
            AxisCoordinates[k].clear();
            return false;
        }
        // Written as a negated comparison so that NaN coordinates are refused too. It also
        // guarantees a positive extent for the division below.
        if (!(c.back() > c.front())) {
            vtkErrorMacro("VolumeSlicer: the coordinates along axis "
                          << kAxisNames[k] << " do not increase");
            AxisCoordinates[k].clear();
            return false;
        }
        VolumeBounds[2 * k] = std::min(c.front(), c.back());
        VolumeBounds[2 * k + 1] = std::max(c.front(), c.back());
        // Table units per unit of length: an axis running from 0 to 100 gets 640.
        TableScale[k] = kTableUnits / (VolumeBounds[2 * k + 1] - VolumeBounds[2 * k]);
    }
    // Stamped only on success, so that a volume that failed is examined again on the next run.
    PrepareTime.Modified();
    return true;
}

// Solves p - origin = u * X + v * Y for u and v from two of the three coordinates by Cramer's
// rule, then divides by the image's width and height. With X along x, Y along y, the origin at
// zero, 100 by 200 pixels and spacing 0.5, the point (5, 10, 0) has u = 5 and v = 10 and gives
// (0.1, 0.1). If X and Y are parallel, every determinant vanishes and the result is (0, 0).
void VolumeSlicer::CalculateTextureCoordinates(const float p[3], const int dims[2],
                                               const double spacing[2], float tc[2]) const
{
    const float* X = GlobalPlaneAxisX;
    const float* Y = GlobalPlaneAxisY;
    float d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = static_cast<float>(static_cast<double>(p[k]) - GlobalPlaneOrigin[k]);
    // The projection on a coordinate plane that the plane does not stand
    // upright on: x-y, else x-z, else y-z.
    float u = 0.0f, v = 0.0f;
    float det = X[0] * Y[1] - X[1] * Y[0];
    if (std::fabs(det) >= 1e-10f) {
        u = (d[0] * Y[1] - d[1] * Y[0]) / det;
        v = (d[1] * X[0] - d[0] * X[1]) / det;
    } else if (std::fabs(det = X[0] * Y[2] - X[2] * Y[0]) >= 1e-10f) {
        u = (d[0] * Y[2] - d[2] * Y[0]) / det;
        v = (d[2] * X[0] - d[0] * X[2]) / det;
    } else if (std::fabs(det = X[1] * Y[2] - X[2] * Y[1]) >= 1e-10f) {
        u = (d[1] * Y[2] - d[2] * Y[1]) / det;
        v = (d[2] * X[1] - d[1] * X[2]) / det;
    }
    tc[0] = static_cast<float>(u / (dims[0] * spacing[0]));
    tc[1] = static_cast<float>(v / (dims[1] * spacing[1]));
}

// Intersects the plane with the twelve edges of the box, four for each axis a. The other two
// coordinates are fixed at a box limit and the plane equation yields the third. For a box of 0 to
// 10 and a plane at z = 4, only the four z edges count, each giving z = 4. The points come in edge
// order, not around the outline, and a box corner lying on the plane can appear up to three times.
std::vector<std::array<float, 3>> VolumeSlicer::cutPoints(const double origin[3]) const
{
    std::vector<std::array<float, 3>> points;
    const float* N = GlobalPlaneNormal;
    const double* B = VolumeBounds;
    const float dist =
        static_cast<float>(-(N[0] * origin[0] + N[1] * origin[1] + N[2] * origin[2]));
    for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3, c = (a + 2) % 3;
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                std::array<float, 3> p{};
                p[b] = static_cast<float>(B[2 * b + i]);
                p[c] = static_cast<float>(B[2 * c + j]);
                p[a] = -(dist + N[b] * p[b] + N[c] * p[c]);
                // An edge parallel to the plane has no single crossing point, and the division
                // below would blow up.
                if (std::fabs(N[a]) < 1e-10f)
                    continue;
                p[a] = p[a] / N[a];
                if (B[2 * a] <= p[a] && p[a] <= B[2 * a + 1])
                    points.push_back(p);
            }
        }
    }
    return points;
}

// Finds the square pixel size at which the whole cut fits into nx by ny pixels, and moves the
// plane's origin to the cut's lowest u and v. With unit spacing the texture coordinates are
// lengths per pixel: a cut of 100 by 50 on 200 by 200 pixels gives 0.5 and 0.25, and the larger,
// 0.5, is used for both directions. It needs the bounds and normal from PrepareVolume.
void VolumeSlicer::autoSpacing(int nx, int ny, double spacing[3])
{
    const int dims[2] = {nx, ny};
    const double unit[2] = {1.0, 1.0};
    float minU = 1e38f, maxU = -1e38f, minV = 1e38f, maxV = -1e38f;
    for (const std::array<float, 3>& p : cutPoints(GlobalPlaneOrigin)) {
        float tc[2];
        CalculateTextureCoordinates(p.data(), dims, unit, tc);
        minU = std::min(minU, tc[0]);
        maxU = std::max(maxU, tc[0]);
        minV = std::min(minV, tc[1]);
        maxV = std::max(maxV, tc[1]);
    }
    if (minU > maxU) {
        // The plane misses the box: nothing to frame, the plane stays.
        minU = maxU = minV = maxV = 0.0f;
    }
    float s = (maxV - minV > maxU - minU) ? maxV - minV : maxU - minU;
    // Keeps the spacing positive when the cut is empty or a single point.
    if (!(s > 1e-8f))
        s = 1e-8f;
    spacing[0] = s;
    spacing[1] = s;
    spacing[2] = 1.0;
    // Multiplying by nx and ny turns the per-pixel values back into lengths. The shift runs along
    // the plane's own axes, so the plane itself stays where it was.
    if (std::fabs(minU) > 0.001f || std::fabs(minV) > 0.001f) {
        for (int k = 0; k < 3; ++k)
            GlobalPlaneOrigin[k] +=
                minU * GlobalPlaneAxisX[k] * nx + minV * GlobalPlaneAxisY[k] * ny;
    }
}

int VolumeSlicer::RequestData(vtkInformation*, vtkInformationVector** inputVector,
                              vtkInformationVector* outputVector)
{
    vtkDataSet* input = vtkDataSet::GetData(inputVector[0], 0);
    vtkDataObject* output = vtkDataObject::GetData(outputVector, 0);
    if (!input || !output)
        return 1;
    vtkDataArray* scalars = input->GetPointData()->GetScalars();
    if (!scalars) {
        vtkErrorMacro("VolumeSlicer: the volume has no point scalars");
        return 1;
    }
    // Must be set before either path runs: makeImage allocates the output with it, and CreateImage
    // uses it as the stride between samples.
    NumComponents = scalars->GetNumberOfComponents();

    if (auto* image = vtkImageData::SafeDownCast(output)) {
        makeImage(input, image);
    } else if (auto* polygon = vtkPolyData::SafeDownCast(output)) {
        // Emptied first, so that every early return leaves an empty polygon instead of the
        // previous run's.
        polygon->Initialize();
        computeGlobalPlane();
        if (PrepareVolume(input))
            makePolygon(polygon);
    }
    output->Modified();
    return 1;
}

// Order matters here: PrepareVolume supplies what autoSpacing needs, and autoSpacing settles the
// spacing and origin that are then written to the output, from which CreateImage reads the spacing
// back.
void VolumeSlicer::makeImage(vtkDataSet* input, vtkImageData* output)
{
    output->Initialize();
    const int nx = std::max(1, OutputDimensions[0]);
    const int ny = std::max(1, OutputDimensions[1]);
    double spacing[3] = {OutputSpacing[0], OutputSpacing[1], 1.0};
    // Without auto spacing the plane is the one the setters last computed.
    if (AutoSpacing)
        computeGlobalPlane();
    if (!PrepareVolume(input))
        return;
    if (AutoSpacing)
        autoSpacing(nx, ny, spacing);
    output->SetExtent(0, nx - 1, 0, ny - 1, 0, 0);
    output->SetSpacing(spacing);
    output->SetOrigin(GlobalPlaneOrigin);

    vtkDataArray* scalars = input->GetPointData()->GetScalars();
    const int inType = scalars->GetDataType();
    // A negative OutputScalarType means that the output takes the input's type.
    const int outType = OutputScalarType < 0 ? inType : OutputScalarType;
    if (!supportedType(inType) || !supportedType(outType)) {
        vtkErrorMacro("VolumeSlicer: Scalar type is not supported");
        return;
    }
    output->AllocateScalars(outType, NumComponents);
    void* in = scalars->GetVoidPointer(0);
    void* out = output->GetScalarPointer();
    // Every pair of the five types: the input's first, then the output's.
#define QUARNO_SLICER_OUT(InT)                                                                     \
    switch (outType) {                                                                             \
    case VTK_CHAR:                                                                                 \
        CreateImage(static_cast<const InT*>(in), static_cast<char*>(out), output);                 \
        break;                                                                                     \
    case VTK_UNSIGNED_CHAR:                                                                        \
        CreateImage(static_cast<const InT*>(in), static_cast<unsigned char*>(out), output);        \
        break;                                                                                     \
    case VTK_SHORT:                                                                                \
        CreateImage(static_cast<const InT*>(in), static_cast<short*>(out), output);                \
        break;                                                                                     \
    case VTK_UNSIGNED_SHORT:                                                                       \
        CreateImage(static_cast<const InT*>(in), static_cast<unsigned short*>(out), output);       \
        break;                                                                                     \
    default:                                                                                       \
        CreateImage(static_cast<const InT*>(in), static_cast<float*>(out), output);                \
        break;                                                                                     \
    }
    switch (inType) {
    case VTK_CHAR:
        QUARNO_SLICER_OUT(char)
        break;
    case VTK_UNSIGNED_CHAR:
        QUARNO_SLICER_OUT(unsigned char)
        break;
    case VTK_SHORT:
        QUARNO_SLICER_OUT(short)
        break;
    case VTK_UNSIGNED_SHORT:
        QUARNO_SLICER_OUT(unsigned short)
        break;
    default:
        QUARNO_SLICER_OUT(float)
        break;
    }
#undef QUARNO_SLICER_OUT
}

// Resamples the volume by trilinear interpolation. Positions are tracked in table units, so
// finding a pixel's cell and weights takes one lookup per axis instead of a search, even on
// unevenly spaced grids.
template <typename In, typename Out>
void VolumeSlicer::CreateImage(const In* in, Out* out, vtkImageData* image)
{
    int dims[3];
    image->GetDimensions(dims);
    const int nx = dims[0], ny = dims[1];
    const int nc = NumComponents;
    double imageSpacing[3];
    image->GetSpacing(imageSpacing);
    const float sx = static_cast<float>(imageSpacing[0]);
    const float sy = static_cast<float>(imageSpacing[1]);
    const int* D = VolumeDimensions;

    // Steps per pixel and starting point in table units: on an axis of length 100 the scale is
    // 640, so a pixel spacing of 0.5 along that axis moves 320 units.
    float stepX[3], stepY[3], start[3];
    for (int k = 0; k < 3; ++k) {
        const auto scale = static_cast<float>(TableScale[k]);
        stepX[k] = GlobalPlaneAxisX[k] * sx * scale;
        stepY[k] = GlobalPlaneAxisY[k] * sy * scale;
        start[k] = static_cast<float>(GlobalPlaneOrigin[k] - VolumeOrigin[k]) * scale;
    }

    // Per axis: the cell holding each table unit and the weight of that
    // cell's lower sample.
    const long strides[3] = {nc, static_cast<long>(D[0]) * nc, static_cast<long>(D[0]) * D[1] * nc};
    std::vector<long> cells[3];
    std::vector<float> weights[3];
    for (int k = 0; k < 3; ++k) {
        cells[k].assign(kTableUnits + 1, 0);
        weights[k].assign(kTableUnits + 1, 0.0f);
        const std::vector<float>& c = AxisCoordinates[k];
        const int last = D[k] - 1;
        // With rising coordinates, 63999 keeps each inner sample below the last one, which is
        // pinned to unit 64000; the last interval is then never empty.
        const float f = 63999.0f / (c[last] - c[0]);
        int previous = 0;
        for (int i = 0; i <= last; ++i) {
            // For samples at 0, 1 and 3, f is 21333, so they fall on units 0, 21333 and 64000.
            // Unit 10666 belongs to the first cell with a lower weight of 10667 / 21333, about
            // 0.5.
            const int e = i == last ? kTableUnits : static_cast<int>((c[i] - c[0]) * f);
            // Samples that fall on the same unit span no interval; skipping them avoids dividing
            // by zero.
            if (e <= previous)
                continue;
            // Neighbouring intervals share a unit, and the later one overwrites it: weight 0 in
            // the lower cell becomes weight 1 in the upper, which is the same sample. At unit
            // 64000 the cell stays the last but one, so the upper neighbour is still within the
            // volume.
            for (int t = previous; t <= e; ++t) {
                cells[k][t] = (i - 1) * strides[k];
                weights[k][t] = static_cast<float>(e - t) / static_cast<float>(e - previous);
            }
            previous = e;
        }
    }

    // Pixels whose position falls outside the volume are skipped below and keep this 0.
    std::fill(out, out + static_cast<long>(nx) * ny * nc, Out(0));
    // Offsets from a cell's lowest sample to its eight corners, numbered 4 * dz + 2 * dy + dx; the
    // summation below must use the same numbering.
    long corners[8];
    for (int dz = 0; dz < 2; ++dz)
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                corners[4 * dz + 2 * dy + dx] =
                    (dx + dy * static_cast<long>(D[0]) + dz * static_cast<long>(D[0]) * D[1]) * nc;

    Out* pixel = out;
    for (int j = 0; j < ny; ++j) {
        float position[3];
        // Each row starts from a fresh product, so rounding from the repeated additions along a
        // row does not carry over into the next.
        for (int k = 0; k < 3; ++k)
            position[k] = start[k] + j * stepY[k];
        for (int i = 0; i < nx; ++i, pixel += nc) {
            int t[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                // Truncation toward zero: (-1, 0) counts as unit 0.
                if (!(position[k] > -1.0f && position[k] < kTableUnits + 1.0f)) {
                    inside = false;
                    break;
                }
                // The test above admits positions below 64001, so truncation yields at most 64000,
                // the last table entry.
                t[k] = static_cast<int>(position[k]);
            }
            if (inside) {
                const long base = cells[0][t[0]] + cells[1][t[1]] + cells[2][t[2]];
                const float w[3] = {weights[0][t[0]], weights[1][t[1]], weights[2][t[2]]};
                for (int l = 0; l < nc; ++l) {
                    float acc = 0.0f;
                    for (int dz = 0; dz < 2; ++dz) {
                        // The tables store the lower sample's weight; the upper one gets the rest,
                        // so a stored 0.25 means 0.25 and 0.75.
                        const float wz = dz ? 1.0f - w[2] : w[2];
                        for (int dy = 0; dy < 2; ++dy) {
                            const float wy = dy ? 1.0f - w[1] : w[1];
                            for (int dx = 0; dx < 2; ++dx) {
                                const float wx = dx ? 1.0f - w[0] : w[0];
                                const float v =
                                    static_cast<float>(in[base + corners[4 * dz + 2 * dy + dx] + l]);
                                acc += (v * wx) * (wy * wz);
                            }
                        }
                    }
                    pixel[l] = storeSample<Out>(acc);
                }
            }
            for (int k = 0; k < 3; ++k)
                position[k] += stepX[k];
        }
    }
}

// Builds the textured outline of the cut from the global axes, normal and bounds, which
// RequestData has brought up to date beforehand. Fewer than three distinct points, or no texture,
// leave the output empty.
void VolumeSlicer::makePolygon(vtkPolyData* output)
{
    vtkImageData* texture = GetTexture();
    if (texture)
        texture->GetOrigin(GlobalPlaneOrigin);

    std::vector<std::array<float, 3>> points;
    for (const std::array<float, 3>& p : cutPoints(GlobalPlaneOrigin)) {
        bool seen = false;
        for (const std::array<float, 3>& kept : points) {
            const float d[3] = {p[0] - kept[0], p[1] - kept[1], p[2] - kept[2]};
            // Squared distance, so points closer than 1e-5 count as one; this removes the repeats
            // that cutPoints yields at box corners.
            if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 1e-10f)
                seen = true;
        }
        if (!seen)
            points.push_back(p);
    }
    if (points.size() < 3)
        return;
    if (!texture) {
        vtkErrorMacro("No texture specified");
        return;
    }

    int ext[6];
    texture->GetExtent(ext);
    if (vtkInformation* info = GetInputInformation(1, 0)) {
        if (info->Has(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT())) {
            int whole[6];
            info->Get(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), whole);
            // The whole extent is preferred over the extent of the data at hand, so that the
            // coordinates refer to the full texture.
            if (whole[0] < whole[1])
                std::copy(whole, whole + 6, ext);
        }
    }
    const int tdims[2] = {ext[1] - ext[0] + 1, ext[3] - ext[2] + 1};
    double tspacing[3];
    texture->GetSpacing(tspacing);

    const vtkIdType n = static_cast<vtkIdType>(points.size());
    vtkNew<vtkPoints> corners;
    corners->Allocate(n);
    vtkNew<vtkDoubleArray> coordinates;
    coordinates->SetNumberOfComponents(2);
    coordinates->Allocate(2 * n);
    std::vector<std::array<float, 3>> directions(points.size());
    std::size_t farthest = 1;
    float farthestDistance = 0.0f;
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (tdims[0] > 0 && tdims[1] > 0) {
            float tc[2];
            CalculateTextureCoordinates(points[k].data(), tdims, tspacing, tc);
            coordinates->InsertNextTuple2(tc[0], tc[1]);
        }
        corners->InsertNextPoint(points[k].data());
        if (k > 0) {
            float d[3] = {points[k][0] - points[0][0], points[k][1] - points[0][1],
                          points[k][2] - points[0][2]};
            const float distance = length(d);
            normalise(d);
            directions[k] = {d[0], d[1], d[2]};
            if (distance > farthestDistance) {
                farthestDistance = distance;
                farthest = k;
            }
        }
    }

    // Around the polygon: by the signed sine of the angle that each corner
    // makes with the farthest one, seen from corner 0.
    std::vector<vtkIdType> order{0};
    // Example: for a unit square seen along its normal (0, 0, 1) from corner (0, 0), the farthest
    // corner is (1, 1). Corner (0, 1) gets the key -0.707, (1, 1) gets 0 and (1, 0) gets 0.707, so
    // the outline runs (0, 0), (0, 1), (1, 1), (1, 0).
    std::vector<bool> chosen(points.size(), false);
    chosen[0] = true;
    for (std::size_t position = 1; position < points.size(); ++position) {
        // Larger than any key can be, since the directions have unit length and the sine stays
        // within -1 and 1.
        float best = 99999.0f;
        std::size_t pick = 0;
        for (std::size_t m = 1; m < points.size(); ++m) {
            if (chosen[m])
                continue;
            float c[3];
            cross(directions[farthest].data(), directions[m].data(), c);
            const float dot = c[0] * GlobalPlaneNormal[0] + c[1] * GlobalPlaneNormal[1] +
                              c[2] * GlobalPlaneNormal[2];
            const float key = length(c) * (dot > 0.0f ? -1.0f : 1.0f);
            if (key <= best) {
                best = key;
                pick = m;
            }
        }
        chosen[pick] = true;
        order.push_back(static_cast<vtkIdType>(pick));
    }
    vtkNew<vtkCellArray> polygons;
    // The points keep the order in which they were found; only the cell's index list runs around
    // the outline, so the texture coordinates still match their points.
    polygons->InsertNextCell(static_cast<vtkIdType>(order.size()), order.data());
    output->SetPoints(corners);
    output->SetPolys(polygons);
    output->GetPointData()->SetTCoords(coordinates);
}

} // namespace quarno
