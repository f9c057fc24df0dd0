#ifndef QUARNO_QSSTATISTICOP_H
#define QUARNO_QSSTATISTICOP_H

#include "QSTableOp.h"

class QSStatisticOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
