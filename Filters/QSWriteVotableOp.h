#ifndef QUARNO_QSWRITEVOTABLEOP_H
#define QUARNO_QSWRITEVOTABLEOP_H

#include "QSTableOp.h"

class QSWriteVotableOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
