#ifndef QUARNO_FILTERTESTTABLES_H
#define QUARNO_FILTERTESTTABLES_H

// Helpers shared by the filters tests and the program tests: small QBT
// tables and volumes written with the table store's own API or byte by
// byte, the header and data files an operation is expected to write, and
// the text a piece of code writes to the two standard streams. Runs of an
// operation are in FilterTestRuns.h: the program tests link the table store
// only.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QSTable.h"
#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

namespace quarno_test {

// ---- Writing inputs ----

namespace detail {

// Adds the named columns to a table whose header fields are set, and writes
// it with their values.
inline void writeColumns(QSTable& table, const std::string& path,
                         const std::vector<std::string>& names,
                         std::vector<std::vector<float>>& columns)
{
    for (const std::string& name : names)
        table.addCol(name);
    std::vector<float*> data;
    for (std::vector<float>& column : columns)
        data.push_back(column.data());
    ASSERT_TRUE(table.writeTable(data.data())) << path;
}

} // namespace detail

// Writes a float, little-endian table at path (".bin" is appended by the
// store when the path holds none): one vector of values per column, all of
// the same length.
inline void writeTestTable(const std::string& path, const std::vector<std::string>& names,
                           std::vector<std::vector<float>> columns)
{
    QSTable table;
    table.setLocator(path);
    table.setType("float");
    table.setEndiannes("little");
    table.setNumberOfRows(columns.empty() ? 0 : columns[0].size());
    detail::writeColumns(table, path, names, columns);
}

// The same as a volume of cells[0] x cells[1] x cells[2] cells of the given
// sizes; cell (i, j, k) is row i + j nx + k nx ny. The row count is the
// length of the columns, so a test may write one that disagrees with the
// cells.
inline void writeTestVolume(const std::string& path, const std::vector<std::string>& names,
                            std::vector<std::vector<float>> columns,
                            const std::array<uint32_t, 3>& cells,
                            const std::array<float, 3>& sizes)
{
    QSTable volume;
    volume.setLocator(path);
    volume.setType("float");
    volume.setEndiannes("little");
    volume.setNumberOfRows(columns.empty() ? 0 : columns[0].size());
    volume.setIsVolume(true);
    volume.setCellNumber(cells[0], cells[1], cells[2]);
    volume.setCellSize(sizes[0], sizes[1], sizes[2]);
    detail::writeColumns(volume, path, names, columns);
}

// Value of row r in column c of the tables built by columnsOf.
inline float cellValue(uint64_t r, uint32_t c) { return static_cast<float>((c + 1) * 1000 + r); }

inline std::vector<std::vector<float>> columnsOf(uint64_t rows, uint32_t columns)
{
    std::vector<std::vector<float>> values(columns, std::vector<float>(rows));
    for (uint32_t c = 0; c < columns; ++c)
        for (uint64_t r = 0; r < rows; ++r)
            values[c][r] = cellValue(r, c);
    return values;
}

// Distinct values per table: the cells of columnsOf shifted by offset.
inline std::vector<std::vector<float>> shifted(uint64_t rows, uint32_t columns, float offset)
{
    std::vector<std::vector<float>> values = columnsOf(rows, columns);
    for (auto& column : values)
        for (float& value : column)
            value += offset;
    return values;
}

// ---- Expected files ----

// The header of a plain (not volume) float table.
inline std::string plainHeader(const std::vector<std::string>& names, uint64_t rows,
                               const std::string& order = "little")
{
    std::string header = "float\n" + std::to_string(names.size()) + "\n" + std::to_string(rows) +
                         "\n" + order + "\n";
    for (const std::string& name : names)
        header += name + "\n";
    return header;
}

// The header of a float volume of cells[0] x cells[1] x cells[2] cells,
// the cell sizes as the header prints them ("0.5 1.5 2").
inline std::string volumeHeader(const std::vector<std::string>& names,
                                const std::array<uint64_t, 3>& cells, const std::string& sizes)
{
    std::string header = "float\n" + std::to_string(names.size()) + "\n" +
                         std::to_string(cells[0] * cells[1] * cells[2]) + " " +
                         std::to_string(cells[0]) + " " + std::to_string(cells[1]) + " " +
                         std::to_string(cells[2]) + " " + sizes + "\nlittle\n";
    for (const std::string& name : names)
        header += name + "\n";
    return header;
}

// The data file of the columns, one after the other.
inline std::string columnBytes(const std::vector<std::vector<float>>& columns)
{
    std::string bytes;
    for (const std::vector<float>& column : columns)
        bytes += floatBytes(column);
    return bytes;
}

// The data file of the listed rows of every column.
inline std::string rowsBytes(const std::vector<std::vector<float>>& columns,
                             const std::vector<uint64_t>& rows)
{
    std::string bytes;
    for (const std::vector<float>& column : columns) {
        std::vector<float> values;
        for (uint64_t r : rows)
            values.push_back(column[r]);
        bytes += floatBytes(values);
    }
    return bytes;
}

// The data file of the chosen columns of a columnsOf table at the rows.
inline std::string cellBytes(const std::vector<uint64_t>& rows,
                             const std::vector<uint32_t>& columns)
{
    std::string bytes;
    for (uint32_t c : columns) {
        std::vector<float> values;
        for (uint64_t r : rows)
            values.push_back(cellValue(r, c));
        bytes += floatBytes(values);
    }
    return bytes;
}

// The bytes with each 4-byte value reversed.
inline std::string reversedValues(std::string bytes)
{
    for (auto value = bytes.begin(); bytes.end() - value >= 4; value += 4)
        std::reverse(value, value + 4);
    return bytes;
}

// The table writeTestTable writes, stored big-endian; the store writes
// little-endian only, so the files are written byte by byte.
inline void writeBigEndianTable(const std::string& path, const std::vector<std::string>& names,
                                const std::vector<std::vector<float>>& columns)
{
    writeFile(path, reversedValues(columnBytes(columns)));
    writeFile(path + ".head", plainHeader(names, columns.empty() ? 0 : columns[0].size(), "big"));
}

// The float32 values of a data file.
inline std::vector<float> readValues(const std::string& path)
{
    return bytesToFloats(readFile(path));
}

// A list of row numbers as a list file holds it: 8-byte or 4-byte integers
// in machine order, or one decimal number a line.
inline std::string uint64Bytes(const std::vector<uint64_t>& ids)
{
    return std::string(reinterpret_cast<const char*>(ids.data()), ids.size() * 8);
}

inline std::string int32Bytes(const std::vector<uint64_t>& ids)
{
    std::vector<int32_t> low(ids.begin(), ids.end());
    return std::string(reinterpret_cast<const char*>(low.data()), low.size() * 4);
}

inline std::string asciiList(const std::vector<uint64_t>& ids)
{
    std::string text;
    for (uint64_t id : ids)
        text += std::to_string(id) + "\n";
    return text;
}

// ---- What a piece of code writes to the two standard streams ----

struct Streams {
    std::string out;
    std::string err;
};

template <typename F>
Streams captureStreams(F&& action)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    action();
    Streams streams;
    streams.out = testing::internal::GetCapturedStdout();
    streams.err = testing::internal::GetCapturedStderr();
    return streams;
}

} // namespace quarno_test

#endif
