#ifndef QUARNO_FILTERTESTTABLES_H
#define QUARNO_FILTERTESTTABLES_H

// Helpers shared by the filters tests: small QBT tables written with the
// table store's own API, and the text a piece of code writes to the two
// standard streams.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "QSTable.h"

namespace quarno_test {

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
    for (const std::string& name : names)
        table.addCol(name);
    std::vector<float*> data;
    for (std::vector<float>& column : columns)
        data.push_back(column.data());
    ASSERT_TRUE(table.writeTable(data.data())) << path;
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
