#ifndef QUARNO_QBTHEADER_H
#define QUARNO_QBTHEADER_H

#include <cstdint>
#include <string>
#include <vector>

namespace quarno {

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

// true when no column name holds a control byte (below 0x20, or 0x7F; a CR
// ending a name, left by a CR LF line end, is let through): such a name,
// from a binary file read as text, would break the header's lines.
// false after one line naming the header file, the column (counting from 1)
// and the byte. Every header writer calls it before writing.
bool checkColumnNames(const std::string& headerFile, const std::vector<std::string>& names);

// The integral cube root of count when it is a perfect cube, else 0.
double tryToSetDimension(int count);

} // namespace quarno

#endif
