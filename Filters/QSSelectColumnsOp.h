#ifndef QUARNO_QSSELECTCOLUMNSOP_H
#define QUARNO_QSSELECTCOLUMNSOP_H

#include "QSTableOp.h"

class QSSelectColumnsOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
