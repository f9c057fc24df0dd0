#ifndef QUARNO_QSCUTOP_H
#define QUARNO_QSCUTOP_H

#include "QSTableOp.h"

class QSCutOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
