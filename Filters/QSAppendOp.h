#ifndef QUARNO_QSAPPENDOP_H
#define QUARNO_QSAPPENDOP_H

#include "QSTableOp.h"

class QSAppendOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
