#ifndef QUARNO_QSEXAMPLEOP_H
#define QUARNO_QSEXAMPLEOP_H

#include "QSTableOp.h"

namespace quarno {

// Shows how an operation reads its input: prints the table's size and column
// names and dumps its first rows and a few chosen cells to the file "out".
class QSExampleOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override {}
};

} // namespace quarno

#endif
