// The record-only steps of a finished parse.

#include "Options/ParseCompletion.h"

#include <ostream>
#include <string>

#include "Record/OptionValues.h"
#include "QbtHeader.h"

namespace quarno {

namespace {

bool isOn(const std::string& flag) { return flag == "yes"; }

// Reads the three elements from text; before each read that finds the text
// used up, warn() writes its line. An element without a number keeps its
// value.
template <typename T, typename Warn>
void readThree(const std::string& text, T* elements, Warn warn)
{
    NumberSequence numbers(text);
    for (int i = 0; i < 3; ++i)
        if (numbers.next(elements[i]) == NumberSequence::Step::UsedUp)
            warn();
}

} // namespace

void addInputExtension(QuarnoServerOptions& options)
{
    options.inputFile = completeBinName(options.inputFile);
}

void reconcileTechniques(QuarnoServerOptions& options, std::ostream& errors,
                         std::ostream& notices)
{
    // The ray-tracer places particles in their own coordinates and cannot
    // render a volume.
    if (options.kaleiroMode)
        options.scale = "none";
    if (isOn(options.volume) && options.kaleiroMode) {
        options.kaleiroMode = false;
        notices << "--kaleiro option cannot be used for volumes." << std::endl;
    }

    // One technique: volume rendering, else the isosurface, else the slice.
    if (isOn(options.vRendering)) {
        options.slice = "none";
        options.isosurface = "none";
    }
    if (isOn(options.isosurface))
        options.slice = "none";
    // A slice is a single still image.
    if (isOn(options.slice)) {
        options.stereo = false;
        options.noDefault = "yes";
    }

    // The slice plane: an axis letter overrides a normal and point.
    const std::string& plane = options.slicePlane;
    if (plane == "x" || plane == "y" || plane == "z") {
        options.orthoSlice = true;
        options.slicePlaneNormal = "none";
        options.slicePlanePoint = "none";
    } else if (plane != "none") {
        errors << "Invalid value for sliceplane option " << plane << " Option ignored."
               << std::endl;
        options.slicePlane = "none";
    }
    if (isOn(options.slice) && options.slicePlane == "none" &&
        options.slicePlaneNormal == "none" && options.slicePlanePoint == "none") {
        options.slice = "none";
        errors << "Invalid value for sliceplane option " << options.slicePlane
               << " , sliceplanenormal " << options.slicePlaneNormal << " or sliceplanepoint "
               << options.slicePlanePoint << " Option ignored." << std::endl;
    }
    if (options.slicePlane == "x")
        options.slicePlaneAxis = 0;
    else if (options.slicePlane == "y")
        options.slicePlaneAxis = 1;
    else if (options.slicePlane == "z")
        options.slicePlaneAxis = 2;
}

void readOptionNumbers(QuarnoServerOptions& options, std::ostream& errors)
{
    if (options.vtkImage != "none")
        readThree(options.vtkImSize, options.vtkImDims.data(), [&] {
            errors << "Warning: Invalid field vtkimsize " << options.vtkImSize << " "
                   << std::endl;
        });
    if (options.slicePlaneAxis >= 0)
        return;
    // The normal's warnings end no line, so the next message continues it.
    if (options.slicePlaneNormal != "none")
        readThree(options.slicePlaneNormal, options.slicePlaneNormalXyz.data(), [&] {
            errors << "Invalid field sliceplanenormal " << options.slicePlaneNormal << " ";
        });
    if (options.slicePlanePoint != "none")
        readThree(options.slicePlanePoint, options.slicePlanePointXyz.data(), [&] {
            errors << "Invalid field sliceplanepoint " << options.slicePlanePoint << std::endl;
        });
}

void warnUnassignedAxes(const QuarnoServerOptions& options, std::ostream& errors)
{
    if (!isOn(options.volume) &&
        (options.xField == "none" || options.yField == "none" || options.zField == "none"))
        errors << "Warning x y and z fields not assigned. Unpredictable behavior could occur"
               << std::endl;
}

bool checkVolumeTechnique(const QuarnoServerOptions& options, std::ostream& errors)
{
    if (!isOn(options.volume))
        return true;
    if (!isOn(options.vRendering) && !isOn(options.slice) && !isOn(options.isosurface)) {
        errors << "Error: no volume visualisation tecnique is specified" << std::endl;
        return false;
    }
    const char* missing = nullptr;
    if (isOn(options.vRendering) && options.vRenderingField == "none")
        missing = "vrenderingfield";
    else if (isOn(options.slice) && options.sliceField == "none")
        missing = "slicefield";
    else if (isOn(options.isosurface) && options.isosurfaceField == "none")
        missing = "isosurfacefield";
    if (missing == nullptr)
        return true;
    errors << "Error: --" << missing << " field not assigned" << std::endl;
    return false;
}

void checkColourRange(QuarnoServerOptions& options, std::ostream& errors)
{
    if (options.colorRangeToSet && options.colorRangeFromSet &&
        options.colorRangeFrom > options.colorRangeTo) {
        errors << "Invalid parameters colorrangeto and  colorrangefrom " << std::endl;
        options.colorRangeToSet = false;
        options.colorRangeFromSet = false;
    }
}

} // namespace quarno
