/*
 * Bounded text helpers that hold no state of their own. Only storeField and splitListWords can
 * refuse their input, and they say so by returning false.
 */
#include "ApiText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace quarno {

void reportLine(const std::string& line)
{
    std::cerr << line << std::endl;
}

bool storeField(char* field, std::size_t width, const std::string& value)
{
    // Equality is refused too, since the zero needs a byte: a width of 4 takes "abc" but not
    // "abcd".
    if (value.size() >= width)
        return false;
    std::memcpy(field, value.c_str(), value.size() + 1);
    return true;
}

std::string fieldText(const char* field, std::size_t width)
{
    // The search stops at width, so a field without a zero is never read past its end.
    const void* end = std::memchr(field, '\0', width);
    return std::string(field, end ? static_cast<const char*>(end) - field : width);
}

bool splitListWords(const std::string& text, std::vector<std::string>& words)
{
    words.clear();
    std::size_t at = 0;
    const std::size_t n = text.size();
    while (at < n) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        if (text[at] == '"') {
            ++at;
            // An escape skips two characters, so \" does not close the word. The at + 1 < n test
            // keeps at from passing n when the text ends in a backslash.
            while (at < n && text[at] != '"')
                at += text[at] == '\\' && at + 1 < n ? 2 : 1;
            if (at >= n)
                return false;
            ++at;
        }
        // Text touching the closing quote stays in the word: "a b"c is one word. A quote met here,
        // inside a word, opens nothing, so x"a b" gives two words.
        while (at < n && !std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        words.push_back(text.substr(start, at - start));
    }
    return true;
}

std::string formatExactFloat(float value)
{
    char text[64];
    // 0.1f stops at 6 digits with 0.1; 16777216 fails at 6 and 7 and stops at 8. Nine digits are
    // enough for every finite float. A NaN equals nothing, so it runs through all four rounds and
    // keeps the last text.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

} // namespace quarno
