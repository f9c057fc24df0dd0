#ifndef QUARNO_QSZELTRAOP_H
#define QUARNO_QSZELTRAOP_H

#include "QSTableOp.h"

class QSZeltraOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
