#ifndef QUARNO_VOLUMESLICER_H
#define QUARNO_VOLUMESLICER_H

// An oblique slice through a scalar volume (vtkImageData or
// vtkRectilinearGrid with point scalars, input port 0). The plane is an
// origin and two in-plane axes in the caller's frame, carried into the
// volume's frame by an optional linear transform (not owned: the caller
// keeps it alive while the filter may use it).
//
// Two output kinds, chosen with SetOutputKind:
//  - Image (the default): the volume resampled on the plane, an image of
//    OutputDimensions pixels whose pixel (i, j) is the trilinear value at
//    origin + i*sx*X + j*sy*Y, 0 outside the volume, with the input's
//    components, of OutputScalarType (char, unsigned char, short, unsigned
//    short or float; -1 takes the input's). Integer outputs take the value
//    truncated to a 32-bit integer and keep its low bits: no rounding, no
//    clamping. With auto spacing (the default) the filter picks square
//    pixels that cover the whole cut and moves the origin to the cut's
//    corner; otherwise the image keeps OutputSpacing.
//  - Polygon: the polygon in which the plane cuts the volume's box, with
//    texture coordinates that lay the texture (an image on input port 1,
//    typically an image made by this filter) on it. The cut goes through
//    the texture's origin.
//
// Positions are quantised to 1/64000 of each axis's range: per-axis tables
// give the cell and weights of any position in constant time, also on the
// uneven axes of a rectilinear grid, whose isolated glitches (one coordinate
// off its step while the next is back in line) are repaired.
//
// Refused with a VTK error (ErrorEvent to an observer, else VTK's output
// window), the output left empty: an axis with one sample or with
// decreasing coordinates, an input without point scalars, a scalar type the
// resampling does not handle ("VolumeSlicer: Scalar type is not
// supported"), the polygon mode without a texture ("No texture specified").
// Window and level are stored and reported only. One filter object is
// updated from one thread at a time.

#include <vtkDataSetAlgorithm.h>
#include <vtkTimeStamp.h>

#include <array>
#include <vector>

class vtkLinearTransform;
class vtkImageData;
class vtkPolyData;

namespace quarno {

// The sample coordinates of one rectilinear axis with isolated glitches
// repaired: a coordinate that leaves the first step by more than
// 0.01 * step + 0.001 while the one after it lies two steps past the one
// before is put back in line, and so is the one after it.
std::vector<float> repairedAxis(const std::vector<double>& coordinates);

class VolumeSlicer : public vtkDataSetAlgorithm {
public:
    static VolumeSlicer* New();
    vtkTypeMacro(VolumeSlicer, vtkDataSetAlgorithm);

    enum OutputKinds { Image = 0, Polygon = 1 };
    vtkSetClampMacro(OutputKind, int, Image, Polygon);
    vtkGetMacro(OutputKind, int);

    void SetPlaneOrigin(const double p[3]);
    void SetPlaneOrigin(double x, double y, double z);
    vtkGetVector3Macro(PlaneOrigin, double);
    // Unit length once set; a vector shorter than 1e-5 is ignored. The Y
    // axis is made orthogonal to the X axis in place (set X first).
    void SetPlaneAxisX(const float v[3]);
    void SetPlaneAxisY(const float v[3]);
    vtkGetVector3Macro(PlaneAxisX, float);
    vtkGetVector3Macro(PlaneAxisY, float);
    void SetSliceTransform(vtkLinearTransform* transform);

    vtkSetMacro(Window, double);
    vtkGetMacro(Window, double);
    vtkSetMacro(Level, double);
    vtkGetMacro(Level, double);
    vtkSetMacro(AutoSpacing, int);
    vtkGetMacro(AutoSpacing, int);

    vtkSetVector2Macro(OutputDimensions, int);
    vtkGetVector2Macro(OutputDimensions, int);
    vtkSetVector2Macro(OutputSpacing, double);
    vtkGetVector2Macro(OutputSpacing, double);
    vtkSetMacro(OutputScalarType, int);
    vtkGetMacro(OutputScalarType, int);

    // The texture of the polygon mode (input port 1).
    void SetTextureData(vtkImageData* texture);
    vtkImageData* GetTexture();

    // The plane in the volume's frame, as the last update used it.
    vtkGetVector3Macro(GlobalPlaneOrigin, double);
    vtkGetVector3Macro(GlobalPlaneAxisX, float);
    vtkGetVector3Macro(GlobalPlaneAxisY, float);
    // The sample coordinates of axis k as the last update used them.
    const std::vector<float>& GetAxisCoordinates(int k) const { return AxisCoordinates[k]; }

    vtkMTimeType GetMTime() override;

protected:
    VolumeSlicer();
    ~VolumeSlicer() override = default;

    int FillInputPortInformation(int port, vtkInformation* info) override;
    int RequestDataObject(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
    int RequestInformation(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
    int RequestUpdateExtent(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;
    int RequestData(vtkInformation*, vtkInformationVector**, vtkInformationVector*) override;

private:
    VolumeSlicer(const VolumeSlicer&) = delete;
    void operator=(const VolumeSlicer&) = delete;

    void computeGlobalPlane();
    // False after a VTK error when the volume is outside the design.
    bool PrepareVolume(vtkDataSet* input);
    void CalculateTextureCoordinates(const float p[3], const int dims[2], const double spacing[2],
                                     float tc[2]) const;
    std::vector<std::array<float, 3>> cutPoints(const double origin[3]) const;
    void autoSpacing(int nx, int ny, double spacing[3]);
    void makeImage(vtkDataSet* input, vtkImageData* output);
    void makePolygon(vtkPolyData* output);
    template <typename In, typename Out>
    void CreateImage(const In* in, Out* out, vtkImageData* image);

    int OutputKind = Image;
    int NumComponents = 1;
    double PlaneOrigin[3] = {0, 0, 0};
    float PlaneAxisX[3] = {1, 0, 0};
    float PlaneAxisY[3] = {0, 1, 0};
    float PlaneNormal[3] = {0, 0, 1};
    double GlobalPlaneOrigin[3] = {0, 0, 0};
    float GlobalPlaneAxisX[3] = {1, 0, 0};
    float GlobalPlaneAxisY[3] = {0, 1, 0};
    float GlobalPlaneNormal[3] = {0, 0, 1};
    vtkLinearTransform* SliceTransform = nullptr;
    double Window = 1.0;
    double Level = 0.5;
    int AutoSpacing = 1;
    int OutputDimensions[2] = {256, 256};
    double OutputSpacing[2] = {1.0, 1.0};
    int OutputScalarType = -1;
    vtkTimeStamp PrepareTime;
    std::array<std::vector<float>, 3> AxisCoordinates;
    double VolumeOrigin[3] = {0, 0, 0};
    double VolumeBounds[6] = {0, 0, 0, 0, 0, 0};
    int VolumeDimensions[3] = {0, 0, 0};
    double TableScale[3] = {0, 0, 0};
};

} // namespace quarno

#endif
