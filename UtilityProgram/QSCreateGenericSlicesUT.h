#ifndef QUARNO_QSCREATEGENERICSLICESUT_H
#define QUARNO_QSCREATEGENERICSLICESUT_H

// genericslices: the frames of a slice sweep for the viewer's --cycle
// option, appended to a cycle file (default "cycle.par"). A plane through
// --point, whose normal axis runs from that point to --normal, moves along
// the axis by --size times the point-to-normal vector per step (away from
// the normal point with --movedown), --step times; each of the step + 1
// lines holds six numbers: the moving plane point and the plane's normal
// vector (normal point minus plane point), as the viewer reads a slice
// plane. Coordinates an option does not give are 0.
// Refuses (one line, nothing written): a missing --point, --normal or
// --step, a normal point equal to the plane point, a step below 1 or one
// that gives more than kMaxCycleLines lines (UtilityFiles.h), a number
// option holding a word that is not a number, an output that cannot be
// written.

#include <cstdint>
#include <string>

#include "QSUtilOp.h"

namespace quarno {

class QSCreateGenericSlicesUT : public QSUtilOp {
public:
    using QSUtilOp::QSUtilOp;

    bool execute() override;
    void printHelp() override;

private:
    float planePoint[3] = {0, 0, 0}; // moves while the lines are written
    float normalPoint[3] = {0, 0, 0};
    int32_t stepCount = 0;
    float stepSize = 1.0f;
    std::string outFileName = "cycle.par";
    bool moveDown = false;
};

} // namespace quarno

#endif
