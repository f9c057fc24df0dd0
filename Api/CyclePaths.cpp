// QV_SetCameraPath and QV_SetGSliceScan: cycle files written by the
// utility program's own camera-path and slice operations, run in process
// on the same option text the utility takes.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "ApiText.h"
#include "FileRegistry.h"
#include "QSCreateGenericSlicesUT.h"
#include "QSCreatePathUT.h"
#include "QUParametersParser.h"
#include "RunGuard.h"
#include "TemporaryNames.h"
#include "quarnoview.h"

namespace quarno {

namespace {

// A camera value the host left unset, as the float it passes.
const float kUnsetCamera = static_cast<float>(-123456789.31);

std::string number(float value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// An array that the path type or the zoom at the end leaves unread may be
// null: it counts as given.
const void* whenRead(bool read, const float* values) { return read ? values : &kUnsetCamera; }

bool allSet(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (values[i] == kUnsetCamera)
            return false;
    return true;
}

std::string cameraPathText(int type, const float* path, int zoomAtEnd, const float* zoomStep,
                           int framesPerSecond, int lengthSeconds, const float* camPos,
                           const float* camFocalPoint, const float* roll)
{
    std::string text = " --op createpath --type " + std::to_string(type);
    if (type != 2) {
        text += " --azimuth " + number(path[0]) + " " + number(path[1]);
        text += " --elevation " + number(path[2]) + " " + number(path[3]);
    }
    text += " --zoom " + number(path[4]) + " " + number(path[5]);
    if ((type == 2 || type == 3) && allSet(camPos, 6)) {
        text += " --campos";
        for (int i = 0; i < 6; ++i)
            text += " " + number(camPos[i]);
    }
    if (type >= 1 && allSet(camFocalPoint, 6)) {
        text += " --camfp";
        for (int i = 0; i < 6; ++i)
            text += " " + number(camFocalPoint[i]);
    }
    if (allSet(roll, 2))
        text += " --camroll " + number(roll[0]) + " " + number(roll[1]);
    if (zoomAtEnd == 1) {
        text += " --zoomend ";
        if (*zoomStep > 0)
            text += number(*zoomStep);
    }
    if (framesPerSecond > 0)
        text += " --framesec " + std::to_string(framesPerSecond);
    if (lengthSeconds > 0)
        text += " --length " + std::to_string(lengthSeconds);
    return text;
}

// Runs a utility operation on the option text, writing to its streams as
// the utility program does. The output name goes into the map as it is:
// the text's word rules would fold the blanks of a directory name.
template <typename Operation> bool runUtility(const std::string& text, const std::string& out)
{
    QUParametersParser parser(text);
    ParameterMap parameters = parser.getParameters();
    parameters["out"] = out;
    Operation operation(std::cout, std::cerr);
    operation.setParameters(parameters);
    return operation.run();
}

// A new, empty cycle file of the record's own, named in cycleFile and
// registered to it. "" after one line when it cannot be made.
std::string newCycleFile(QuarnoViewer* viewer, const char* stamp, const char* function)
{
    const std::string file = createTemporaryFile(stamp, "_cycle.par");
    if (file.empty() || !storeField(viewer->cycleFile, sizeof viewer->cycleFile, file)) {
        reportLine(std::string(function) + ": cannot create a cycle file: " +
                   (file.empty() ? std::strerror(errno) : "its path is too long"));
        if (!file.empty())
            unlink(file.c_str());
        return std::string();
    }
    viewFiles().add(viewer, file);
    return file;
}

} // namespace

} // namespace quarno

using namespace quarno;

extern "C" int QV_SetCameraPath(QuarnoViewer* viewer, int type, float* pathValues, int zoomAtEnd,
                                float* zoomStep, int framesPerSecond, int lengthSeconds,
                                float* camPos, float* camFocalPoint, float* roll, int mode)
{
    if (!argumentsGiven("QV_SetCameraPath", {{"record", viewer}}))
        return 1;
    if (type < 0 || type > 3) {
        reportLine("Invalid type in CameraPath function. Camera path Ignored");
        return 1;
    }
    // Any other mode would leave the path in a file nobody names or removes.
    if (mode < 0 || mode > 2) {
        reportLine("Invalid mode in CameraPath function. Camera path Ignored");
        return 1;
    }
    if (mode == 2) {
        viewer->flags[QV_SET_CYCLE - 1000] = 0;
        return 0;
    }
    if (!argumentsGiven("QV_SetCameraPath",
                        {{"path values", pathValues},
                         {"zoom step", whenRead(zoomAtEnd == 1, zoomStep)},
                         {"camera position", whenRead(type == 2 || type == 3, camPos)},
                         {"focal point", whenRead(type >= 1, camFocalPoint)},
                         {"roll", roll}}))
        return 1;
    viewer->flags[QV_SET_CYCLE - 1000] = 1;
    std::string text = cameraPathText(type, pathValues, zoomAtEnd, zoomStep, framesPerSecond,
                                      lengthSeconds, camPos, camFocalPoint, roll);
    std::string file;
    if (mode == 0) {
        file = newCycleFile(viewer, kSecondStamp, "QV_SetCameraPath");
        if (file.empty())
            return 4;
    } else {
        file = absolutePath(fieldText(viewer->cycleFile, sizeof viewer->cycleFile));
        viewFiles().add(viewer, file);
    }
    return runUtility<QSCreatePathUT>(text, file) ? 0 : 4;
}

extern "C" int QV_SetGSliceScan(QuarnoViewer* viewer, float* planeValues, int* steps)
{
    if (!argumentsGiven("QV_SetGSliceScan",
                        {{"record", viewer}, {"plane values", planeValues}, {"steps", steps}}))
        return 4;
    viewer->flags[QV_SET_CYCLE - 1000] = 1;
    viewer->flags[QV_SET_ISOSURFACE - 1000] = 0;
    std::string text = " --op genericslices --point " + number(planeValues[0]) + " " +
                       number(planeValues[1]) + " " + number(planeValues[2]) + " --normal " +
                       number(planeValues[3]) + " " + number(planeValues[4]) + " " +
                       number(planeValues[5]) + " --size " + number(planeValues[6]) +
                       " --step " + std::to_string(steps[0]);
    if (steps[1] == 1)
        text += " --movedown";
    const std::string file = newCycleFile(viewer, kMinuteStamp, "QV_SetGSliceScan");
    if (file.empty())
        return 4;
    return runUtility<QSCreateGenericSlicesUT>(text, file) ? 0 : 4;
}
