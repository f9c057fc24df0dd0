#ifndef QUARNO_QSPOINTPROPERTYOP_H
#define QUARNO_QSPOINTPROPERTYOP_H

#include <cstdint>
#include <memory>
#include <vector>

#include "GridGeometry.h"
#include "LargePages.h"
#include "QSTableOp.h"

namespace quarno {

class VolumeWindow;

// pointproperty: gives every row of a point table a property computed
// through a grid. A quantity (columns of the table, or a constant) is
// distributed onto a regular grid by CIC in a temporary volume (a
// pointdistribute run in process), which is then interpolated back at every
// point with the same CIC corners and weights, on top of a start value of
// 1e-7. The values become the only column of a new table or, with --append,
// a new last column of the input table; the temporary volume is removed.
class QSPointPropertyOp : public QSTableOp {
public:
    // Back-off of a failed allocation: 10000 fewer, or 100 when that would
    // leave 10000 or less; 100 is the last size tried.
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;

    QSPointPropertyOp();
    ~QSPointPropertyOp();
    QSPointPropertyOp(const QSPointPropertyOp&) = delete;
    QSPointPropertyOp& operator=(const QSPointPropertyOp&) = delete;

    bool execute() override;
    void printHelp() override;

private:
    bool distribute(QSTable& input, const std::string& temporary);
    bool allocateArray();
    bool sample(float* const coordinates[3], float* property, uint64_t n, VolumeWindow& window);

    uint64_t cellsPerWindow = 0;
    uint32_t loadedColumnCount = 0;
    uint64_t rowsPerChunk = 0;
    std::vector<ValueArray> pointBuffers; // x, y, z: rowsPerChunk values each
    ValueArray propertyBuffer;            // rowsPerChunk values
    ValueArray windowBuffer;              // cellsPerWindow values
    GridGeometry grid; // the distribution's origin and spacing, the cell counts
};

} // namespace quarno

#endif
