#ifndef QUARNO_QSINCLUDEOP_H
#define QUARNO_QSINCLUDEOP_H

#include "QSTableOp.h"

namespace quarno {

// include: one value per row, the in-value when the row's three coordinate
// columns lie strictly inside a sphere (centre, radius) and the out-value
// otherwise, written as the single column of a new table or with --append as
// a new last column of the input table (data first, header last). The
// coordinate ranges are printed first, with warnings when the centre or the
// sphere lies outside them.
class QSIncludeOp : public QSTableOp {
public:
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;

    bool execute() override;
    void printHelp() override;
};

} // namespace quarno

#endif
