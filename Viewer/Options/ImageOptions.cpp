// Options for how the images look, apart from the camera, the colouring by
// a column and the volume techniques: the image size, the background and
// point colours, the display switches (box, colour bar, axes, wireframe),
// stereoscopic output with its anaglyph settings, and the glyphs with their
// size and the columns that scale them. Only the stereo mode is checked
// against its words here; the glyph name becomes a shape at completion.

#include <ostream>

#include "Options/OptionGroupSupport.h"
#include "Options/OptionTable.h"
#include "Record/OptionValues.h"
#include "Options/Parfile.h"

namespace quarno {

namespace {

using Values = OptionValueList;

bool isStereoMode(const std::string& mode)
{
    return mode == "CrystalEyes" || mode == "RedBlue" || mode == "Anaglyph";
}

// The mode is stored whatever it is; only an accepted one turns stereo on.
// An unknown mode is no failure of the parse.
bool setStereoMode(QuarnoServerOptions& options, std::ostream& errors, const std::string& mode)
{
    options.stereoMode = mode;
    if (!isStereoMode(mode)) {
        errors << "Invalid stereo option " << mode << std::endl;
        return false;
    }
    options.stereo = true;
    return true;
}

// ---- Command line ----

void setImageSize(OptionTarget& t, const Values& v) { t.options.imageSize = v[0]; }
void setBackColor(OptionTarget& t, const Values& v) { t.options.backColor = v[0]; }
void setOneColor(OptionTarget& t, const Values& v) { t.options.oneColor = v[0]; }
void setStereo(OptionTarget& t, const Values& v) { setStereoMode(t.options, t.errors, v[0]); }
void setAnaglyphMask(OptionTarget& t, const Values& v) { t.options.anaglyphMask = joinWords(v); }
void setAnaglyphSat(OptionTarget& t, const Values& v)
{
    storeNumber(v[0], t.options.anaglyphSaturation);
}
void setGlyphs(OptionTarget& t, const Values& v) { t.options.glyphs = v[0]; }
void setRadius(OptionTarget& t, const Values& v) { storeNumber(v[0], t.options.radius); }
void setHeight(OptionTarget& t, const Values& v) { storeNumber(v[0], t.options.height); }
void setRadiusScalar(OptionTarget& t, const Values& v) { t.options.radiusScalar = v[0]; }
void setHeightScalar(OptionTarget& t, const Values& v) { t.options.heightScalar = v[0]; }
void setShowBox(OptionTarget& t, const Values&) { t.options.showBox = true; }
void setShowLut(OptionTarget& t, const Values&) { t.options.showLut = true; }
void setShowAxes(OptionTarget& t, const Values&) { t.options.showAxes = true; }
void setWireframe(OptionTarget& t, const Values&) { t.options.wireframe = true; }
void setScaleGlyphs(OptionTarget& t, const Values&) { t.options.scaleGlyphs = "yes"; }

// An unknown mode keeps the earlier entry.
std::optional<std::string> recordStereo(const QuarnoServerOptions&, const Values& v)
{
    if (!isStereoMode(v[0]))
        return std::nullopt;
    return v[0];
}

std::optional<std::string> recordAnaglyphSat(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.anaglyphSaturation);
}

std::optional<std::string> recordRadius(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.radius);
}

std::optional<std::string> recordHeight(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.height);
}

// ---- Parameter file ----

bool readStereo(ParameterFileTarget& t)
{
    if (!t.file.param_present("stereo"))
        return true;
    const std::string mode = textKey(t, "stereo", "none");
    if (setStereoMode(t.options, t.errors, mode))
        t.history["stereo"] = mode;
    return true;
}

bool readAnaglyphSat(ParameterFileTarget& t)
{
    if (numberKey(t, "anaglyphsat", 0.65f, t.options.anaglyphSaturation) == KeyRead::Taken)
        t.history["anaglyphsat"] = numberText(t.options.anaglyphSaturation);
    return true;
}

bool readAnaglyphMask(ParameterFileTarget& t)
{
    t.options.anaglyphMask = textKey(t, "anaglyphmask", "4 3");
    if (t.options.anaglyphMask.empty())
        t.options.anaglyphMask = "4 3";
    if (t.file.param_present("anaglyphmask"))
        t.history["anaglyphmask"] = t.options.anaglyphMask;
    return true;
}

// A text key stored as the file gives it, recorded when the file holds it.
void readRecordedText(ParameterFileTarget& t, const char* key, const char* fallback,
                      std::string& field)
{
    field = textKey(t, key, fallback);
    if (t.file.param_present(key))
        t.history[key] = field;
}

bool readOneColor(ParameterFileTarget& t)
{
    readRecordedText(t, "onecolor", "white", t.options.oneColor);
    return true;
}

bool readBackColor(ParameterFileTarget& t)
{
    readRecordedText(t, "backcolor", "black", t.options.backColor);
    return true;
}

bool readImageSize(ParameterFileTarget& t)
{
    readRecordedText(t, "imagesize", "medium", t.options.imageSize);
    return true;
}

bool readGlyphs(ParameterFileTarget& t)
{
    readRecordedText(t, "glyphs", "pixel", t.options.glyphs);
    return true;
}

bool readRadiusScalar(ParameterFileTarget& t)
{
    readRecordedText(t, "radiusscalar", "none", t.options.radiusScalar);
    return true;
}

bool readHeightScalar(ParameterFileTarget& t)
{
    readRecordedText(t, "heightscalar", "none", t.options.heightScalar);
    return true;
}

// A display switch is on only for the exact value "yes"; anything else,
// "Yes" and an empty value included, leaves it off without a word.
bool readSwitch(ParameterFileTarget& t, const char* key, bool& field)
{
    field = textKey(t, key, "none") == "yes";
    if (field)
        t.history[key] = "yes";
    return true;
}

bool readShowBox(ParameterFileTarget& t) { return readSwitch(t, "showbox", t.options.showBox); }
bool readShowLut(ParameterFileTarget& t) { return readSwitch(t, "showlut", t.options.showLut); }
bool readShowAxes(ParameterFileTarget& t) { return readSwitch(t, "showaxes", t.options.showAxes); }
bool readWireframe(ParameterFileTarget& t)
{
    return readSwitch(t, "wireframe", t.options.wireframe);
}

bool readScaleGlyphs(ParameterFileTarget& t)
{
    bool on = false;
    readSwitch(t, "scaleglyphs", on);
    t.options.scaleGlyphs = on ? "yes" : "none";
    return true;
}

bool readRadius(ParameterFileTarget& t)
{
    if (numberKey(t, "radius", 1.0, t.options.radius) == KeyRead::Taken)
        t.history["radius"] = numberText(t.options.radius);
    return true;
}

bool readHeight(ParameterFileTarget& t)
{
    if (numberKey(t, "height", 1.0, t.options.height) == KeyRead::Taken)
        t.history["height"] = numberText(t.options.height);
    return true;
}

} // namespace

// Every value of this group, numbers included, passes the text check, so a
// negative size or saturation cannot be given on the command line.
const std::vector<CommandLineOption>& imageCommandLineOptions()
{
    using C = ValueCheck;
    using R = Refusal;
    using N = ValueNumber;
    static const std::vector<CommandLineOption> rows = {
        {"onecolor", false, 1, C::Text, R::IgnoredTerse, setOneColor, recordValues},
        {"showbox", false, 0, C::None, R::Fatal, setShowBox, recordYes},
        {"showlut", false, 0, C::None, R::Fatal, setShowLut, recordYes},
        {"showaxes", false, 0, C::None, R::Fatal, setShowAxes, recordYes},
        {"wireframe", false, 0, C::None, R::Fatal, setWireframe, recordYes},
        {"backcolor", false, 1, C::Text, R::Ignored, setBackColor, recordValues},
        {"imagesize", false, 1, C::Text, R::Ignored, setImageSize, recordValues},
        {"stereo", false, 1, C::Text, R::Ignored, setStereo, recordStereo},
        {"anaglyphmask", false, 2, C::Text, R::Fatal, setAnaglyphMask, recordValues},
        {"anaglyphsat", false, 1, C::Text, R::Fatal, setAnaglyphSat, recordAnaglyphSat,
         N::Float},
        {"glyphs", false, 1, C::Text, R::Fatal, setGlyphs, recordValues},
        {"scaleglyphs", false, 0, C::None, R::Fatal, setScaleGlyphs, recordYes},
        {"radiusscalar", false, 1, C::Text, R::Fatal, setRadiusScalar, recordValues},
        {"radius", false, 1, C::Text, R::Fatal, setRadius, recordRadius, N::Double},
        {"height", false, 1, C::Text, R::Fatal, setHeight, recordHeight, N::Double},
        {"heightscalar", false, 1, C::Text, R::Fatal, setHeightScalar, recordValues},
    };
    return rows;
}

const std::vector<ParameterKey>& imageParameterKeys()
{
    static const std::vector<ParameterKey> rows = {
        {"stereo", readStereo},
        {"anaglyphsat", readAnaglyphSat},
        {"anaglyphmask", readAnaglyphMask},
        {"onecolor", readOneColor},
        {"showbox", readShowBox},
        {"showlut", readShowLut},
        {"backcolor", readBackColor},
        {"imagesize", readImageSize},
        {"showaxes", readShowAxes},
        {"wireframe", readWireframe},
        {"glyphs", readGlyphs},
        {"scaleglyphs", readScaleGlyphs},
        {"radius", readRadius},
        {"radiusscalar", readRadiusScalar},
        {"height", readHeight},
        {"heightscalar", readHeightScalar},
    };
    return rows;
}

} // namespace quarno
