#ifndef QUARNO_QSMRCAMPOS_H
#define QUARNO_QSMRCAMPOS_H

#include "QSTableOp.h"

class QSMRCamPos : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

#endif
