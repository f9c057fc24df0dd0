#ifndef QUARNO_QSSWAPOP_H
#define QUARNO_QSSWAPOP_H

#include "QSTableOp.h"

class QSSwapOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
