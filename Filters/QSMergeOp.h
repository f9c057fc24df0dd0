#ifndef QUARNO_QSMERGEOP_H
#define QUARNO_QSMERGEOP_H

#include "QSTableOp.h"

namespace quarno {

// merge: a new table whose columns are copied side by side from columns of
// the tables a list file names, cut to the smallest row count or padded to
// the largest. The operation opens the tables itself.
class QSMergeOp : public QSTableOp {
public:
    bool execute() override;
    void printHelp() override;
};

} // namespace quarno

#endif
