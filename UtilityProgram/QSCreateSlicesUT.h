#ifndef QUARNO_QSCREATESLICESUT_H
#define QUARNO_QSCREATESLICESUT_H

// orthoslices: slice positions for the viewer's --cycle option in slice
// mode, whole numbers from --pos from to in steps of --step, one per line,
// appended to a cycle file (default "cycle.par"); the series always ends
// with the last position. With --file (a volume table) the last position is
// lowered to the volume's cell count along the chosen axis (--xplane, the
// default, --yplane or --zplane). Reads at most the table's header.
// Refuses (one line, nothing written): a table that does not exist or is not
// a volume, whose header or data file is a directory, a pipe or a socket, a
// negative position, a step below 1, a first position not below the last
// one for a volume, a series of more than kMaxCycleLines lines
// (UtilityFiles.h), a number option holding a word that is not a number, an
// output that is the table's header or data file or cannot be written.

#include <cstdint>
#include <string>

#include "QSUtilOp.h"

namespace quarno {

class QSCreateSlicesUT : public QSUtilOp {
public:
    using QSUtilOp::QSUtilOp;

    bool execute() override;
    void printHelp() override;

private:
    int32_t fromPosition = 0;
    int32_t toPosition = 0;
    int32_t increment = 1;
    std::string outFileName = "cycle.par";
    std::string inputFileName;
};

} // namespace quarno

#endif
