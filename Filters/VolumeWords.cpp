#include "VolumeWords.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "OperationSupport.h"
#include "ParametersParser.h"
#include "QSTable.h"

namespace quarno {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Position after the digits starting at i.
std::size_t skipDigits(const std::string& word, std::size_t i)
{
    while (i < word.size() && isDigit(word[i]))
        ++i;
    return i;
}

} // namespace

bool parseIntegerWord(const std::string& word, int32_t& value)
{
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        ++i;
    const std::size_t end = skipDigits(word, i);
    if (end == i || end != word.size())
        return false;
    errno = 0;
    const long long parsed = std::strtoll(word.c_str(), nullptr, 10);
    if (errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

bool parseDecimalWord(const std::string& word, float& value)
{
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        ++i;
    const std::size_t integral = skipDigits(word, i);
    std::size_t digits = integral - i;
    i = integral;
    if (i < word.size() && word[i] == '.') {
        const std::size_t fraction = skipDigits(word, i + 1);
        digits += fraction - (i + 1);
        i = fraction;
    }
    if (digits == 0)
        return false;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < word.size() && (word[j] == '+' || word[j] == '-'))
            ++j;
        const std::size_t exponent = skipDigits(word, j);
        if (exponent == j)
            return false;
        i = exponent;
    }
    if (i != word.size())
        return false;
    // strtof rounds the decimal text straight to float32, as a stream does.
    value = std::strtof(word.c_str(), nullptr);
    return true;
}

bool readFieldColumns(const QSTableOp& op, const std::string& prefix, QSTable& table,
                      std::vector<uint32_t>& columns)
{
    columns.clear();
    if (isOptionMissing(op, "field")) {
        for (uint32_t c = 0; c < table.getNumberOfColumns(); ++c)
            columns.push_back(c);
    } else {
        for (const ListedColumn& column :
             findListedColumns(table, op.getParameterAsString("field"), "--field"))
            if (std::find(columns.begin(), columns.end(), column.id) == columns.end())
                columns.push_back(column.id);
    }
    if (columns.empty()) {
        std::cerr << prefix << "the field parameter has not valid columns names" << std::endl;
        return false;
    }
    return true;
}

} // namespace quarno
