#ifndef QUARNO_QSMERGEOP_H
#define QUARNO_QSMERGEOP_H

#include "QSTableOp.h"

class QSMergeOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
