#ifndef QUARNO_QSEXTRACTLISTROWSOP_H
#define QUARNO_QSEXTRACTLISTROWSOP_H

#include "QSTableOp.h"

class QSExtractListRowsOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
