#ifndef QUARNO_RAMPTABLESUPPORT_H
#define QUARNO_RAMPTABLESUPPORT_H

// A small X Y Z table whose rows are known by heart, as columns, as the
// options that name them, and loaded into the options' column memory.

#include <memory>
#include <vector>

#include "Record/ColumnMemory.h"
#include "Record/QuarnoServerOptions.h"

namespace quarno_test {

// Rows i of a table: (i, 2 i, -i).
inline std::vector<std::vector<float>> rampColumns(int rows)
{
    std::vector<std::vector<float>> columns(3, std::vector<float>(size_t(rows)));
    for (int i = 0; i < rows; ++i) {
        columns[0][size_t(i)] = float(i);
        columns[1][size_t(i)] = float(2 * i);
        columns[2][size_t(i)] = float(-i);
    }
    return columns;
}

inline quarno::QuarnoServerOptions tableOptions(int rows)
{
    quarno::QuarnoServerOptions o;
    o.nRows = rows;
    o.xField = "X";
    o.yField = "Y";
    o.zField = "Z";
    o.xColumn = 0;
    o.yColumn = 1;
    o.zColumn = 2;
    return o;
}

inline void loadColumns(quarno::QuarnoServerOptions& o,
                        const std::vector<std::vector<float>>& columns)
{
    o.dataInMemory = true;
    o.memoryColumns = std::make_shared<quarno::ColumnMemory>();
    const char* names[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis)
        o.memoryColumnIndex[names[axis]] = o.memoryColumns->addOwned(columns[size_t(axis)]);
}

} // namespace quarno_test

#endif
