/*
 * Turns a start and an end camera setting into numbered frames and appends them as text lines to a
 * cycle file. execute first has readOptions fill the members, then has checkCounts turn them into
 * line counts, and only then opens the file, so refused counts leave the output untouched. The
 * settings are stepped in local variables and passed to formatLine, which picks the columns from
 * type and the has flags set by readOptions. The motion lines come first, then one closing line,
 * then the optional zoom lines.
 */
#include "QSCreatePathUT.h"

#include <cmath>
#include <ostream>

#include "StringUtils.h"
#include "UtilityFiles.h"

namespace quarno {

namespace {

const char* const kHelp[] = {
    "Create a file with 4,7 or 8 columns used in QuarnoViewer --cycle option",
    "",
    "Usage: QuarnoUtils --op createpath --type value [--azimuth from to] [--elevation from to] "
    "[--zoom from to]  [--zoomend [stepframe]] [--campos from to] [--camfp from to] [--camroll "
    "from to] [--framesec value] [--length value]  [--out filename] [--help]",
    "Example: QuarnoUtils --op createpath --type 1 --azimuth 0.0 60. --elevation 0.0 10.0 "
    "--zoom 1.0 1.5  --zoomend --camfp 35 35 35  0 0 0 --length 20 --out my_cycle.par",
    "",
    "Note: ",
    "--type . 0 Create path for azimuth, elevation, zoom and roll. Default value.",
    "         1 Create path for azimuth, elevation, zoom, focal point and roll",
    "         2 Create path for zoom, camera position, focal point and roll",
    "         3 Create path for azimuth, elevation, zoom, camera position, focal point and roll",
    "--azimuth Movement from to. Default values 0.0 and 0.0.",
    "--elevation Movement from to. Default values 0.0 and 0.0.",
    "--zoom Zoom from to. Default values 1.0 and 1.0.",
    "--zoomend The zoom is given at the end. The value stepframe represent the step for zooming "
    ". Default stepframe is 0.2 If this option is given priority with zoom will be ignored. The "
    "final zooming is added to global the length.",
    "--campos Movement from to. Three vale for starting point and three value for ending point "
    "are expected.",
    "--camfp Movement from to. Three vale for starting point and three value for ending point "
    "are expected.",
    "--camroll movement from to. To values starting and ending degrees are extpected",
    "--framesec Number of frame values for each second. Default value is 10 sec.",
    "--length value in seconds. Default value is 10 sec.",
    "--out output filename. Default filename cycle.par. The file is opened in append mode",
    "--help produce this output ",
};

// A group is written only when every one of its components was given.
bool allGiven(const double* values, int count)
{
    // The exact comparison works because a component that was not read still holds this very
    // constant. With five numbers after campos the sixth keeps it, and the whole position counts
    // as not given.
    for (int i = 0; i < count; ++i)
        if (values[i] == QSCreatePathUT::INVALID_CAM)
            return false;
    return true;
}

std::string number(double value) { return formatGeneral(value); }

// Adds three tokens in either case, so the number of columns depends on the type alone and not on
// which groups were given.
void appendGroup(std::string& line, const double* values, bool given)
{
    for (int i = 0; i < 3; ++i)
        line += given ? " " + number(values[i]) : std::string(" NULL");
}

} // namespace

void QSCreatePathUT::printHelp()
{
    for (const char* line : kHelp)
        out << line << '\n';
    out.flush();
}

// Every option but type is read only when it holds a value; the numbers it
// does not give keep their defaults.
void QSCreatePathUT::readOptions()
{
    type = getParameterAsInt("type");
    // A missing type reads as 0, and a number outside 1 to 3 also falls back to 0 instead of being
    // refused.
    if (type < 1 || type > 3)
        type = 0;
    if (hasValue("azimuth"))
        readNumbers("azimuth", azimuthFromTo, 2);
    if (hasValue("elevation")) {
        readNumbers("elevation", elevationFromTo, 2);
        // An angle out of range is reported but does not stop the run. For example, -100 50
        // becomes -90 50, and the path is built from the clamped values.
        if (elevationFromTo[0] > 90 || elevationFromTo[0] < -90 || elevationFromTo[1] > 90 ||
            elevationFromTo[1] < -90) {
            err << "Elevation invalid range " << number(elevationFromTo[0]) << " "
                << number(elevationFromTo[1])
                << " Values are set to the interval extreme [-90,90]." << std::endl;
            for (float& elevation : elevationFromTo)
                elevation = elevation > 90 ? 90.0f : elevation < -90 ? -90.0f : elevation;
        }
    }
    if (hasValue("zoom"))
        readNumbers("zoom", zoomFromTo, 2);
    // The switch alone turns the zoom phase on; a number sets its step.
    const auto zoomEnd = parameters.find("zoomend");
    // The presence test must come first: it keeps the iterator from being dereferenced when the
    // option is absent and find returned end().
    zoomAtEnd = isParameterPresent("zoomend") && !zoomEnd->second.empty();
    // Passing false keeps a bare zoomend from being noted as an option that lacks its value;
    // zoomStep then stays at 0.2.
    if (hasValue("zoomend", false))
        readNumbers("zoomend", &zoomStep, 1);
    if (hasValue("campos"))
        readNumbers("campos", positionFromTo, 6);
    if (hasValue("camfp"))
        readNumbers("camfp", focalPointFromTo, 6);
    if (hasValue("camroll"))
        readNumbers("camroll", rollFromTo, 2);
    if (hasValue("framesec"))
        readNumbers("framesec", &framesPerSecond, 1);
    if (hasValue("length"))
        readNumbers("length", &lengthSeconds, 1);
    if (hasValue("out"))
        outFileName = getParameterAsString("out");
    // These flags must be set after all the reads above, since they test what the reads left in
    // the arrays. formatLine relies on them to choose between numbers and NULL.
    hasPosition = allGiven(positionFromTo, 6);
    hasFocalPoint = allGiven(focalPointFromTo, 6);
    hasRoll = allGiven(rollFromTo, 2);
}

// Sets frames to the number of motion lines and zoomLines to the number of lines in the zoom
// phase, or prints the reason and returns false. The closing line is in neither count, which is
// why 1 is set aside for it in both limit checks. The defaults of 10 seconds at 10 frames give 100
// frames and 101 lines.
bool QSCreatePathUT::checkCounts(int32_t& frames, int64_t& zoomLines)
{
    // Two negative counts make a positive product, but no path runs for a
    // negative time.
    const int64_t product = static_cast<int64_t>(lengthSeconds) * framesPerSecond;
    // The product is formed in 64 bits, where two 32-bit factors cannot overflow. Requiring both
    // to be positive also makes frames at least 1, so execute can divide by it.
    if (lengthSeconds <= 0 || framesPerSecond <= 0 || product + 1 > kMaxCycleLines) {
        err << "Wrong parameters: length= " << lengthSeconds
            << " Frame for seconds= " << framesPerSecond;
        if (lengthSeconds > 0 && framesPerSecond > 0)
            err << " A path holds at most " << kMaxCycleLines << " lines";
        err << std::endl;
        return false;
    }
    frames = static_cast<int32_t>(product);
    zoomLines = 0;
    if (!zoomAtEnd)
        return true;
    // A step of 0 would never reach the end zoom.
    if (zoomStep == 0) {
        err << "Invalid zoom step: 0 Operation aborted." << std::endl;
        return false;
    }
    // The sign is dropped because a zoom from 2 down to 1 needs as many steps as one from 1 up to
    // 2. With a step of 0.3 both give about 3.33, which is rounded up to 4 lines.
    float steps = (zoomFromTo[1] - zoomFromTo[0]) / zoomStep;
    if (steps < 0)
        steps = -steps;
    // One line per whole number i with i < steps.
    const double lines = std::ceil(static_cast<double>(steps));
    // The limit is what remains after the motion lines and the closing line. Written as a negated
    // comparison, it also refuses a quotient that is infinite or not a number, so the conversion
    // to an integer below stays in range.
    if (!(lines <= static_cast<double>(kMaxCycleLines - 1 - frames))) {
        err << "Invalid zoom step: " << number(zoomStep) << " gives more than "
            << kMaxCycleLines << " lines. Operation aborted." << std::endl;
        return false;
    }
    zoomLines = static_cast<int64_t>(lines);
    return true;
}

// Builds one line from the values passed in, while type and the has flags come from the members.
// Type 0 gives 4 columns, type 1 gives 7, type 2 gives 8 and type 3 gives 10. The position comes
// before the focal point, and the roll is last in every type.
std::string QSCreatePathUT::formatLine(float azimuth, float elevation, float zoom,
                                       const double* position, const double* focalPoint,
                                       double roll) const
{
    std::string line;
    if (type == 2)
        line = number(zoom);
    else
        line = number(azimuth) + "  " + number(elevation) + "  " + number(zoom);
    if (type == 2 || type == 3)
        appendGroup(line, position, hasPosition);
    if (type != 0)
        appendGroup(line, focalPoint, hasFocalPoint);
    line += hasRoll ? " " + number(roll) : std::string(" NULL");
    return line;
}

bool QSCreatePathUT::execute()
{
    readOptions();
    int32_t frames = 0;
    int64_t zoomLines = 0;
    if (!checkCounts(frames, zoomLines))
        return false;

    // Increments per frame. The angles and the zoom are single precision and
    // accumulated by repeated addition, as the viewer's paths always were.
    const float framesF = static_cast<float>(frames);
    const float azimuthStep = (azimuthFromTo[1] - azimuthFromTo[0]) / framesF;
    const float elevationStep = (elevationFromTo[1] - elevationFromTo[0]) / framesF;
    // With the zoom phase on, the zoom rests at its start value during the motion, so that the
    // later steps begin from there.
    const float zoomIncrement = zoomAtEnd ? 0.0f : (zoomFromTo[1] - zoomFromTo[0]) / framesF;
    double positionStep[3], focalStep[3];
    // Groups that were not given are stepped as well. Their results do no harm, because formatLine
    // writes NULL for them without looking at the numbers.
    for (int i = 0; i < 3; ++i) {
        positionStep[i] = (positionFromTo[3 + i] - positionFromTo[i]) / frames;
        focalStep[i] = (focalPointFromTo[3 + i] - focalPointFromTo[i]) / frames;
    }
    const double rollStep = (rollFromTo[1] - rollFromTo[0]) / frames;

    // Results of single addLine calls are not looked at below; finish is where a failed write is
    // noticed, so it has to be called before success is returned.
    CycleFileAppender file;
    if (!file.open(outFileName)) {
        err << "Cannot open cycle file " << outFileName << ": " << file.reason() << std::endl;
        return false;
    }

    // Motion lines.
    float azimuth = azimuthFromTo[0], elevation = elevationFromTo[0], zoom = zoomFromTo[0];
    double position[3] = {positionFromTo[0], positionFromTo[1], positionFromTo[2]};
    double focalPoint[3] = {focalPointFromTo[0], focalPointFromTo[1], focalPointFromTo[2]};
    double roll = rollFromTo[0];
    // Each line is written before the values advance, so the first holds the start setting and the
    // last is one step short of the end. From 0 to 60 degrees in 100 frames the step is 0.6 and
    // the last motion line is near 59.4; the closing line supplies the 60.
    for (int32_t frame = 0; frame < frames; ++frame) {
        file.addLine(formatLine(azimuth, elevation, zoom, position, focalPoint, roll));
        azimuth += azimuthStep;
        elevation += elevationStep;
        zoom += zoomIncrement;
        for (int i = 0; i < 3; ++i) {
            position[i] += positionStep[i];
            focalPoint[i] += focalStep[i];
        }
        roll += rollStep;
    }

    // Closing line: the end setting exactly, the start zoom when the zoom
    // comes afterwards.
    const float closingZoom = zoomAtEnd ? zoomFromTo[0] : zoomFromTo[1];
    file.addLine(formatLine(azimuthFromTo[1], elevationFromTo[1], closingZoom,
                            positionFromTo + 3, focalPointFromTo + 3, rollFromTo[1]));

    // Zoom phase: fixed steps from the start zoom towards the end zoom; the
    // last step may pass it.
    if (zoomAtEnd) {
        // A positive step is turned round when the zoom falls: from 2 to 1 by 0.25 the lines hold
        // 1.75, 1.5, 1.25 and 1. The start zoom is not repeated, as the closing line already has
        // it.
        const float step = zoomFromTo[0] > zoomFromTo[1] ? -zoomStep : zoomStep;
        zoom = zoomFromTo[0];
        for (int64_t i = 0; i < zoomLines; ++i) {
            zoom += step;
            file.addLine(formatLine(azimuthFromTo[1], elevationFromTo[1], zoom,
                                    positionFromTo + 3, focalPointFromTo + 3, rollFromTo[1]));
        }
    }

    if (!file.finish()) {
        err << "Cannot write cycle file " << outFileName << ": " << file.reason() << std::endl;
        return false;
    }
    return true;
}

} // namespace quarno
