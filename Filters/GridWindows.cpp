/*
 * Keeps part of a volume in caller-supplied buffers and exchanges it with the table by inclusive
 * cell ranges. CellWindow carries changes back to the table when it moves, and the last window
 * needs a final flush(); VolumeWindow only reads.
 */
#include "GridWindows.h"

#include <algorithm>

#include "QSTable.h"

namespace quarno {

// Both windowCells_ and cells_ must be at least 1, because the unsigned subtraction for last would
// wrap at 0.
CellWindow::CellWindow(QSTable& table_, uint64_t cells_, uint64_t windowCells_,
                       std::vector<float*> buffers_)
    : table(table_), cells(cells_), windowCells(windowCells_), buffers(std::move(buffers_)),
      last(std::min(windowCells_, cells_) - 1)
{
    for (uint32_t k = 0; k < buffers.size(); ++k)
        columns.push_back(k);
}

bool CellWindow::flush()
{
    return table.putColumn(columns.data(), static_cast<uint32_t>(columns.size()), first, last,
                           buffers.data()) >= 0;
}

bool CellWindow::moveTo(uint64_t cell)
{
    // The flush must come before first and last change, since they say where the buffers belong.
    if (!flush())
        return false;
    first = cell;
    // With 10 cells and a window of 4, moving to cell 8 holds cells 8 to 9.
    last = std::min(cell + windowCells - 1, cells - 1);
    return table.getColumn(columns.data(), static_cast<uint32_t>(columns.size()), first, last,
                           buffers.data()) >= 0;
}

VolumeWindow::VolumeWindow(QSTable& volume_, uint32_t column_, float* buffer_,
                           uint64_t windowCells_)
    : volume(volume_), column(column_), buffer(buffer_), windowCells(windowCells_),
      cells(volume_.getNumberOfRows())
{
}

bool VolumeWindow::load(uint64_t cell)
{
    const uint64_t end = std::min(cell + windowCells - 1, cells - 1);
    if (volume.getColumn(&column, 1, cell, end, &buffer) < 0) {
        // Nothing is held after a failed read.
        first = 1;
        last = 0;
        return false;
    }
    first = cell;
    last = end;
    return true;
}

} // namespace quarno
