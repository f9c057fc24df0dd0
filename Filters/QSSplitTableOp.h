#ifndef QUARNO_QSSPLITTABLEOP_H
#define QUARNO_QSSPLITTABLEOP_H

#include "QSTableOp.h"

class QSSplitTableOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
