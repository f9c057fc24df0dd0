#ifndef QUARNO_QSPOINTDISTRIBUTEOP_H
#define QUARNO_QSPOINTDISTRIBUTEOP_H

#include "QSTableOp.h"

class QSPointDistributeOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
