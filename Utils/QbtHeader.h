#ifndef QUARNO_QBTHEADER_H
#define QUARNO_QBTHEADER_H

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace quarno {

// One QBT header: the text file "<data file>.head" that says what the
// float32 data file beside it holds. Every program writes a header through
// formatQbtHeader and reads one through parseQbtHeader; only the viewer's
// reader keeps rules of its own.
struct QbtHeader {
    // The grid of a volume: cell counts and cell sizes along x, y and z.
    struct Grid {
        double counts[3] = {0, 0, 0};
        double sizes[3] = {0, 0, 0};
        // Set by the parser: how many of the six numbers (counts first) the
        // row line held. A word that is no number counts, as 0, and ends the
        // line; numbers not given are 0.
        int given = 6;
    };

    std::string type = "float";     // line 1, as written
    uint32_t columns = 0;           // line 2
    uint64_t rows = 0;              // line 3, first number
    std::optional<Grid> grid;       // line 3 after the row count
    std::string byteOrder = "little"; // line 4, as written ("" when missing)
    std::vector<std::string> names; // one word each, in column order
};

// The header text: one item per line, each line ending in a line feed; the
// counts as plain digits, the grid after the row count on its line (counts,
// then sizes in the general floating format, each after one blank).
std::string formatQbtHeader(const QbtHeader& header);

// Where a header text stops making sense.
enum class QbtHeaderFault {
    None,
    ColumnCount,   // no whole unsigned 32-bit column count after the type word
    RowLine,       // no line after it, or no whole unsigned 64-bit row count
    ByteOrderLine, // more than the allowed text after the byte-order word
    Names,         // fewer names than the column count
};

// How a header is read beyond what every reader agrees on.
struct QbtHeaderReading {
    // false: the names are the words after the byte-order word, wherever they
    // stand. true: the rest of the byte-order word's line is a remark of at
    // most longestRemark characters (the typed binary input's headers).
    bool byteOrderLineRemark = false;
    std::size_t longestRemark = 72;
};

struct QbtHeaderParse {
    // The fields read before the fault (all of them when there is none).
    QbtHeader header;
    QbtHeaderFault fault = QbtHeaderFault::None;
    explicit operator bool() const { return fault == QbtHeaderFault::None; }
};

// Reads one header: the type word (any word: what a reader accepts is its
// own rule), the column count and the rest of its line, the row line, the
// byte-order word and as many names as the column count asks for, while
// words are left (words after them are not read). Reads nothing past the
// last name it needs. Prints nothing.
QbtHeaderParse parseQbtHeader(std::istream& in, const QbtHeaderReading& reading = {});
QbtHeaderParse parseQbtHeader(const std::string& text, const QbtHeaderReading& reading = {});

// Writes formatQbtHeader(header) as headerFile, replacing the file whole,
// once checkColumnNames accepted the names. false when it did not or the
// file cannot be written completely (no message for the latter: callers
// report); nothing is left behind then.
bool writeQbtHeader(const std::string& headerFile, const QbtHeader& header);

// The data file's name of a table path: ".bin" appended when the path holds
// ".bin" nowhere (not only as its ending: t.binary and my.bin/t stay).
std::string completeBinName(const std::string& path);

// Writes the QBT header "<dataFile>.head" for a float32, little-endian data
// file that the caller writes itself. kind "volume" asks for a grid: counts of
// 0,0,0 are replaced in the caller's array by the cube root of the row count
// when it is a perfect cube; a grid whose product differs from the row count
// is written as a plain table, with a notice on stdout. Returns false when the
// header cannot be written completely (nothing is left behind then).
bool makeHeader(uint64_t rows, std::string dataFile, std::vector<std::string> names,
                double* cellSize, double* cellComp, std::string kind);
bool makeHeader(int rows, std::string dataFile, std::vector<std::string> names,
                double* cellSize, double* cellComp, std::string kind);

// true when no column name holds a control byte (below 0x20, or 0x7F): such
// a name, from a binary file read as text, would break the header's lines.
// false after one line naming the header file, the column (counting from 1)
// and the byte. Every header writer calls it before writing.
bool checkColumnNames(const std::string& headerFile, const std::vector<std::string>& names);

// The integral cube root of count when it is a perfect cube, else 0.
double tryToSetDimension(int count);

} // namespace quarno

#endif
