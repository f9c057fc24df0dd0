/*
 * Reads the column, cell count, origin and spacing options of the grid filters into plain arrays
 * and vectors. Names are resolved against the table by findListedColumns, while the numbers come
 * from the operation's own option reader, which is asked for exactly three values. An empty result
 * from that reader means there is no value to use.
 */
#include "GridOptions.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "ParametersParser.h"
#include "QSTable.h"
#include "QSTableOp.h"

namespace quarno {

int readPointColumns(QSTable& table, const std::string& text, uint32_t columns[3])
{
    int found = 0;
    for (const ListedColumn& column : findListedColumns(table, text, "--points")) {
        // Further matches are ignored, as columns has room for three.
        if (found == 3)
            break;
        columns[found++] = column.id;
    }
    return found;
}

bool readCellCounts(const QSTableOp& op, const std::string& key, const std::string& refusal,
                    uint32_t counts[3])
{
    const std::vector<int64_t> values = op.getParameterAsIntegers(key, 3, 3, refusal);
    if (values.empty())
        return false;
    for (std::size_t a = 0; a < 3; ++a) {
        // The range is checked before the cast, which would otherwise turn 4294967296 into 0.
        if (values[a] < 1 || values[a] > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
            return false;
        counts[a] = static_cast<uint32_t>(values[a]);
    }
    return true;
}

bool readGridOrigin(const QSTableOp& op, float origin[3])
{
    const char* const badOrigin = "No valid input gridOrigin parameter.";
    const std::vector<float> values = op.getParameterAsFloats("gridOrigin", 3, 3, badOrigin);
    if (values.empty()) {
        std::cerr << badOrigin << std::endl;
        return false;
    }
    std::copy(values.begin(), values.end(), origin);
    return true;
}

std::vector<float> readGridSpacingValues(const QSTableOp& op, const std::string& refusal)
{
    return op.getParameterAsFloats("gridSpacing", 3, 3, refusal);
}

} // namespace quarno
