#include "GridOptions.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

#include "ParametersParser.h"
#include "QSTable.h"
#include "QSTableOp.h"

namespace quarno {

bool leadingFloat(const std::string& word, float& value)
{
    std::istringstream in(word);
    float read = 0;
    value = 0;
    if (!(in >> read) || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

bool hasThreeNumbers(const std::string& text)
{
    const std::vector<std::string> words = splitWords(text);
    if (words.size() < 3)
        return false;
    float value;
    for (std::size_t a = 0; a < 3; ++a)
        if (!leadingFloat(words[a], value))
            return false;
    return true;
}

int readPointColumns(QSTable& table, const std::string& text, uint32_t columns[3])
{
    int found = 0;
    for (const ListedColumn& column : findListedColumns(table, text, "--points")) {
        if (found == 3)
            break;
        columns[found++] = column.id;
    }
    return found;
}

bool readCellCounts(const std::string& text, uint32_t counts[3])
{
    const std::vector<std::string> words = splitWords(text);
    for (std::size_t a = 0; a < 3; ++a) {
        if (a >= words.size())
            return false;
        std::istringstream in(words[a]);
        long long value = 0;
        // A word without leading digits reads 0; one beyond the range of
        // long long reads as its limit and is refused below.
        in >> value;
        if (value < 1 || value > static_cast<long long>(std::numeric_limits<uint32_t>::max()))
            return false;
        counts[a] = static_cast<uint32_t>(value);
    }
    return true;
}

bool readGridOrigin(const std::string& text, float origin[3])
{
    if (text.empty() || text == "unknown") {
        std::cerr << "No valid input gridOrigin parameter." << std::endl;
        return false;
    }
    const std::vector<std::string> words = splitWords(text);
    for (std::size_t a = 0; a < 3; ++a)
        leadingFloat(words[a], origin[a]);
    return true;
}

} // namespace quarno
