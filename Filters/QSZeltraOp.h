#ifndef QUARNO_QSZELTRAOP_H
#define QUARNO_QSZELTRAOP_H

#include <cstdint>
#include <memory>
#include <vector>

#include "LargePages.h"
#include "QSTableOp.h"

namespace quarno {

// poca: muon scattering tomography by points of closest approach. Each input
// row is one event seen by four horizontal planes (two above, two below the
// volume studied); the incoming and outgoing tracks give a point of closest
// approach and a scattering angle. Writes one row per event inside the grid
// to a points table, and per-voxel statistics of the angles to a volume.
// All lengths are in cm.
class QSZeltraOp : public QSTableOp {
public:
    QSZeltraOp() = default;
    QSZeltraOp(const QSZeltraOp&) = delete;
    QSZeltraOp& operator=(const QSZeltraOp&) = delete;

    bool execute() override;
    void printHelp() override;

    // The whole input (inputColumnCount buffers), the points being built
    // (pointColumnCount buffers of as many rows) and the volume being built
    // (volumeColumnCount buffers of voxelCount values); false at the first
    // refused request.
    bool allocateArray();

private:
    using Buffers = std::vector<ValueArray>;

    static float** pointersOf(Buffers& buffers, std::vector<float*>& pointers);

    uint32_t inputColumnCount = 10;
    uint32_t pointColumnCount = 7;
    uint32_t volumeColumnCount = 7;
    uint32_t inputRowCount = 0;
    Buffers inputColumns;
    Buffers pointColumns;
    Buffers volumeColumns;
    int32_t voxelCount = 54000;
};

} // namespace quarno

#endif
