#ifndef QUARNO_QSPOLAROP_H
#define QUARNO_QSPOLAROP_H

#include "QSTableOp.h"

namespace quarno {

// cartesian2polar: spherical polar coordinates rho, theta, phi (radians,
// float32) of three columns read as x, y, z, written as a new three-column
// table that keeps the input's rows and volume geometry, or with --append as
// three new last columns of the input table (data first, header last).
class QSPolarOp : public QSTableOp {
public:
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;

    bool execute() override;
    void printHelp() override;
};

} // namespace quarno

#endif
