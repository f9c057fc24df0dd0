#ifndef QUARNO_TESTS_API_APITABLES_H
#define QUARNO_TESTS_API_APITABLES_H

// Small inputs of the interface's host tests: QBT tables written byte by
// byte, and text tables of random points.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace quarno {}
using namespace quarno;

namespace quarno_test {

// A QBT table: header "<data>.head" and the float32 columns one after the
// other. rowSuffix follows the row count on its line (a volume's cells and
// sizes); bigEndian stores every value byte-reversed.
inline void writeQbtTable(const std::string& dataFile, const std::vector<std::string>& names,
                          const std::vector<std::vector<float>>& columns,
                          const std::string& rowSuffix = "", bool bigEndian = false)
{
    const std::size_t rows = columns.empty() ? 0 : columns[0].size();
    std::string header = "float\n" + std::to_string(names.size()) + "\n" + std::to_string(rows) +
                         rowSuffix + "\n" + (bigEndian ? "big" : "little") + "\n";
    for (const std::string& name : names)
        header += name + "\n";
    writeFile(dataFile + ".head", header);
    std::string data;
    for (const std::vector<float>& column : columns) {
        for (float value : column) {
            char bytes[4];
            std::memcpy(bytes, &value, 4);
            if (bigEndian)
                std::reverse(bytes, bytes + 4);
            data.append(bytes, 4);
        }
    }
    writeFile(dataFile, data);
}

inline std::string joinWords(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : "|") + word;
    return text;
}

} // namespace quarno_test

#endif
