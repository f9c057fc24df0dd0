#ifndef QUARNO_QSSELECTCOLUMNSOP_H
#define QUARNO_QSSELECTCOLUMNSOP_H

#include "QSTableOp.h"

namespace quarno {

// selcolumns: a new table holding the listed columns of the input (or, with
// delete, all the others), every row, in the input's column order.
class QSSelectColumnsOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

} // namespace quarno

#endif
