#ifndef QUARNO_QSEXTRACTSUBVOLUMEOP_H
#define QUARNO_QSEXTRACTSUBVOLUMEOP_H

#include "QSTableOp.h"

class QSExtractSubVolumeOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
