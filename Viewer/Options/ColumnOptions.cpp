// Options that say which columns the views draw and how the points are
// coloured: the three axes, the three vector components with the vector
// view's settings, the normalisation switch, and the colouring group (the
// colour switch, the scalar column, the colour table, the two ends of the
// colour scale and the logarithmic scale). Nothing here looks at the table:
// column resolution gives the names their meaning later.

#include "Options/OptionGroupSupport.h"
#include "Options/OptionTable.h"
#include "Record/OptionValues.h"
#include "Options/Parfile.h"

namespace quarno {

namespace {

using Values = OptionValueList;

// ---- Command line ----

void setX(OptionTarget& t, const Values& v) { t.options.xField = v[0]; }
void setY(OptionTarget& t, const Values& v) { t.options.yField = v[0]; }
void setZ(OptionTarget& t, const Values& v) { t.options.zField = v[0]; }
void setVx(OptionTarget& t, const Values& v) { t.options.vxField = v[0]; }
void setVy(OptionTarget& t, const Values& v) { t.options.vyField = v[0]; }
void setVz(OptionTarget& t, const Values& v) { t.options.vzField = v[0]; }
void setScale(OptionTarget& t, const Values&) { t.options.scale = "yes"; }
void setVector(OptionTarget& t, const Values&) { t.options.vector = "yes"; }
void setVectorLine(OptionTarget& t, const Values&) { t.options.vectorLine = true; }
void setColor(OptionTarget& t, const Values&) { t.options.color = "yes"; }
void setLogScale(OptionTarget& t, const Values&) { t.options.logScale = "yes"; }
void setColorScalar(OptionTarget& t, const Values& v) { t.options.colorScalar = v[0]; }
void setColorTable(OptionTarget& t, const Values& v) { t.options.colorTable = v[0]; }

// The flag says the end was given, whatever the text gives as its number.
void setColorRangeFrom(OptionTarget& t, const Values& v)
{
    t.options.colorRangeFromSet = true;
    storeNumber(v[0], t.options.colorRangeFrom);
}

void setColorRangeTo(OptionTarget& t, const Values& v)
{
    t.options.colorRangeToSet = true;
    storeNumber(v[0], t.options.colorRangeTo);
}

// Only the two scaling modes are kept; any other number means no scaling by
// the data.
void setVectorScale(OptionTarget& t, const Values& v)
{
    storeNumber(v[0], t.options.vectorScale);
    if (t.options.vectorScale < 0 || t.options.vectorScale > 1)
        t.options.vectorScale = -1;
}

void setVectorScaleFactor(OptionTarget& t, const Values& v)
{
    storeNumber(v[0], t.options.vectorScaleFactor);
}

std::optional<std::string> recordColorRangeFrom(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.colorRangeFrom);
}

std::optional<std::string> recordColorRangeTo(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.colorRangeTo);
}

std::optional<std::string> recordVectorScale(const QuarnoServerOptions& o, const Values&)
{
    return std::to_string(o.vectorScale);
}

std::optional<std::string> recordVectorScaleFactor(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.vectorScaleFactor);
}

// ---- Parameter file ----

bool readVector(ParameterFileTarget& t)
{
    t.options.vector = textKey(t, "vector", "none");
    return true;
}

// Read only when present; an empty value still marks the end as given.
bool readColorRangeEnd(ParameterFileTarget& t, const char* key, float& end, bool& given)
{
    if (!t.file.param_present(key))
        return true;
    float value = end;
    if (numberKey(t, key, end, value) == KeyRead::Refused)
        return true;
    given = true;
    end = value;
    t.history[key] = numberText(end);
    return true;
}

bool readColorRangeTo(ParameterFileTarget& t)
{
    return readColorRangeEnd(t, "colorrangeto", t.options.colorRangeTo, t.options.colorRangeToSet);
}

bool readColorRangeFrom(ParameterFileTarget& t)
{
    return readColorRangeEnd(t, "colorrangefrom", t.options.colorRangeFrom,
                             t.options.colorRangeFromSet);
}

// Both names of an axis key record under the short one; the "_coordinate"
// name is read second, so it wins when both are there. A vector component
// named exactly as its own key in capitals ("VX") is taken but not recorded.
void readColumnKey(ParameterFileTarget& t, const char* key, const char* historyKey,
                   std::string& field, const char* unrecorded)
{
    if (!t.file.param_present(key))
        return;
    field = textKey(t, key, "none");
    if (unrecorded == nullptr || field != unrecorded)
        t.history[historyKey] = field;
}

bool readX(ParameterFileTarget& t)
{
    readColumnKey(t, "x", "x", t.options.xField, nullptr);
    return true;
}

bool readXCoordinate(ParameterFileTarget& t)
{
    readColumnKey(t, "x_coordinate", "x", t.options.xField, nullptr);
    return true;
}

bool readY(ParameterFileTarget& t)
{
    readColumnKey(t, "y", "y", t.options.yField, nullptr);
    return true;
}

bool readYCoordinate(ParameterFileTarget& t)
{
    readColumnKey(t, "y_coordinate", "y", t.options.yField, nullptr);
    return true;
}

bool readZ(ParameterFileTarget& t)
{
    readColumnKey(t, "z", "z", t.options.zField, nullptr);
    return true;
}

bool readZCoordinate(ParameterFileTarget& t)
{
    readColumnKey(t, "z_coordinate", "z", t.options.zField, nullptr);
    return true;
}

bool readVx(ParameterFileTarget& t)
{
    readColumnKey(t, "vx", "vx", t.options.vxField, "VX");
    return true;
}

bool readVxCoordinate(ParameterFileTarget& t)
{
    readColumnKey(t, "vx_coordinate", "vx", t.options.vxField, "VX");
    return true;
}

bool readVy(ParameterFileTarget& t)
{
    readColumnKey(t, "vy", "vy", t.options.vyField, "VY");
    return true;
}

bool readVyCoordinate(ParameterFileTarget& t)
{
    readColumnKey(t, "vy_coordinate", "vy", t.options.vyField, "VY");
    return true;
}

bool readVz(ParameterFileTarget& t)
{
    readColumnKey(t, "vz", "vz", t.options.vzField, "VZ");
    return true;
}

bool readVzCoordinate(ParameterFileTarget& t)
{
    readColumnKey(t, "vz_coordinate", "vz", t.options.vzField, "VZ");
    return true;
}

bool readVectorLine(ParameterFileTarget& t)
{
    if (t.file.param_present("vectorline") && textKey(t, "vectorline", "none") == "yes") {
        t.options.vectorLine = true;
        t.history["vectorline"] = "yes";
    }
    return true;
}

// The switch keys store the file's text as it is ("no" is off for the
// views); each records under its own condition.
bool readScale(ParameterFileTarget& t)
{
    t.options.scale = textKey(t, "scale", "none");
    if (t.file.param_present("scale"))
        t.history["scale"] = "yes";
    return true;
}

bool readColor(ParameterFileTarget& t)
{
    t.options.color = textKey(t, "color", "none");
    if (t.options.color != "none")
        t.history["color"] = "yes";
    return true;
}

bool readColorScalar(ParameterFileTarget& t)
{
    t.options.colorScalar = textKey(t, "colorscalar", "none");
    if (t.options.colorScalar != "none")
        t.history["colorscalar"] = t.options.colorScalar;
    return true;
}

bool readColorTable(ParameterFileTarget& t)
{
    t.options.colorTable = textKey(t, "colortable", "none");
    if (t.options.colorTable != "none")
        t.history["colortable"] = t.options.colorTable;
    return true;
}

bool readLogScale(ParameterFileTarget& t)
{
    t.options.logScale = textKey(t, "logscale", "none");
    if (t.options.logScale == "yes")
        t.history["logscale"] = "yes";
    return true;
}

// Unlike the command line, the file's factor and mode are taken as they are:
// a negative factor, a mode other than 0 or 1.
bool readVectorScaleFactor(ParameterFileTarget& t)
{
    if (numberKey(t, "vectorscalefactor", kInvalidDouble, t.options.vectorScaleFactor) ==
        KeyRead::Taken)
        t.history["vectorscalefactor"] = numberText(t.options.vectorScaleFactor);
    return true;
}

bool readVectorScale(ParameterFileTarget& t)
{
    if (numberKey(t, "vectorscale", -1, t.options.vectorScale) == KeyRead::Taken)
        t.history["vectorscale"] = std::to_string(t.options.vectorScale);
    return true;
}

} // namespace

const std::vector<CommandLineOption>& columnCommandLineOptions()
{
    using C = ValueCheck;
    using R = Refusal;
    using N = ValueNumber;
    static const std::vector<CommandLineOption> rows = {
        {"x", true, 1, C::Text, R::Fatal, setX, recordValues},
        {"y", true, 1, C::Text, R::Fatal, setY, recordValues},
        {"z", true, 1, C::Text, R::Fatal, setZ, recordValues},
        {"vx", true, 1, C::Text, R::Fatal, setVx, recordValues},
        {"vy", true, 1, C::Text, R::Fatal, setVy, recordValues},
        {"vz", true, 1, C::Text, R::Fatal, setVz, recordValues},
        {"scale", false, 0, C::None, R::Fatal, setScale, recordYes},
        {"vector", false, 0, C::None, R::Fatal, setVector, recordYes},
        {"vectorline", false, 0, C::None, R::Fatal, setVectorLine, recordYes},
        {"color", false, 0, C::None, R::Fatal, setColor, recordYes},
        {"logscale", false, 0, C::None, R::Fatal, setLogScale, recordYes},
        {"colorscalar", false, 1, C::Text, R::Ignored, setColorScalar, recordValues},
        {"colortable", false, 1, C::Text, R::Ignored, setColorTable, recordValues},
        {"colorrangefrom", false, 1, C::Number, R::Ignored, setColorRangeFrom,
         recordColorRangeFrom, N::Float},
        {"colorrangeto", false, 1, C::Number, R::Ignored, setColorRangeTo, recordColorRangeTo,
         N::Float},
        {"vectorscale", false, 1, C::Text, R::Fatal, setVectorScale, recordVectorScale, N::Int},
        {"vectorscalefactor", false, 1, C::ExponentMinus, R::Fatal, setVectorScaleFactor,
         recordVectorScaleFactor, N::Double},
    };
    return rows;
}

const std::vector<ParameterKey>& columnParameterKeys()
{
    static const std::vector<ParameterKey> rows = {
        {"vector", readVector},
        {"colorrangeto", readColorRangeTo},
        {"colorrangefrom", readColorRangeFrom},
        {"x", readX},
        {"x_coordinate", readXCoordinate},
        {"y", readY},
        {"y_coordinate", readYCoordinate},
        {"z", readZ},
        {"z_coordinate", readZCoordinate},
        {"vectorline", readVectorLine},
        {"vx", readVx},
        {"vx_coordinate", readVxCoordinate},
        {"vy", readVy},
        {"vy_coordinate", readVyCoordinate},
        {"vz", readVz},
        {"vz_coordinate", readVzCoordinate},
        {"scale", readScale},
        {"color", readColor},
        {"colorscalar", readColorScalar},
        {"colortable", readColorTable},
        {"logscale", readLogScale},
        {"vectorscalefactor", readVectorScaleFactor},
        {"vectorscale", readVectorScale},
    };
    return rows;
}

} // namespace quarno
