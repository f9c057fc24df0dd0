/*
 * Resolves the volume filters' field option to column ids, replacing whatever the caller's vector
 * held.
 */
#include "VolumeWords.h"

#include <algorithm>
#include <iostream>

#include "OperationSupport.h"
#include "ParametersParser.h"
#include "QSTable.h"

namespace quarno {

bool readFieldColumns(const QSTableOp& op, const std::string& prefix, QSTable& table,
                      std::vector<uint32_t>& columns)
{
    columns.clear();
    if (isOptionMissing(op, "field")) {
        for (uint32_t c = 0; c < table.getNumberOfColumns(); ++c)
            columns.push_back(c);
    } else {
        // A linear search keeps the first place of a repeated column: ids 2, 0, 2 become 2, 0.
        for (const ListedColumn& column :
             findListedColumns(table, op.getParameterAsString("field"), "--field"))
            if (std::find(columns.begin(), columns.end(), column.id) == columns.end())
                columns.push_back(column.id);
    }
    // A table without columns also ends here when the option is missing.
    if (columns.empty()) {
        std::cerr << prefix << "the field parameter has not valid columns names" << std::endl;
        return false;
    }
    return true;
}

} // namespace quarno
