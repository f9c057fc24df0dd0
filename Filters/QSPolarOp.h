#ifndef QUARNO_QSPOLAROP_H
#define QUARNO_QSPOLAROP_H

#include "QSTableOp.h"

class QSPolarOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
