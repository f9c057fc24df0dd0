#ifndef QUARNO_QSMODULEOP_H
#define QUARNO_QSMODULEOP_H

#include "QSTableOp.h"

class QSModuleOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
