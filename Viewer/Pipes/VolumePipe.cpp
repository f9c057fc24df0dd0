/*
 * Converts a grid field to bytes with a chain of three image filters and ray-casts the result with
 * an opacity curve and a colour function. createPipe first uses dataRange for the field's own
 * minimum and maximum, which set up the filters, and then overwrites it with the range of the
 * bytes. setLookupTable works on that second range, so it has to follow the filter update. The
 * filters, functions and mapper are members made by the constructor and let go by destroyAll.
 */
#include "Pipes/VolumePipe.h"

#include <vtkColorTransferFunction.h>
#include <vtkFixedPointVolumeRayCastMapper.h>
#include <vtkFloatArray.h>
#include <vtkImageCast.h>
#include <vtkImageData.h>
#include <vtkImageMathematics.h>
#include <vtkLookupTable.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <cstddef>
#include <array>
#include <utility>

#include "Colour/LookTables.h"

namespace quarno {

// For a field from 10 to 60 the factor is 255 / 50 = 5.1, so the value 20, shifted to 10, becomes
// byte 51. The negated test also sends reversed or NaN limits to 0.
double byteScale(double low, double high)
{
    // A constant field has no width to stretch: all of it becomes byte 0
    // rather than an infinite factor cast to bytes.
    if (!(high > low))
        return 0.0;
    return 255.0 / (high - low);
}

VolumePipe::VolumePipe(QuarnoServerOptions pipeOptions, std::ostream& errorStream)
    : Pipe(std::move(pipeOptions), errorStream)
{
    constructVTK();
    colorFunction = vtkSmartPointer<vtkColorTransferFunction>::New();
    imageData = vtkSmartPointer<vtkImageData>::New();
    scaleFilter = vtkSmartPointer<vtkImageMathematics>::New();
    shiftFilter = vtkSmartPointer<vtkImageMathematics>::New();
    castFilter = vtkSmartPointer<vtkImageCast>::New();
    opacityFunction = vtkSmartPointer<vtkPiecewiseFunction>::New();
    volumeProperty = vtkSmartPointer<vtkVolumeProperty>::New();
    volumeMapper = vtkSmartPointer<vtkFixedPointVolumeRayCastMapper>::New();
    volumeProp = vtkSmartPointer<vtkVolume>::New();
}

VolumePipe::~VolumePipe() = default;

vtkColorTransferFunction* VolumePipe::colours() const { return colorFunction; }

vtkPiecewiseFunction* VolumePipe::opacities() const { return opacityFunction; }

void VolumePipe::destroyAll()
{
    colorFunction = nullptr;
    imageData = nullptr;
    shiftFilter = nullptr;
    scaleFilter = nullptr;
    castFilter = nullptr;
    opacityFunction = nullptr;
    volumeProperty = nullptr;
    volumeMapper = nullptr;
    volumeProp = nullptr;
}

int VolumePipe::createPipe()
{
    dataRange = {0.0, 0.0};
    // destroyAll clears imageData, so a call after it ends here instead of using null filters.
    if (!imageData)
        return -1;
    vtkSmartPointer<vtkFloatArray> field =
        readGridField(options.vRenderingField, options.vRenderingFieldColumn, imageData);
    if (!field)
        return -1;
    field->SetName(options.vRenderingField.c_str());
    field->GetRange(dataRange.data(), 0);
    field = nullptr;

    // The shift has to come before the scaling: the filters compute (value - minimum) * factor,
    // which starts at 0 and so fits the unsigned bytes of the cast.
    shiftFilter->SetInputData(imageData);
    shiftFilter->SetOperationToAddConstant();
    shiftFilter->SetConstantC(-dataRange[0]);
    scaleFilter->SetOperationToMultiplyByK();
    scaleFilter->SetConstantK(byteScale(dataRange[0], dataRange[1]));
    scaleFilter->SetInputConnection(shiftFilter->GetOutputPort());
    castFilter->SetOutputScalarTypeToUnsignedChar();
    castFilter->SetInputConnection(scaleFilter->GetOutputPort());
    options.colorScalar = options.vRenderingField;
    // The filters run only on request, so the output has no bytes to take a range from before this
    // update. Overwriting dataRange does not disturb them, as they hold their own copies of the
    // constants.
    castFilter->Update();
    castFilter->GetOutput()->GetScalarRange(dataRange.data());

    opacityFunction->RemoveAllPoints();
    // Only the ids and alphas are used here; red just tells whether a palette is present. The loop
    // ends with the shortest of the three lists, so lists of unequal length are not read past
    // their end.
    if (!options.paletteR.empty()) {
        for (std::size_t k = 0; k < options.paletteR.size() && k < options.paletteIds.size() &&
                                k < options.paletteA.size();
             ++k)
            opacityFunction->AddPoint(static_cast<double>(options.paletteIds[k]),
                                      options.paletteA[k]);
    } else {
        // Opacity is linear between the two points: byte 51 gets 0.04.
        opacityFunction->AddPoint(0.0, 0.0);
        opacityFunction->AddPoint(255.0, 0.2);
    }

    // The result is not tested: a constant field returns false, adds no colours and is still put
    // into the scene.
    setLookupTable();

    volumeProperty->SetColor(colorFunction);
    volumeProperty->SetScalarOpacity(opacityFunction);
    if (options.shadow)
        volumeProperty->ShadeOn();
    volumeProperty->SetInterpolationTypeToLinear();
    volumeMapper->SetBlendModeToComposite();
    volumeMapper->SetInputConnection(castFilter->GetOutputPort());
    volumeProp->SetMapper(volumeMapper);
    volumeProp->SetProperty(volumeProperty);

    setBoundingBox(imageData);
    renderer->AddVolume(volumeProp);
    renderWindow->AddRenderer(renderer);

    // Volume rendering draws one image, whatever stereo says.
    options.stereo = false;
    if (!setUpScene())
        return -1;
    finishGridScene(imageData);
    return 0;
}

bool VolumePipe::setLookupTable()
{
    double low = dataRange[0], high = dataRange[1];
    if (options.colorRangeFromSet)
        low = options.colorRangeFrom;
    if (options.colorRangeToSet)
        high = options.colorRangeTo;
    // Equal or reversed limits get a small width, so 40 and 40 become 40 to 40.0001.
    if (!(low < high))
        high = low + 0.0001;
    lookupTable->SetTableRange(low, high);
    if (options.logScale == "yes")
        lookupTable->SetScaleToLog10();
    else
        lookupTable->SetScaleToLinear();
    lookupTable->Build();
    SelectLookTable(&options, lookupTable.Get());

    const vtkIdType colours = lookupTable->GetNumberOfTableValues();
    const double step =
        colours > 0 ? (dataRange[1] - dataRange[0]) / static_cast<double>(colours) : 0.0;
    // A step of 0 would keep the loop below at the same v for ever, so a range without width has
    // to leave here.
    if (step == 0.0)
        return false;
    colorFunction->SetColorSpaceToRGB();
    colorFunction->RemoveAllPoints();
    // The samples cover the range of the bytes, not the limits chosen in the options; bytes beyond
    // those limits get the table's end colours. With 256 colours over 0 to 255 the step is 255 /
    // 256, which gives 257 samples, the last one at 255.
    for (double v = dataRange[0]; v <= dataRange[1]; v += step) {
        double rgb[3];
        lookupTable->GetColor(v, rgb);
        colorFunction->AddRGBPoint(v, rgb[0], rgb[1], rgb[2]);
    }
    lookupTable->Build();
    options.colorScalar = options.vRenderingField;
    if (options.showLut)
        colorBar();
    return true;
}

} // namespace quarno
