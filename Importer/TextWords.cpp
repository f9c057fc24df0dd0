/*
 * Tells whether a word of text is a number and gives its float32 value. The character check in
 * isNumberWord is meant to come first: it keeps out "inf" and "nan", which the from_chars call in
 * numberWordValue would otherwise accept. Words that fail it can go to specialFloatWord, which
 * knows the non-finite spellings. The functions share no state and take ranges that need no
 * terminating NUL.
 */
#include "TextWords.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace quarno {

namespace {

// Folds ASCII letters of text only, so lower must already be in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lower[i])
            return false;
    }
    return true;
}

} // namespace

bool isNumberWord(const char* begin, const char* end)
{
    if (begin == end)
        return false;
    bool point = false;
    bool exponent = false;
    bool exponentSign = false;
    for (const char* p = begin; p != end; ++p) {
        const char c = *p;
        // The cast wraps characters below '0' to large values ("/" becomes 255), so one comparison
        // tests both bounds.
        if (static_cast<unsigned char>(c - '0') <= 9)
            continue;
        if (c == '-' || c == '+') {
            if (p == begin)
                continue;
            // The sign need not directly follow the exponent letter, which is how 1e5-3 passes.
            if (!exponent || exponentSign)
                return false;
            exponentSign = true;
        } else if (c == '.') {
            if (point)
                return false;
            point = true;
        } else if (c == 'e' || c == 'E') {
            // An exponent letter also closes the place for a point.
            if (exponent)
                return false;
            exponent = point = true;
        } else {
            return false;
        }
    }
    return true;
}

float numberWordValue(const char* begin, const char* end)
{
    // from_chars follows strtod except that it takes no leading "+".
    const char* digits = begin;
    if (digits != end && *digits == '+') {
        ++digits;
        // Without this test "+-5" would be parsed as "-5", where atof gives 0.
        if (digits != end && (*digits == '+' || *digits == '-'))
            return 0.0f;
    }
    // Parsed as double and then narrowed, because atof yields a double; parsing straight to float
    // could round differently.
    double value = 0.0;
    const std::from_chars_result parsed = std::from_chars(digits, end, value);
    // Where parsing stopped is ignored: 1e5-3 gives 100000.
    if (parsed.ec == std::errc())
        return static_cast<float>(value);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Overflow and underflow: strtod settles them (infinity, the nearest
        // subnormal or zero) exactly as atof does.
        const std::string word(begin, end);
        // strtod needs a terminating NUL, hence the copy.
        return static_cast<float>(std::strtod(word.c_str(), nullptr));
    }
    // No number at the start of the word: atof gives 0.
    return 0.0f;
}

bool specialFloatWord(const char* begin, const char* end, float& value)
{
    std::string_view text(begin, static_cast<std::size_t>(end - begin));
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        // Only one sign is removed, so "+-inf" matches nothing below.
        text.remove_prefix(1);
    }
    if (equalsIgnoringCase(text, "nan")) {
        // copysign carries the sign into the NaN's sign bit.
        value = std::copysign(std::numeric_limits<float>::quiet_NaN(), negative ? -1.0f : 1.0f);
        return true;
    }
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity")) {
        value = negative ? -std::numeric_limits<float>::infinity()
                         : std::numeric_limits<float>::infinity();
        return true;
    }
    return false;
}

} // namespace quarno
