#ifndef QUARNO_QSCOARSEVOLUMEOP_H
#define QUARNO_QSCOARSEVOLUMEOP_H

#include "QSTableOp.h"

class QSCoarseVolumeOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
