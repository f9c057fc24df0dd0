#ifndef QUARNO_QSSPHEREOP_H
#define QUARNO_QSSPHEREOP_H

#include "QSTableOp.h"

class QSSphereOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
