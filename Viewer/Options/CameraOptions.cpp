// Options for the camera (position, focal point, roll and view angle of
// every view; azimuth, elevation and zoom of the user's view), its clipping
// range, and the image series that a cycle file drives. The pipelines apply
// a position, focal point, roll, view angle or clipping range only when its
// set flag is raised, so the flags, not the values, say what was given.

#include "Options/OptionGroupSupport.h"
#include "Options/OptionTable.h"
#include "Record/OptionValues.h"
#include "Options/Parfile.h"

namespace quarno {

namespace {

using Values = OptionValueList;

// Far enough for any scene: the near plane at the camera.
constexpr double kLargeClipFar = 1.0e13;

// ---- Command line ----

void setCamAzimuth(OptionTarget& t, const Values& v) { storeNumber(v[0], t.options.camAzimuth); }
void setCamElevation(OptionTarget& t, const Values& v)
{
    storeNumber(v[0], t.options.camElevation);
}
void setZoom(OptionTarget& t, const Values& v) { storeNumber(v[0], t.options.zoom); }

// Each value gives its own component; one that holds no number gives 0.
template <std::size_t N>
void storeComponents(const Values& v, std::array<double, N>& components)
{
    for (std::size_t i = 0; i < N; ++i)
        storeNumber(v[i], components[i]);
}

void setCamPos(OptionTarget& t, const Values& v)
{
    storeComponents(v, t.options.camPos);
    t.options.camPosSet = true;
}

void setCamFocalPoint(OptionTarget& t, const Values& v)
{
    storeComponents(v, t.options.camFocalPoint);
    t.options.camFocalPointSet = true;
}

void setCamRoll(OptionTarget& t, const Values& v)
{
    storeNumber(v[0], t.options.camRoll);
    t.options.camRollSet = true;
}

void setCamFov(OptionTarget& t, const Values& v)
{
    storeNumber(v[0], t.options.camFov);
    t.options.camFovSet = true;
}

void setClipLarge(OptionTarget& t, const Values&)
{
    t.options.clipRange = {0.0, kLargeClipFar};
    t.options.clipSet = true;
}

void setClipRange(OptionTarget& t, const Values& v)
{
    storeComponents(v, t.options.clipRange);
    t.options.clipSet = true;
}

// On the command line "none" is a file name like any other.
void setCycle(OptionTarget& t, const Values& v)
{
    t.options.cycle = true;
    t.options.cycleFile = v[0];
}

void setCycleOffset(OptionTarget& t, const Values& v) { storeNumber(v[0], t.options.cycleOffset); }
void setCycleSkipFrom(OptionTarget& t, const Values& v)
{
    storeNumber(v[0], t.options.cycleSkipFrom);
}
void setCycleSkipTo(OptionTarget& t, const Values& v) { storeNumber(v[0], t.options.cycleSkipTo); }

std::optional<std::string> recordCamAzimuth(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.camAzimuth);
}

std::optional<std::string> recordCamElevation(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.camElevation);
}

std::optional<std::string> recordZoom(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.zoom);
}

std::optional<std::string> recordCamRoll(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.camRoll);
}

std::optional<std::string> recordCamFov(const QuarnoServerOptions& o, const Values&)
{
    return numberText(o.camFov);
}

std::optional<std::string> recordCycleOffset(const QuarnoServerOptions& o, const Values&)
{
    return std::to_string(o.cycleOffset);
}

std::optional<std::string> recordCycleSkipFrom(const QuarnoServerOptions& o, const Values&)
{
    return std::to_string(o.cycleSkipFrom);
}

std::optional<std::string> recordCycleSkipTo(const QuarnoServerOptions& o, const Values&)
{
    return std::to_string(o.cycleSkipTo);
}

// ---- Parameter file ----

// "none" is the file's word for no series.
bool readCycle(ParameterFileTarget& t)
{
    t.options.cycleFile = textKey(t, "cycle", "none");
    if (t.options.cycleFile != "none") {
        t.options.cycle = true;
        t.history["cycle"] = t.options.cycleFile;
    }
    return true;
}

bool readCycleNumber(ParameterFileTarget& t, const char* key, int fallback, int& field)
{
    if (numberKey(t, key, fallback, field) == KeyRead::Taken)
        t.history[key] = std::to_string(field);
    return true;
}

bool readCycleOffset(ParameterFileTarget& t)
{
    return readCycleNumber(t, "cycleoffset", 0, t.options.cycleOffset);
}

bool readCycleSkipFrom(ParameterFileTarget& t)
{
    return readCycleNumber(t, "cycle_skip_from", -100000010, t.options.cycleSkipFrom);
}

bool readCycleSkipTo(ParameterFileTarget& t)
{
    return readCycleNumber(t, "cycle_skip_to", -100000010, t.options.cycleSkipTo);
}

// Azimuth and elevation are recorded only when they turn the camera.
bool readCamAzimuth(ParameterFileTarget& t)
{
    numberKey(t, "camazim", 0.0, t.options.camAzimuth);
    if (t.options.camAzimuth != 0.0)
        t.history["camazim"] = numberText(t.options.camAzimuth);
    return true;
}

bool readCamElevation(ParameterFileTarget& t)
{
    numberKey(t, "camelev", 0.0, t.options.camElevation);
    if (t.options.camElevation != 0.0)
        t.history["camelev"] = numberText(t.options.camElevation);
    return true;
}

// Recorded whenever it is not 0, so also for an absent key, with 1.
bool readZoom(ParameterFileTarget& t)
{
    numberKey(t, "zoom", 1.0, t.options.zoom);
    if (t.options.zoom != 0.0)
        t.history["zoom"] = numberText(t.options.zoom);
    return true;
}

bool readCamFov(ParameterFileTarget& t)
{
    t.options.camFovSet = false;
    if (!t.file.param_present("camfov"))
        return true;
    if (numberKey(t, "camfov", 45.0, t.options.camFov) != KeyRead::Taken)
        return true;
    t.options.camFovSet = true;
    t.history["camfov"] = numberText(t.options.camFov);
    return true;
}

// The key's presence raises the flag; its numbers fill the components in
// order and leave the ones it lacks as they were.
template <std::size_t N>
void readComponents(ParameterFileTarget& t, const char* key, std::array<double, N>& components,
                    bool& given)
{
    given = numberListKey(t, key, components.data(), static_cast<int>(N)) == KeyRead::Taken;
    if (given)
        t.history[key] = textKey(t, key, "");
}

bool readCamPos(ParameterFileTarget& t)
{
    readComponents(t, "campos", t.options.camPos, t.options.camPosSet);
    return true;
}

bool readCamFocalPoint(ParameterFileTarget& t)
{
    readComponents(t, "camfp", t.options.camFocalPoint, t.options.camFocalPointSet);
    return true;
}

bool readCamRoll(ParameterFileTarget& t)
{
    t.options.camRollSet = false;
    if (!t.file.param_present("camroll"))
        return true;
    if (numberKey(t, "camroll", 0.0, t.options.camRoll) != KeyRead::Taken)
        return true;
    t.options.camRollSet = true;
    t.history["camroll"] = numberText(t.options.camRoll);
    return true;
}

bool readClipLarge(ParameterFileTarget& t)
{
    if (textKey(t, "cliplarge", "none") == "yes") {
        t.options.clipRange = {0.0, kLargeClipFar};
        t.options.clipSet = true;
        t.history["cliplarge"] = "yes";
    }
    return true;
}

// Read after "cliplarge", so a range given here wins; an absent key leaves
// what "cliplarge" set.
bool readClipRange(ParameterFileTarget& t)
{
    bool given = false;
    readComponents(t, "cliprange", t.options.clipRange, given);
    if (given)
        t.options.clipSet = true;
    return true;
}

} // namespace

// --camfov checks nothing, but a missing value or a number beyond the range
// of a double ends the parse, as for the other camera numbers.
const std::vector<CommandLineOption>& cameraCommandLineOptions()
{
    using C = ValueCheck;
    using R = Refusal;
    using N = ValueNumber;
    static const std::vector<CommandLineOption> rows = {
        {"cycle", false, 1, C::Text, R::Fatal, setCycle, recordValues},
        {"cycleoffset", false, 1, C::Text, R::Fatal, setCycleOffset, recordCycleOffset, N::Int},
        {"cycle_skip_from", false, 1, C::Text, R::Fatal, setCycleSkipFrom, recordCycleSkipFrom,
         N::Int},
        {"cycle_skip_to", false, 1, C::Text, R::Fatal, setCycleSkipTo, recordCycleSkipTo, N::Int},
        {"camfov", false, 1, C::None, R::Fatal, setCamFov, recordCamFov, N::Double},
        {"camazim", false, 1, C::Number, R::Fatal, setCamAzimuth, recordCamAzimuth, N::Double},
        {"camelev", false, 1, C::Number, R::Fatal, setCamElevation, recordCamElevation,
         N::Double},
        {"zoom", false, 1, C::Text, R::Fatal, setZoom, recordZoom, N::Double},
        {"campos", false, 3, C::Number, R::Fatal, setCamPos, recordValues, N::Double},
        {"camfp", false, 3, C::Number, R::Fatal, setCamFocalPoint, recordValues, N::Double},
        {"camroll", false, 1, C::Text, R::IgnoredBare, setCamRoll, recordCamRoll, N::Double},
        {"cliplarge", false, 0, C::None, R::Fatal, setClipLarge, recordYes},
        {"cliprange", false, 2, C::Number, R::Fatal, setClipRange, recordValues, N::Double},
    };
    return rows;
}

const std::vector<ParameterKey>& cameraParameterKeys()
{
    static const std::vector<ParameterKey> rows = {
        {"cycle", readCycle},
        {"cycleoffset", readCycleOffset},
        {"cycle_skip_from", readCycleSkipFrom},
        {"cycle_skip_to", readCycleSkipTo},
        {"camazim", readCamAzimuth},
        {"camfov", readCamFov},
        {"camelev", readCamElevation},
        {"zoom", readZoom},
        {"campos", readCamPos},
        {"camfp", readCamFocalPoint},
        {"camroll", readCamRoll},
        {"cliplarge", readClipLarge},
        {"cliprange", readClipRange},
    };
    return rows;
}

} // namespace quarno
