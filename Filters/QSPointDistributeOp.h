#ifndef QUARNO_QSPOINTDISTRIBUTEOP_H
#define QUARNO_QSPOINTDISTRIBUTEOP_H

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GridGeometry.h"
#include "QSTableOp.h"

namespace quarno {

class CellWindow;

// pointdistribute: distributes value columns (or a constant) of a point
// table onto a regular grid by NGP, CIC (default) or TSC assignment and
// writes the grid as a new volume, one row per cell, one column per value;
// or counts the points per cell and averages one value (avg). Points are
// read in chunks and the volume on disk is edited through a window of cells,
// so neither has to fit in memory. pointproperty runs it in process and
// reads back the geometry it used.
class QSPointDistributeOp : public QSTableOp {
public:
    // Back-off of a failed allocation: the count less 100000, or 100 when
    // that would leave 100000 or less; 100 is the last size tried.
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 100000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;

    QSPointDistributeOp();
    ~QSPointDistributeOp();
    QSPointDistributeOp(const QSPointDistributeOp&) = delete;
    QSPointDistributeOp& operator=(const QSPointDistributeOp&) = delete;

    bool execute() override;
    void printHelp() override;

    // The grid origin and spacing of the last successful run (given or
    // derived); false before one.
    bool getOrigin(float out[3]) const;
    bool getSpacing(float out[3]) const;

private:
    bool readOptions(QSTable& input);
    bool setOrigin();
    bool setSpacing();
    bool readGridSpacing();
    bool allocateArray(int outputColumns);
    bool computeModelBounds(QSTable& input);
    bool checkSpacing() const;
    std::vector<std::string> outputColumnNames(QSTable& input) const;
    bool deposit(QSTable& input, CellWindow& window, float cellVolume);

    uint32_t resolution[3] = {50, 50, 50};
    double modelBounds[6] = {0, 0, 0, 0, 0, 0}; // x min, x max, y min, ...
    uint32_t pointColumns[3] = {0, 0, 0};
    std::vector<int32_t> valueColumns; // -1 alone in constant mode
    uint64_t windowCells = 0;
    bool constantMode = false;
    uint32_t loadedColumns = 0;
    uint64_t chunkRows = 0;
    struct FreeValues {
        void operator()(float* values) const { std::free(values); }
    };
    using Values = std::unique_ptr<float[], FreeValues>;
    static Values allocateLarge(const QSTableOp& op, uint64_t count);
    // x, y, z, then the value columns: chunkRows values each.
    std::vector<Values> inputBuffers;
    // One per output column: windowCells values each.
    std::vector<Values> windowBuffers;
    GridGeometry grid; // origin, spacing, cell counts, periodic mode
    float constantValue = 1.0f;
    bool geometryReady = false;
    bool useTsc = false, useCic = true, useNgp = false;
    bool originGiven = false;
    bool spacingGiven = false;
    bool spacingFromOption = false;
    bool averageMode = false;
};

} // namespace quarno

#endif
