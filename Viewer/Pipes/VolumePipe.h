#ifndef QUARNO_VOLUMEPIPE_H
#define QUARNO_VOLUMEPIPE_H

// Volume rendering of one field of a volume table (vRenderingField): the
// field on the volume's grid (cell sizes as spacing), shifted and scaled so
// that its minimum is byte 0 and its maximum byte 255, cast to bytes and
// ray-cast with composite blending. Opacity rises from 0 at byte 0 to 0.2 at
// byte 255, or follows the (id, alpha) points of a palette file; colours are
// the colour table sampled over the byte range. The colour range options act
// on the byte scale. No stereo; a colour bar titled with the field's name
// when showLut is set; axes labelled X, Y, Z over 0..nx, 0..ny, 0..nz.
//
// A constant field maps with a scale factor of 0: every byte is 0.

#include <vtkSmartPointer.h>

#include <array>

#include "Pipes/Pipe.h"

class vtkColorTransferFunction;
class vtkFixedPointVolumeRayCastMapper;
class vtkImageCast;
class vtkImageData;
class vtkImageMathematics;
class vtkPiecewiseFunction;
class vtkVolume;
class vtkVolumeProperty;

namespace quarno {

class VolumePipe : public Pipe {
public:
    VolumePipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream);
    ~VolumePipe() override;

    // 0, or -1 after one line when the field cannot be read.
    int createPipe() override;
    void destroyAll() override;

    // Prepares the lookup table on dataRange and samples it into the colour
    // function; false when the range has no width (no colours, no bar).
    bool setLookupTable();

    // The byte volume's range after createPipe.
    const std::array<double, 2>& byteRange() const { return dataRange; }
    vtkColorTransferFunction* colours() const;
    vtkPiecewiseFunction* opacities() const;

private:
    std::array<double, 2> dataRange = {0.0, 0.0};
    vtkSmartPointer<vtkColorTransferFunction> colorFunction;
    vtkSmartPointer<vtkImageData> imageData;
    vtkSmartPointer<vtkImageMathematics> shiftFilter;
    vtkSmartPointer<vtkImageMathematics> scaleFilter;
    vtkSmartPointer<vtkImageCast> castFilter;
    vtkSmartPointer<vtkPiecewiseFunction> opacityFunction;
    vtkSmartPointer<vtkVolumeProperty> volumeProperty;
    vtkSmartPointer<vtkFixedPointVolumeRayCastMapper> volumeMapper;
    vtkSmartPointer<vtkVolume> volumeProp;
};

// The factor that maps [low, high] onto 0..255: 0 for a constant field.
double byteScale(double low, double high);

} // namespace quarno

#endif
