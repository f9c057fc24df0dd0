#ifndef QUARNO_QSSPHEREOP_H
#define QUARNO_QSSPHEREOP_H

#include "QSTableOp.h"

namespace quarno {

// extraction: a new table of the rows (every column, input order) whose
// three coordinates named in a geometry file lie inside a sphere (RADIUS), a
// cube around a centre (BOX, half side) or a cube from a lower corner
// (CORNER, side). Volumes are refused. Selected rows are gathered in memory;
// when they exceed one chunk, full chunks are spilled to temporary tables
// beside the output and copied into it at the end.
class QSSphereOp : public QSTableOp {
public:
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;

    bool execute() override;
    void printHelp() override;
};

} // namespace quarno

#endif
