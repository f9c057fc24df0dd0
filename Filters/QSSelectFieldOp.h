#ifndef QUARNO_QSSELECTFIELDOP_H
#define QUARNO_QSSELECTFIELDOP_H

#include "QSTableOp.h"

class QSSelectFieldOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
