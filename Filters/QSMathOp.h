#ifndef QUARNO_QSMATHOP_H
#define QUARNO_QSMATHOP_H

#include "QSTableOp.h"

class QSMathOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
