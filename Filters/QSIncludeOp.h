#ifndef QUARNO_QSINCLUDEOP_H
#define QUARNO_QSINCLUDEOP_H

#include "QSTableOp.h"

class QSIncludeOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
