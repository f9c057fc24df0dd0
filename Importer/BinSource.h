#ifndef QUARNO_BINSOURCE_H
#define QUARNO_BINSOURCE_H

#include <iosfwd>
#include <string>

#include "AbstractSource.h"

namespace quarno {

// Reader of the format word "binary": a data file of typed values in QBT
// column order, described by a QBT-style text header beside it (or named by
// --binaryheader) that may name another value type and either byte order.
// Converts every value to float32 without reordering: value k of the input
// becomes value k of the output table.
class BinSource : public AbstractSource {
public:
    BinSource() = default;

    // Reads the header into the column and row counts, the column names and,
    // when its row line carries them, the grid numbers. 1 when the header
    // cannot be read or its names do not match its column count.
    int readHeader() override;
    // Writes the float32 table and its header; 1 after one line on failure,
    // with nothing of the table left behind.
    int readData() override;

    const std::string& getHeaderType() const { return headerType; }
    const std::string& getHeaderEndianity() const { return headerEndianity; }

private:
    bool parseHeader(std::istream& in);

    std::string headerType;      // how the values are stored: "float", "d", "int", ...
    std::string headerEndianity; // "b" or "big": stored big-endian
};

} // namespace quarno

#endif
