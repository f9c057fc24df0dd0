#ifndef QUARNO_QSAPPENDOP_H
#define QUARNO_QSAPPENDOP_H

#include "QSTableOp.h"

namespace quarno {

// append: a new table holding the rows of the tables a list file names, one
// table after the other; columns are matched by position and named after the
// first table's. The operation opens the tables itself.
class QSAppendOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

} // namespace quarno

#endif
