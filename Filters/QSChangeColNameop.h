#ifndef QUARNO_QSCHANGECOLNAMEOP_H
#define QUARNO_QSCHANGECOLNAMEOP_H

#include "QSTableOp.h"

namespace quarno {

// changecolname: renames columns of the input table by rewriting its header
// in place; the data file is not touched.
class QSChangeColNameop : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

} // namespace quarno

#endif
