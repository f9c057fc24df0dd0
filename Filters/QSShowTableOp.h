#ifndef QUARNO_QSSHOWTABLEOP_H
#define QUARNO_QSSHOWTABLEOP_H

#include "QSTableOp.h"

class QSShowTableOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
