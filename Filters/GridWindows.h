#ifndef QUARNO_GRIDWINDOWS_H
#define QUARNO_GRIDWINDOWS_H

// Internal to the point-to-grid filters: a run of consecutive cells of a
// volume held in memory, so that a volume larger than the memory budget is
// read (and, for the deposit, written) through a window that moves to the
// cell it is asked for.

#include <cstdint>
#include <vector>

namespace quarno {

class QSTable;

// Cells first..last of the columns of an output volume, read and written.
// A move writes the window back, then reads the window that starts at the
// requested cell (cut at the last cell of the volume).
class CellWindow {
public:
    // table: the output volume (not owned) of `cells` rows whose columns
    // 0..buffers.size()-1 the window holds; every buffer holds windowCells
    // values. The window starts at cell 0 with the buffers' contents.
    CellWindow(QSTable& table, uint64_t cells, uint64_t windowCells, std::vector<float*> buffers);

    bool contains(uint64_t cell) const { return cell >= first && cell <= last; }
    uint64_t firstCell() const { return first; }
    uint64_t lastCell() const { return last; }
    float* column(std::size_t k) { return buffers[k]; }
    std::size_t columnCount() const { return buffers.size(); }

    // Writes the window back and reads the one starting at cell; false
    // after the table store's message.
    bool moveTo(uint64_t cell);
    // Writes the window back; false after the table store's message.
    bool flush();

private:
    QSTable& table;
    uint64_t cells;
    uint64_t windowCells;
    std::vector<float*> buffers;
    std::vector<uint32_t> columns;
    uint64_t first = 0;
    uint64_t last;
};

// Cells first..last of one column of a volume, only read.
class VolumeWindow {
public:
    // volume: not owned; buffer: windowCells values (at least 1).
    VolumeWindow(QSTable& volume, uint32_t column, float* buffer, uint64_t windowCells);

    // Reads the window starting at cell; false after the store's message.
    bool load(uint64_t cell);
    // The value of cell, moving the window first when the cell lies outside
    // it; false after a failed read.
    bool value(uint64_t cell, float& v)
    {
        if (cell < first || cell > last) {
            if (!load(cell))
                return false;
        }
        v = buffer[cell - first];
        return true;
    }

private:
    QSTable& volume;
    uint32_t column;
    float* buffer;
    uint64_t windowCells;
    uint64_t cells;
    uint64_t first = 1;
    uint64_t last = 0; // empty until the first load
};

} // namespace quarno

#endif
