#include "QSCreateGenericSlicesUT.h"

#include <ostream>

#include "StringUtils.h"
#include "UtilityFiles.h"

namespace quarno {

namespace {

const char* const kHelp[] = {
    "Append or create a file with  six columns. The point position (plane point) is increased "
    "(decreased) of step_size for n steps.The plane point is moved along the normal axis. The "
    "product step*size determines the movement of the plain point. If step*size is equal to 1, "
    "at the end the plane point will be at the same point of the normal point",
    "",
    "Usage: QuarnoUtils --op genericslices  --point x y z --normal x y z --step n [--size "
    "step_size]  [--movedown]  [--out filename] [--help]",
    "Example: QuarnoUtils --op genericslices  --point 1 1 1  --normal 10 10 10 --size 0.05 "
    "--step 20  --out cyclefile",
    "",
    "Note: ",
    "--point The three coordinates of a point in the plane.",
    "--normal The three coordinate fixing the normal axis to the plane",
    "--step Number of generated new point positions along the normal axis",
    "--size Value of increased (decreased) point coordinate. Default value 1",
    "--movedown The plane point is moving in the opposte side of the normal point",
    "--out output filename. Default filename cycle.par. The file is opened in append mode",
    "--help produce this output ",
};

std::string number(float value) { return formatGeneral(value); }

} // namespace

void QSCreateGenericSlicesUT::printHelp()
{
    for (const char* line : kHelp)
        out << line << '\n';
    out.flush();
}

bool QSCreateGenericSlicesUT::execute()
{
    if (!isParameterPresent("point")) {
        err << "Error. The point option is not given." << std::endl;
        return false;
    }
    readNumbers("point", planePoint, 3);
    if (!isParameterPresent("normal")) {
        err << "Error. The normal option is not given." << std::endl;
        return false;
    }
    readNumbers("normal", normalPoint, 3);
    if (planePoint[0] == normalPoint[0] && planePoint[1] == normalPoint[1] &&
        planePoint[2] == normalPoint[2]) {
        err << "Error. The normal and the point have the same vaules." << std::endl;
        return false;
    }
    if (!isParameterPresent("step")) {
        err << "Error. The step option is not given." << std::endl;
        return false;
    }
    stepCount = getParameterAsInt("step");
    if (stepCount <= 0) {
        err << "Invalid step value: " << stepCount << " Operation aborted." << std::endl;
        return false;
    }
    if (static_cast<int64_t>(stepCount) + 1 > kMaxCycleLines) {
        err << "Invalid step value: " << stepCount << " gives more than " << kMaxCycleLines
            << " lines. Operation aborted." << std::endl;
        return false;
    }
    if (isParameterPresent("size"))
        stepSize = getParameterAsFloat("size");
    moveDown = isParameterPresent("movedown") != 0;
    if (hasValue("out"))
        outFileName = getParameterAsString("out");

    // The plane's normal vector, fixed for the whole sweep; the plane point
    // moves by a multiple of it, advanced from line to line.
    float normal[3];
    for (int i = 0; i < 3; ++i)
        normal[i] = normalPoint[i] - planePoint[i];
    std::string normalText;
    for (float component : normal)
        normalText += " " + number(component);

    CycleFileAppender file;
    if (!file.open(outFileName)) {
        err << "Cannot open cycle file " << outFileName << ": " << file.reason() << std::endl;
        return false;
    }
    for (int64_t k = 0; k <= stepCount; ++k) {
        file.addLine(number(planePoint[0]) + " " + number(planePoint[1]) + " " +
                     number(planePoint[2]) + normalText);
        for (int i = 0; i < 3; ++i) {
            const float move = normal[i] * stepSize;
            planePoint[i] = moveDown ? planePoint[i] - move : planePoint[i] + move;
        }
    }
    if (!file.finish()) {
        err << "Cannot write cycle file " << outFileName << ": " << file.reason() << std::endl;
        return false;
    }
    return true;
}

} // namespace quarno
