#ifndef QUARNO_QSRANDOMIZERTABLEOP_H
#define QUARNO_QSRANDOMIZERTABLEOP_H

#include "QSTableOp.h"

class QSRandomizerTableOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
