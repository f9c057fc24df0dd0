#ifndef QUARNO_QSMRCAMPOS_H
#define QUARNO_QSMRCAMPOS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "OperationSupport.h"
#include "QSTableOp.h"
#include "RandomGenerator.h"

namespace quarno {

class QSTable;

// mres: thins a point table by distance from a camera position. Spheres of
// given radii around the camera divide the points into levels (the points
// beyond the largest sphere form the background level); in each level one
// point of every block of N consecutive points is kept, N = 1/fraction of
// the level. The kept rows, every column, in input order, form a new table.
// Volumes are refused.
class QSMRCamPos : public QSTableOp {
public:
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;
    // Levels the per-level counters hold: at most 99 layers and the background.
    static constexpr int kMaxLevels = 100;

    QSMRCamPos() = default;
    QSMRCamPos(const QSMRCamPos&) = delete;
    QSMRCamPos& operator=(const QSMRCamPos&) = delete;

    bool execute() override;
    void printHelp() override;

    // One input buffer and one kept-row buffer of rowsPerChunk values per
    // column; the budget bounds one of the two sets. rowsPerChunk may be
    // lowered.
    bool allocatefArray();

private:
    // The extents of the point columns (from the statistics operation), the
    // largest of them, and the camera: the pos option or half of each extent.
    bool locateCamera(QSTable& input, const std::vector<std::string>& words,
                      const uint32_t pointColumns[3], float camera[3], float& maxExtent);
    // The layers of the geometry file, or three around the camera scaled by
    // maxExtent.
    bool readLayers(float maxExtent);
    // Writes the full kept-row buffers to a new temporary table.
    bool spillKeptRows(RunOutputs& outputs, const std::string& tempDir, uint32_t keptCount);
    bool assembleOutput(QSTable& output, uint32_t keptCount);

    // Radius to fraction, ascending; a radius read again keeps its first fraction.
    std::map<float, float> layers;
    ChunkBuffers buffers; // columns 0..n-1 the input chunk, n..2n-1 the kept rows
    uint32_t loadedColumnCount = 0;
    uint64_t rowsPerChunk = 0;
    std::string pointsText;
    // One draw sequence per run, unseeded as the C library's rand is, so a
    // run keeps the same rows every time and on every platform.
    RandomGenerator random{1};
    // The temporary tables of this run, in row order, and their name prefix.
    std::vector<std::string> tempNames;
    std::string tempPrefix;
};

} // namespace quarno

#endif
