#ifndef QUARNO_QSDECIMATORTABLEOP_H
#define QUARNO_QSDECIMATORTABLEOP_H

#include "QSTableOp.h"

class QSDecimatorTableOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
