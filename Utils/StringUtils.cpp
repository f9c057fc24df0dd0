#include "StringUtils.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quarno {

std::string getDir(std::string path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string getName(std::string path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string getExt(std::string path)
{
    const std::string::size_type dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string trimRight(const std::string& text, const std::string& set)
{
    const std::string::size_type last = text.find_last_not_of(set);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string trimLeft(const std::string& text, const std::string& set)
{
    const std::string::size_type first = text.find_first_not_of(set);
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string trim(const std::string& text, const std::string& set)
{
    return trimLeft(trimRight(text, set), set);
}

int iCompare(std::string a, std::string b)
{
    return strcasecmp(a.c_str(), b.c_str());
}

void findAndReplace(std::string& text, char from, char to)
{
    // One pass: searching again from the start after each replacement would
    // never end when from equals to.
    if (from == to)
        return;
    for (char& c : text)
        if (c == from)
            c = to;
}

std::string formatGeneral(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text without the white space around it.
std::string numberText(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// An optional sign and at least one digit, nothing else.
bool isIntegerText(const std::string& word)
{
    std::size_t i = word.empty() || (word[0] != '+' && word[0] != '-') ? 0 : 1;
    if (i == word.size())
        return false;
    for (; i < word.size(); ++i)
        if (!isDigit(word[i]))
            return false;
    return true;
}

// Sign, digits with at most one point (a digit on one side at least), then
// an optional exponent letter with a sign and at least one digit.
bool isRealText(const std::string& word)
{
    std::size_t i = !word.empty() && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    std::size_t digits = 0;
    while (i < word.size() && isDigit(word[i])) {
        ++i;
        ++digits;
    }
    if (i < word.size() && word[i] == '.') {
        ++i;
        while (i < word.size() && isDigit(word[i])) {
            ++i;
            ++digits;
        }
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

template <typename T>
bool parseInteger(const std::string& text, T& value)
{
    std::string word = numberText(text);
    if (!isIntegerText(word))
        return false;
    if (word[0] == '+')
        word.erase(0, 1); // from_chars takes no plus sign
    T parsed = 0;
    const auto result = std::from_chars(word.data(), word.data() + word.size(), parsed);
    // Out of range, or "-" before an unsigned number (which from_chars refuses).
    if (result.ec != std::errc() || result.ptr != word.data() + word.size())
        return false;
    value = parsed;
    return true;
}

// The double the decimal word stands for, read without the locale; false on
// overflow. Underflow gives the nearest double (0 or a subnormal).
bool parseDouble(const std::string& word, double& value)
{
    const char* begin = word.data() + (word[0] == '+' ? 1 : 0);
    const char* end = word.data() + word.size();
    double parsed = 0;
    const auto result = std::from_chars(begin, end, parsed);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike: tell them apart
        // by the exponent's sign. A tiny value reads as a signed zero.
        const std::size_t exponent = word.find_first_of("eE");
        const bool tiny = exponent != std::string::npos && exponent + 1 < word.size() &&
                          word[exponent + 1] == '-';
        if (!tiny)
            return false;
        value = word[0] == '-' ? -0.0 : 0.0;
        return true;
    }
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

} // namespace

bool parseNumberWord(const std::string& text, int32_t& value) { return parseInteger(text, value); }

bool parseNumberWord(const std::string& text, int64_t& value) { return parseInteger(text, value); }

bool parseNumberWord(const std::string& text, uint32_t& value) { return parseInteger(text, value); }

bool parseNumberWord(const std::string& text, uint64_t& value) { return parseInteger(text, value); }

bool parseNumberWord(const std::string& text, double& value)
{
    const std::string word = numberText(text);
    return isRealText(word) && parseDouble(word, value);
}

bool parseNumberWord(const std::string& text, float& value)
{
    double wide = 0;
    if (!parseNumberWord(text, wide))
        return false;
    // A value that would round to infinity is an overflow. Between the
    // largest float and that rounding point it rounds down to the largest.
    const double largest = std::numeric_limits<float>::max();
    const double roundsToInfinity = 0x1.ffffffp127;
    if (std::fabs(wide) >= roundsToInfinity)
        return false;
    value = std::fabs(wide) > largest ? static_cast<float>(std::copysign(largest, wide))
                                      : static_cast<float>(wide);
    return true;
}

} // namespace quarno
