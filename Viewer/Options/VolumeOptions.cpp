// Options that choose and tune the views of a volume table: the volume
// switch, the three techniques (volume rendering, slice, isosurface) each
// with the column it shows, the plane of a slice (an axis and a position, or
// a normal and a point), the isosurface level and smoothing, the shadow
// switch, the opacity factor and the opacity curve of the smoothed points.
//
// Which technique wins is settled by the parse completion; here the options
// only act in their order: --volume selects volume rendering, --slice and
// --isosurface deselect it, so on the command line the last of them decides,
// while in the parameter file the fixed key order lets a slice or an
// isosurface always win over volume rendering.

#include "Options/OptionGroupSupport.h"
#include "Options/OptionTable.h"
#include "Record/OptionValues.h"
#include "Options/Parfile.h"

namespace quarno {

namespace {

using Values = OptionValueList;

// ---- Command line ----

void setVolume(OptionTarget& t, const Values&)
{
    t.options.volume = "yes";
    t.options.vRendering = "yes";
}

void setVRendering(OptionTarget& t, const Values&) { t.options.vRendering = "yes"; }

void setSlice(OptionTarget& t, const Values&)
{
    t.options.slice = "yes";
    t.options.vRendering = "none";
}

void setIsosurface(OptionTarget& t, const Values&)
{
    t.options.isosurface = "yes";
    t.options.vRendering = "none";
}

void setShadow(OptionTarget& t, const Values&) { t.options.shadow = true; }
void setVRenderingField(OptionTarget& t, const Values& v) { t.options.vRenderingField = v[0]; }
void setSliceField(OptionTarget& t, const Values& v) { t.options.sliceField = v[0]; }
void setSlicePlane(OptionTarget& t, const Values& v) { t.options.slicePlane = v[0]; }
void setIsosurfaceField(OptionTarget& t, const Values& v) { t.options.isosurfaceField = v[0]; }
void setIsoSmooth(OptionTarget& t, const Values& v) { t.options.isoSmooth = v[0]; }

void setSlicePosition(OptionTarget& t, const Values& v)
{
    storeNumber(v[0], t.options.slicePosition);
}

// Kept as text: the completion reads the numbers, and only when no axis
// plane overrides them.
void setSlicePlaneNormal(OptionTarget& t, const Values& v)
{
    t.options.slicePlaneNormal = joinWords(v);
}

void setSlicePlanePoint(OptionTarget& t, const Values& v)
{
    t.options.slicePlanePoint = joinWords(v);
}

void setIsosurfaceValue(OptionTarget& t, const Values& v)
{
    storeNumber(v[0], t.options.isosurfaceValue);
}

void setOpacity(OptionTarget& t, const Values& v) { storeNumber(v[0], t.options.opacity); }

// Takes the coefficients that passed, in order; the rest keep their values.
void setOpacityTF(OptionTarget& t, const Values& v)
{
    for (std::size_t k = 0; k < v.size() && k < t.options.opacityTF.size(); ++k)
        storeNumber(v[k], t.options.opacityTF[k]);
}

std::optional<std::string> recordSlicePosition(const QuarnoServerOptions& o, const Values&)
{
    return std::to_string(o.slicePosition);
}

std::optional<std::string> recordIsosurfaceValue(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.isosurfaceValue);
}

std::optional<std::string> recordOpacity(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.opacity);
}

// Recorded only when all three coefficients were given.
std::optional<std::string> recordOpacityTF(const QuarnoServerOptions&, const Values& v)
{
    if (v.size() != 3)
        return std::nullopt;
    return joinWords(v);
}

// ---- Parameter file ----

bool readVolume(ParameterFileTarget& t)
{
    t.options.volume = textKey(t, "volume", "none");
    return true;
}

bool readIsoSmooth(ParameterFileTarget& t)
{
    if (!t.file.param_present("isosmooth"))
        return true;
    t.options.isoSmooth = textKey(t, "isosmooth", "none");
    if (t.options.isoSmooth != "none")
        t.history["isosmooth"] = t.options.isoSmooth;
    return true;
}

// Always read, so that an absent key leaves volume rendering off even after
// "volume=yes"; recorded whatever its value.
bool readVRendering(ParameterFileTarget& t)
{
    t.options.vRendering = textKey(t, "vrendering", "none");
    if (t.file.param_present("vrendering"))
        t.history["vrendering"] = "yes";
    return true;
}

// A slice or an isosurface read from the file always deselects volume
// rendering, whatever order the lines stand in.
void readTechnique(ParameterFileTarget& t, const char* key, std::string& field)
{
    field = textKey(t, key, "none");
    if (field == "yes") {
        t.options.vRendering = "none";
        t.history[key] = "yes";
    }
}

bool readSlice(ParameterFileTarget& t)
{
    readTechnique(t, "slice", t.options.slice);
    return true;
}

bool readIsosurface(ParameterFileTarget& t)
{
    readTechnique(t, "isosurface", t.options.isosurface);
    return true;
}

bool readShadow(ParameterFileTarget& t)
{
    if (textKey(t, "shadow", "no") == "yes") {
        t.options.shadow = true;
        t.history["shadow"] = "yes";
    }
    return true;
}

// A text key recorded whenever the file holds it.
void readRecordedText(ParameterFileTarget& t, const char* key, std::string& field)
{
    field = textKey(t, key, "none");
    if (t.file.param_present(key))
        t.history[key] = field;
}

bool readVRenderingField(ParameterFileTarget& t)
{
    readRecordedText(t, "vrenderingfield", t.options.vRenderingField);
    return true;
}

bool readSliceField(ParameterFileTarget& t)
{
    readRecordedText(t, "slicefield", t.options.sliceField);
    return true;
}

bool readIsosurfaceField(ParameterFileTarget& t)
{
    readRecordedText(t, "isosurfacefield", t.options.isosurfaceField);
    return true;
}

bool readSlicePlane(ParameterFileTarget& t)
{
    readRecordedText(t, "sliceplane", t.options.slicePlane);
    return true;
}

// The file's own level: a run from a parameter file without it uses 127.5,
// the middle of the 0 to 255 scale, not the command line's default.
bool readIsosurfaceValue(ParameterFileTarget& t)
{
    if (numberKey(t, "isosurfacevalue", 127.5, t.options.isosurfaceValue) == KeyRead::Taken)
        t.history["isosurfacevalue"] = numberText(t.options.isosurfaceValue);
    return true;
}

bool readSlicePosition(ParameterFileTarget& t)
{
    if (numberKey(t, "sliceposition", 0, t.options.slicePosition) == KeyRead::Taken)
        t.history["sliceposition"] = std::to_string(t.options.slicePosition);
    return true;
}

void readPlaneText(ParameterFileTarget& t, const char* key, std::string& field)
{
    field = textKey(t, key, "none");
    if (field != "none")
        t.history[key] = field;
}

bool readSlicePlaneNormal(ParameterFileTarget& t)
{
    readPlaneText(t, "sliceplanenormal", t.options.slicePlaneNormal);
    return true;
}

bool readSlicePlanePoint(ParameterFileTarget& t)
{
    readPlaneText(t, "sliceplanepoint", t.options.slicePlanePoint);
    return true;
}

// The file's default factor is 0.66; only a factor that differs from it is
// recorded.
bool readOpacity(ParameterFileTarget& t)
{
    numberKey(t, "opacity", 0.66, t.options.opacity);
    if (t.options.opacity != 0.66)
        t.history["opacity"] = numberText(t.options.opacity);
    return true;
}

// The text is recorded as written, before its numbers are read; a text of
// fewer than three numbers leaves the remaining coefficients as they were.
bool readOpacityTF(ParameterFileTarget& t)
{
    const std::string text = textKey(t, "opacityTF", "5 3 2.5");
    if (t.file.param_present("opacityTF"))
        t.history["opacityTF"] = text;
    NumberSequence numbers(text);
    for (float& coefficient : t.options.opacityTF)
        numbers.next(coefficient);
    return true;
}

} // namespace

const std::vector<CommandLineOption>& volumeCommandLineOptions()
{
    using C = ValueCheck;
    using R = Refusal;
    using N = ValueNumber;
    static const std::vector<CommandLineOption> rows = {
        {"volume", false, 0, C::None, R::Fatal, setVolume, recordYes},
        {"vrendering", false, 0, C::None, R::Fatal, setVRendering, recordYes},
        {"shadow", false, 0, C::None, R::Fatal, setShadow, recordYes},
        {"vrenderingfield", false, 1, C::Text, R::Fatal, setVRenderingField, recordValues},
        {"slice", false, 0, C::None, R::Fatal, setSlice, recordYes},
        {"slicefield", false, 1, C::Text, R::Fatal, setSliceField, recordValues},
        {"sliceplane", false, 1, C::Text, R::Fatal, setSlicePlane, recordValues},
        {"sliceposition", false, 1, C::Number, R::Fatal, setSlicePosition, recordSlicePosition,
         N::Int},
        {"sliceplanenormal", false, 3, C::Number, R::Fatal, setSlicePlaneNormal, recordValues,
         N::Double},
        {"sliceplanepoint", false, 3, C::Number, R::Fatal, setSlicePlanePoint, recordValues,
         N::Double},
        {"isosurface", false, 0, C::None, R::Fatal, setIsosurface, recordYes},
        {"isosurfacefield", false, 1, C::Text, R::Fatal, setIsosurfaceField, recordValues},
        {"isosmooth", false, 1, C::Text, R::Ignored, setIsoSmooth, recordValues},
        {"isosurfacevalue", false, 1, C::Text, R::Fatal, setIsosurfaceValue,
         recordIsosurfaceValue, N::Double},
        {"opacity", false, 1, C::Text, R::IgnoredBare, setOpacity, recordOpacity, N::Double},
        {"opacityTF", false, 3, C::Text, R::StopSilently, setOpacityTF, recordOpacityTF,
         N::Float},
    };
    return rows;
}

const std::vector<ParameterKey>& volumeParameterKeys()
{
    static const std::vector<ParameterKey> rows = {
        {"volume", readVolume},
        {"isosmooth", readIsoSmooth},
        {"vrendering", readVRendering},
        {"slice", readSlice},
        {"isosurface", readIsosurface},
        {"shadow", readShadow},
        {"vrenderingfield", readVRenderingField},
        {"slicefield", readSliceField},
        {"isosurfacefield", readIsosurfaceField},
        {"isosurfacevalue", readIsosurfaceValue},
        {"sliceplane", readSlicePlane},
        {"sliceposition", readSlicePosition},
        {"sliceplanenormal", readSlicePlaneNormal},
        {"sliceplanepoint", readSlicePlanePoint},
        {"opacity", readOpacity},
        {"opacityTF", readOpacityTF},
    };
    return rows;
}

} // namespace quarno
