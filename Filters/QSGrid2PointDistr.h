#ifndef QUARNO_QSGRID2POINTDISTR_H
#define QUARNO_QSGRID2POINTDISTR_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GridGeometry.h"
#include "LargePages.h"
#include "QSTableOp.h"

namespace quarno {

class VolumeWindow;

// grid2point: samples one column of a volume at the positions of the rows
// of a point table, by NGP, CIC (default) or TSC weighting of the cells
// around each point (each cell value times its weight times the cell
// volume, on top of a start value of 1e-7). The values become the only
// column of a new table or, with --append, a new last column of the point
// table. The volume is read through a window of consecutive cells, so it
// need not fit in memory.
class QSGrid2PointDistr : public QSTableOp {
public:
    // Back-off of a failed allocation: 10000 fewer, never below 10000.
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 10000;

    QSGrid2PointDistr();
    ~QSGrid2PointDistr();
    QSGrid2PointDistr(const QSGrid2PointDistr&) = delete;
    QSGrid2PointDistr& operator=(const QSGrid2PointDistr&) = delete;

    bool execute() override;
    void printHelp() override;

    // Direct settings of the grid, for programs that sample without
    // options; execute does not use them. setSpacing refuses a value <= 0.
    bool setOrigin(float x, float y, float z);
    bool setSpacing(float x, float y, float z);

private:
    bool setOrigin();
    bool setSpacing();
    bool allocateArray();
    bool rangesFromPoints(QSTable& points, const uint32_t columns[3], bool originSet,
                          bool spacingSet);
    bool sample(const float* x, const float* y, const float* z, float* result, uint64_t n,
                VolumeWindow& window, float cellVolume);

    // x, y, z of the current chunk, then the results: rowsPerChunk values each.
    std::vector<ValueArray> pointBuffers;
    ValueArray volumeWindow; // windowCells values
    uint32_t bufferCount = 0;
    uint64_t pointRows = 0;
    uint64_t volumeRows = 0;
    uint64_t rowsPerChunk = 0;
    uint64_t windowCells = 0;
    bool useTsc = false, useCic = true, useNgp = false;
    GridGeometry grid; // origin 0, spacing 1; cell counts from the volume
};

} // namespace quarno

#endif
