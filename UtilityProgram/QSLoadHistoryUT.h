#ifndef QUARNO_QSLOADHISTORYUT_H
#define QUARNO_QSLOADHISTORYUT_H

// loadhistory: a processing-history file (--file) turned into a shell script
// (--out, default "Quarno.sh", written anew) with one command line per
// recorded importer, filters or viewer run, so that the runs can be
// repeated; HistoryScript.h gives the lines and what keeps a hostile history
// from reaching the shell as code. Nothing is run and no mode bit is set.
// A command of any other program is skipped with a line on the error
// stream. Refuses (one line, no script written, an older script left as it
// was): a missing --file, a history file that cannot be read (a directory, a
// pipe or a socket included) or is not a history, a script that is the
// history file or cannot be written.

#include <string>

#include "QSUtilOp.h"

namespace quarno {

class QSLoadHistoryUT : public QSUtilOp {
public:
    using QSUtilOp::QSUtilOp;

    bool execute() override;
    void printHelp() override;
    // Reads the history and writes the script; false after one error line.
    bool loadXml();

private:
    std::string historyFileName;
    std::string scriptFileName = "Quarno.sh";
};

} // namespace quarno

#endif
