#ifndef QUARNO_QSPOINTPROPERTYOP_H
#define QUARNO_QSPOINTPROPERTYOP_H

#include "QSTableOp.h"

class QSPointPropertyOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
