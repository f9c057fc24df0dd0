#ifndef QUARNO_QSVISUALOP_H
#define QUARNO_QSVISUALOP_H

#include "QSTableOp.h"

class QSVisualOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
