#ifndef QUARNO_QSSIGMACONTOURSOP_H
#define QUARNO_QSSIGMACONTOURSOP_H

#include "QSTableOp.h"

class QSSigmaContoursOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
