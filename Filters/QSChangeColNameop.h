#ifndef QUARNO_QSCHANGECOLNAMEOP_H
#define QUARNO_QSCHANGECOLNAMEOP_H

#include "QSTableOp.h"

class QSChangeColNameop : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
