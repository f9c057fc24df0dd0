// The record-only steps of a finished parse.

#include "Options/ParseCompletion.h"

#include <cctype>
#include <climits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Pipes/PipeChoice.h"
#include "Record/OptionValues.h"
#include "QbtHeader.h"
#include "StringUtils.h"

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

// A whole number from 1 to INT_MAX, digits only after an optional "+".
bool positiveWholeNumber(const std::string& word)
{
    std::size_t at = word.size() > 1 && word[0] == '+' ? 1 : 0;
    if (at == word.size())
        return false;
    long long value = 0;
    for (; at < word.size(); ++at) {
        if (!std::isdigit(static_cast<unsigned char>(word[at])))
            return false;
        value = value * 10 + (word[at] - '0');
        if (value > INT_MAX)
            return false;
    }
    return value > 0;
}

bool vectorView(const QuarnoServerOptions& options)
{
    return !options.kaleiroMode && !isOn(options.vtkImage) &&
           choosePipe(options) == PipeKind::Vectors;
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

// The dimensions are counts of samples. A text short of numbers keeps 128
// for the missing ones (readOptionNumbers has warned).
bool checkImageDataSize(const QuarnoServerOptions& options, std::ostream& errors)
{
    if (!isOn(options.vtkImage))
        return true;
    const std::vector<std::string> words = splitWords(options.vtkImSize);
    for (std::size_t i = 0; i < words.size() && i < 3; ++i) {
        if (!positiveWholeNumber(words[i])) {
            errors << "Invalid field vtkimsize " << options.vtkImSize
                   << ": the image data needs three positive whole numbers" << std::endl;
            return false;
        }
    }
    if (words.size() > 3)
        errors << "Warning: Invalid field vtkimsize " << options.vtkImSize
               << ": the numbers after the third are not used" << std::endl;
    return true;
}

bool checkCamera(const QuarnoServerOptions& options, std::ostream& errors)
{
    // A series takes its positions and focal points from the cycle file.
    if (!options.cycle && options.camPosSet && options.camFocalPointSet &&
        options.camPos == options.camFocalPoint) {
        reportCameraOnFocalPoint(options.camPos.data(), errors);
        return false;
    }
    if (options.clipSet && !(options.clipRange[0] < options.clipRange[1])) {
        errors << "Invalid value for cliprange " << numberText(options.clipRange[0]) << " "
               << numberText(options.clipRange[1])
               << ": the near plane must be nearer than the far one" << std::endl;
        return false;
    }
    return true;
}

void warnImageSize(const QuarnoServerOptions& options, std::ostream& errors)
{
    const std::string& word = options.imageSize;
    const bool known = word == "small" || word == "medium" || word == "large";
    const bool vectors = vectorView(options);
    if (!known) {
        errors << "Warning: --imagesize " << word << " is not small, medium or large: the "
               << (vectors ? "large size 1024 x 731" : "medium size 792 x 566") << " is used"
               << std::endl;
    } else if (vectors && word != "large") {
        errors << "Warning: the vector view is drawn at the large size 1024 x 731, not at the "
               << word << " size" << std::endl;
    }
}

void warnUnusedColourOptions(const QuarnoServerOptions& options, std::ostream& errors)
{
    const bool volumeRendering = isOn(options.volume) && isOn(options.vRendering);
    const bool slice = isOn(options.volume) && isOn(options.slice);
    if (options.kaleiroMode && options.colorScalar != "none")
        errors << "Warning: --colorscalar " << options.colorScalar
               << " is not used in ray-tracer mode: the renderer's parameter file decides the "
                  "colours"
               << std::endl;
    const auto unused = [&errors](const char* option) {
        errors << "Warning: " << option << " is not used without --color" << std::endl;
    };
    // The views colour by a column whenever the switch is not "none" (a
    // parameter file may hold any word); only --color resolves a table.
    const bool coloured = options.color != "none";
    // The points view still puts the column's values on its points, in the
    // mapper's own colours: only the options' colour scale is missing.
    if (!coloured && options.colorScalar != "none" && !options.kaleiroMode)
        errors << "Warning: --colorscalar is given without --color: no colour table or range is "
                  "set up for it"
               << std::endl;
    if (options.colorTable != "none" && !isOn(options.color))
        unused("--colortable");
    if (coloured)
        return;
    // Volume rendering and slices take their colour range without --color,
    // volume rendering its logarithmic scale too.
    if (options.colorRangeFromSet && !volumeRendering && !slice)
        unused("--colorrangefrom");
    if (options.colorRangeToSet && !volumeRendering && !slice)
        unused("--colorrangeto");
    if (isOn(options.logScale) && !volumeRendering)
        unused("--logscale");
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
