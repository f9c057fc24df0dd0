#ifndef QUARNO_QSCREATEPATHUT_H
#define QUARNO_QSCREATEPATHUT_H

// createpath: a camera path for the viewer's --cycle option, appended to a
// cycle file (default "cycle.par"), one line per frame. Between a start and
// an end setting the azimuth, elevation, zoom, camera position, focal point
// and roll move linearly over length x framesec frames; a closing line holds
// the end setting; with --zoomend a zoom phase follows in fixed steps. The
// line form is chosen by --type (0: azimuth elevation zoom roll; 1: with the
// focal point; 2: zoom, position, focal point, roll; 3: all), a group that
// was not given being written as NULL tokens.
// Refuses (one line, nothing written): a length or frame rate that is not
// positive, a path of more than kMaxCycleLines lines (UtilityFiles.h), a
// zoom phase whose step is 0, a number option holding a word that is not a
// number, an output that cannot be written.

#include <cstdint>
#include <string>

#include "QSUtilOp.h"

namespace quarno {

class QSCreatePathUT : public QSUtilOp {
public:
    // A camera position, focal point or roll component that was not given.
    static constexpr double INVALID_CAM = -123456789.31;

    using QSUtilOp::QSUtilOp;

    bool execute() override;
    void printHelp() override;

private:
    void readOptions();
    bool checkCounts(int32_t& frames, int64_t& zoomLines);
    // One line of the chosen type.
    std::string formatLine(float azimuth, float elevation, float zoom, const double* position,
                           const double* focalPoint, double roll) const;

    int type = 0;
    float azimuthFromTo[2] = {0, 0};
    float elevationFromTo[2] = {0, 0};
    double focalPointFromTo[6] = {INVALID_CAM, INVALID_CAM, INVALID_CAM,
                                  INVALID_CAM, INVALID_CAM, INVALID_CAM};
    double positionFromTo[6] = {INVALID_CAM, INVALID_CAM, INVALID_CAM,
                                INVALID_CAM, INVALID_CAM, INVALID_CAM};
    double rollFromTo[2] = {INVALID_CAM, INVALID_CAM};
    float zoomFromTo[2] = {1, 1};
    float zoomStep = 0.2f;
    int32_t lengthSeconds = 10;
    int32_t framesPerSecond = 10;
    bool zoomAtEnd = false;
    std::string outFileName = "cycle.par";
    bool hasPosition = false;
    bool hasFocalPoint = false;
    bool hasRoll = false;
};

} // namespace quarno

#endif
