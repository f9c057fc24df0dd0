// The viewer's argument list that a view record makes: the options of the
// set flags in ascending code order, the table path last, where the
// viewer's parser looks for its input.

#include <sstream>
#include <string>
#include <vector>

#include "ApiText.h"
#include "ViewSettings.h"

namespace quarno {

namespace {

// Codes start at 1000 and index the flags directly: code 1000 reads flags[0] and code 1999 reads
// flags[999]. Nothing checks the range here, so callers must stay within it.
int flagOf(const ::QuarnoViewer& v, int code) { return v.flags[code - 1000]; }

template <typename T> std::string number(T value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// Takes the field as an array reference so that its width W is deduced and bounds the read; a
// plain pointer would not compile here.
template <std::size_t W> std::string text(const char (&field)[W]) { return fieldText(field, W); }

// Splits at white space: "0 0 1" adds three entries. An empty or blank value adds none, which
// leaves the option before it without values.
void appendWords(std::vector<std::string>& arguments, const std::string& value)
{
    std::istringstream in(value);
    std::string word;
    while (in >> word)
        arguments.push_back(word);
}

// Appends the option of one code, with its values as separate entries, to the end of a. It does
// not look at that code's own flag, which the caller has already tested. An empty text field still
// adds an empty entry, so the entries after it keep their positions.
void appendCode(const ::QuarnoViewer& v, int code, std::vector<std::string>& a)
{
    auto add = [&a](std::initializer_list<std::string> entries) {
        a.insert(a.end(), entries.begin(), entries.end());
    };
    switch (code) {
    // The file and in-memory codes share one set of options. For an in-memory table runView clears
    // the file codes before the list is built, so the pair does not give the same options twice.
    case QV_SET_XYZ:
    case QV_SET_INTERNALXYZ:
        add({"--x", text(v.xField), "--y", text(v.yField), "--z", text(v.zField)});
        break;
    case QV_SET_COLOR: add({"--color"}); break;
    case QV_SET_COLORSCALAR:
    case QV_SET_INTERNALCOLORSCALAR: add({"--colorscalar", text(v.colorScalar)}); break;
    case QV_SET_SHOWBOX: add({"--showbox"}); break;
    case QV_SET_SHOWLUT: add({"--showlut"}); break;
    case QV_SET_SHOWAXES: add({"--showaxes"}); break;
    case QV_SET_VOLUME: add({"--volume"}); break;
    case QV_SET_SLICE: add({"--slice"}); break;
    case QV_SET_ISOSURFACE: add({"--isosurface"}); break;
    case QV_SET_COLORTABLE: add({"--colortable", text(v.colorTable)}); break;
    // One code names all three fields. The slice and isosurface fields also have codes of their
    // own below, and setting those as well repeats the option later or earlier in the list, by
    // code order.
    case QV_SET_VRENDERINGFIELD:
    case QV_SET_INTERNALVOLUME:
        add({"--vrenderingfield", text(v.vRenderingField), "--isosurfacefield",
             text(v.isosurfaceField), "--slicefield", text(v.sliceField)});
        break;
    case QV_SET_SLICEFIELD: add({"--slicefield", text(v.sliceField)}); break;
    case QV_SET_ISOSURFACEFIELD: add({"--isosurfacefield", text(v.isosurfaceField)}); break;
    case QV_SET_SLICEPLANE: add({"--sliceplane", text(v.slicePlane)}); break;
    case QV_SET_SLICEPOSITION: add({"--sliceposition", text(v.slicePosition)}); break;
    case QV_SET_VECTOR: add({"--vector"}); break;
    case QV_SET_VXYZ:
    case QV_SET_INTERNALVECT:
        add({"--vx", text(v.vxField), "--vy", text(v.vyField), "--vz", text(v.vzField)});
        break;
    case QV_SET_OUT: add({"--out", text(v.outputName)}); break;
    case QV_SET_CAMAZIM: add({"--camazim", number(v.camAzimuth)}); break;
    case QV_SET_CAMELEV: add({"--camelev", number(v.camElevation)}); break;
    case QV_SET_ZOOM: add({"--zoom", number(v.zoom)}); break;
    case QV_SET_CAMERA:
        add({"--camazim", number(v.camAzimuth), "--camelev", number(v.camElevation), "--zoom",
             number(v.zoom)});
        break;
    case QV_SET_IMAGESIZE: add({"--imagesize", text(v.imageSize)}); break;
    case QV_SET_BACKCOLOR: add({"--backcolor", text(v.backColor)}); break;
    case QV_SET_ONECOLOR: add({"--onecolor", text(v.oneColor)}); break;
    case QV_SET_COLORRANGE:
        add({"--colorrangefrom", number(static_cast<double>(v.colorRangeFrom)), "--colorrangeto",
             number(static_cast<double>(v.colorRangeTo))});
        break;
    case QV_SET_COLORRANGEFROM:
        add({"--colorrangefrom", number(static_cast<double>(v.colorRangeFrom))});
        break;
    case QV_SET_COLORRANGETO:
        add({"--colorrangeto", number(static_cast<double>(v.colorRangeTo))});
        break;
    case QV_SET_STEREO: add({"--stereo", text(v.stereoMode)}); break;
    case QV_SET_ANAGLYPHMASK: add({"--anaglyphmask", text(v.anaglyphMask)}); break;
    case QV_SET_ANAGLYPHSAT:
        add({"--anaglyphsat", number(static_cast<double>(v.anaglyphSaturation))});
        break;
    // The offset goes along with the cycle file unless its own flag is set, in which case the next
    // case adds it; this keeps it from appearing twice. runView adds the image count to
    // cycleOffset after a successful cycle: starting at 0 with 10 images, the next call on the
    // same record passes 10.
    case QV_SET_CYCLE:
        add({"--cycle", text(v.cycleFile)});
        if (flagOf(v, QV_SET_CYCLEOFFSET) == 0)
            add({"--cycleoffset", number(v.cycleOffset)});
        break;
    case QV_SET_CYCLEOFFSET: add({"--cycleoffset", number(v.cycleOffset)}); break;
    case QV_SET_SCALE: add({"--scale"}); break;
    case QV_SET_LOGSCALE: add({"--logscale"}); break;
    case QV_SET_GLYPHS: add({"--glyphs", text(v.glyphs)}); break;
    case QV_SET_RADIUS: add({"--radius", number(v.radius)}); break;
    case QV_SET_HEIGHT: add({"--height", number(v.height)}); break;
    case QV_SET_SCALEGLYPHS: add({"--scaleglyphs"}); break;
    case QV_SET_RADIUSSCALAR:
    case QV_SET_INTERNALRADIUSSCALAR: add({"--radiusscalar", text(v.radiusScalar)}); break;
    case QV_SET_HEIGHTSCALAR:
    case QV_SET_INTERNALHEIGHTSCALAR: add({"--heightscalar", text(v.heightScalar)}); break;
    case QV_SET_OPACITY: add({"--opacity", number(v.opacity)}); break;
    // The three numbers follow a single option name as three entries, not as one joined text.
    case QV_SET_OPACITYTF:
        add({"--opacityTF", number(static_cast<double>(v.opacityTF[0])),
             number(static_cast<double>(v.opacityTF[1])),
             number(static_cast<double>(v.opacityTF[2]))});
        break;
    case QV_SET_SHADOW: add({"--shadow"}); break;
    case QV_SET_ISOSURFACEVALUE: add({"--isosurfacevalue", number(v.isosurfaceValue)}); break;
    case QV_SET_WIREFRAME: add({"--wireframe"}); break;
    case QV_SET_ISOSMOOTH: add({"--isosmooth", text(v.isoSmooth)}); break;
    // The host gives the plane as one text; the viewer takes each number as
    // an argument of its own.
    case QV_SET_SLICEPLANEPOINT:
        add({"--sliceplanepoint"});
        appendWords(a, text(v.slicePlanePoint));
        break;
    case QV_SET_SLICEPLANENORMAL:
        add({"--sliceplanenormal"});
        appendWords(a, text(v.slicePlaneNormal));
        break;
    case QV_SET_VECTORLINE: add({"--vectorline"}); break;
    case QV_SET_VECTORSCALEFACTOR:
        add({"--vectorscalefactor", number(v.vectorScaleFactor)});
        break;
    case QV_SET_VECTORSCALE: add({"--vectorscale", number(v.vectorScale)}); break;
    case QV_SET_KALEIRO: add({"--kaleiro", text(v.kaleiroParameterFile)}); break;
    case QV_SET_VO: add({"--VO", text(v.vo)}); break;
    case QV_SET_LFNOUT: add({"--lfnout", text(v.lfnOut)}); break;
    case QV_SET_SE: add({"--se", text(v.se)}); break;
    case QV_SET_CAMPOS:
        add({"--campos", number(v.camPos[0]), number(v.camPos[1]), number(v.camPos[2])});
        break;
    case QV_SET_CAMFP:
        add({"--camfp", number(v.camFocalPoint[0]), number(v.camFocalPoint[1]),
             number(v.camFocalPoint[2])});
        break;
    case QV_SET_CLIPLARGE: add({"--cliplarge"}); break;
    case QV_SET_CLIPRANGE:
        add({"--cliprange", number(v.clipRange[0]), number(v.clipRange[1])});
        break;
    // Set flags without an option of their own, such as QV_SET_INTERNAL or QV_SET_DEFAULTIMAGES,
    // end here and add nothing.
    default: break;
    }
}

} // namespace

// Reads the record without changing it, so flags that must not reach the viewer have to be cleared
// before the call, as runView does for in-memory tables. A record whose only set flag is
// QV_SET_PATH gives "--nodefault" followed by the table path.
std::vector<std::string> buildViewArguments(const ::QuarnoViewer& viewer)
{
    std::vector<std::string> arguments;
    for (int code = 1000; code <= 1999; ++code) {
        // This flag works the other way round: 0 produces an option, and 1 produces none.
        if (code == QV_SET_DEFAULTIMAGES && flagOf(viewer, code) == 0)
            arguments.push_back("--nodefault");
        // Only the value 1 counts as set. The path is held back here because its code would
        // otherwise place it by number, among the options.
        if (flagOf(viewer, code) == 1 && code != QV_SET_PATH)
            appendCode(viewer, code, arguments);
    }
    // With the path flag unset, as an in-memory view may leave it, the list ends with the options
    // and carries no table path.
    if (flagOf(viewer, QV_SET_PATH) == 1)
        arguments.push_back(text(viewer.tablePath));
    return arguments;
}

} // namespace quarno
