#ifndef QUARNO_QSINTERPOLATEOP_H
#define QUARNO_QSINTERPOLATEOP_H

#include "QSTableOp.h"

class QSInterpolateOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
