#ifndef QUARNO_QSADDIDOP_H
#define QUARNO_QSADDIDOP_H

#include "QSTableOp.h"

class QSAddIdOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
