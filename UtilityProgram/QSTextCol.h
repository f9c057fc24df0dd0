#ifndef QUARNO_QSTEXTCOL_H
#define QUARNO_QSTEXTCOL_H

// textcol: one column of a whitespace-separated ASCII table (--file) copied
// as text, one value per line, into --out (default "column.ascii", written
// anew). The column is the one whose name in the first line equals
// --colname exactly. Blanks, tabs and a carriage return before the newline
// all separate words; a last line without newline counts. A data line with
// fewer words than the column's position gives its last word, an empty line
// an empty line, so that the output keeps one line per data line; one
// warning line after the run counts such lines.
// Refuses (one line, nothing written): a missing --file or --colname, an
// input that cannot be read (a directory, a pipe or a socket included), a
// name that no header word equals, an output that is the input or cannot be
// written.

#include <string>

#include "QSUtilOp.h"

namespace quarno {

class QSTextCol : public QSUtilOp {
public:
    using QSUtilOp::QSUtilOp;

    bool execute() override;
    void printHelp() override;
    // Copies the column; false after one error line.
    bool extractColumn();

private:
    std::string inputFileName;
    std::string outputFileName = "column.ascii";
    std::string columnName;
};

} // namespace quarno

#endif
