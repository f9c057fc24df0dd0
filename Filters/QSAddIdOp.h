#ifndef QUARNO_QSADDIDOP_H
#define QUARNO_QSADDIDOP_H

#include "QSTableOp.h"

namespace quarno {

// addId: adds to the input table, in place, a last column numbering its rows
// from start on (as float32 values). The new column's values are appended to
// the data file first and the header is rewritten last, so a failed run
// leaves the table as it was.
class QSAddIdOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

} // namespace quarno

#endif
