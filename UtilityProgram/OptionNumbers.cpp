#include "OptionNumbers.h"

#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quarno {

namespace {

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Sign, digits, optional point and digits, optional exponent: the forms
// strtod reads besides hexadecimal, infinities and NaN, which are refused
// before it sees them.
bool isDecimalReal(const std::string& word)
{
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < word.size() && isDigit(word[i]))
        ++i, ++digits;
    if (i < word.size() && word[i] == '.') {
        ++i;
        while (i < word.size() && isDigit(word[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-'))
            ++i;
        const std::size_t exponentStart = i;
        while (i < word.size() && isDigit(word[i]))
            ++i;
        if (i == exponentStart)
            return false;
    }
    return i == word.size();
}

} // namespace

bool readNumberWord(const std::string& word, int32_t& value)
{
    std::size_t i = (!word.empty() && (word[0] == '+' || word[0] == '-')) ? 1 : 0;
    if (i == word.size())
        return false;
    for (std::size_t k = i; k < word.size(); ++k)
        if (!isDigit(word[k]))
            return false;
    errno = 0;
    const long long read = std::strtoll(word.c_str(), nullptr, 10);
    if (errno == ERANGE || read < std::numeric_limits<int32_t>::min() ||
        read > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(read);
    return true;
}

bool readNumberWord(const std::string& word, double& value)
{
    if (!isDecimalReal(word))
        return false;
    errno = 0;
    const double read = std::strtod(word.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(read))
        return false;
    value = read;
    return true;
}

bool readNumberWord(const std::string& word, float& value)
{
    double read = 0;
    if (!readNumberWord(word, read))
        return false;
    // Checked before the conversion, which is undefined out of range.
    if (std::fabs(read) > static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    value = static_cast<float>(read);
    return true;
}

} // namespace quarno
