#ifndef QUARNO_QSVOLLIMITOP_H
#define QUARNO_QSVOLLIMITOP_H

#include "QSTableOp.h"

class QSVolLimitOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
