#ifndef QUARNO_QSGRID2POINTDISTR_H
#define QUARNO_QSGRID2POINTDISTR_H

#include "QSTableOp.h"

class QSGrid2PointDistr : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
