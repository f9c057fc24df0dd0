#ifndef QUARNO_QSWRITEVOTABLEOP_H
#define QUARNO_QSWRITEVOTABLEOP_H

#include "QSTableOp.h"

namespace quarno {

// wrvotable: chosen columns of a table (all by default) as a VOTable 1.2
// document of float fields, streamed chunk by chunk. Tables of more than
// MAXROWS rows need --force. Names and the locator are escaped, so the
// document is well-formed XML whatever bytes they hold.
class QSWriteVotableOp : public QSTableOp {
public:
    static constexpr uint64_t MAXROWS = 1000000;
    static constexpr uint64_t MAX_NUMBER_TO_REDUCE_ROW = 10000;
    static constexpr uint64_t MIN_NUMBER_OF_ROW = 100;

    bool execute() override;
    void printHelp() override;
};

} // namespace quarno

#endif
