/*
 * Turns decimal text into 32- and 64-bit integers, floats and doubles, checking the grammar before
 * each conversion. leadingNumberLength defines what counts as a number; readInteger and readReal
 * demand that it cover the whole text, then let std::from_chars find the value and sort the
 * outcome into a Reading. decimalValue takes text as it stands, while parseNumberWord first drops
 * the white space around it and, for reals, can turn an overflow into infinity. No state is kept
 * between calls, and a target is written only on success.
 */
#include "NumberWords.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace quarno {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isSign(char c) { return c == '+' || c == '-'; }

// Returns i itself when no digit stands there, which callers use to detect an empty run; i may
// equal text.size().
std::size_t skipDigits(std::string_view text, std::size_t i)
{
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

// The text without the white space around it.
std::string_view withoutSpaceAround(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Trailing characters fail the test: "12x" has a leading number of length 2 but a size of 3.
bool isWholeNumber(std::string_view text, NumberForm form)
{
    return !text.empty() && leadingNumberLength(text, form) == text.size();
}

// Held includes reals too small for their type, read as zero. TooLarge also covers integers below
// the type's range.
enum class Reading { NotANumber, Held, TooLarge };

// The decimal exponent of the first significant digit of an unsigned real
// that holds one, to tell a number too large for its type from one too small
// when the conversion reports either as out of range.
long long decimalExponent(std::string_view number)
{
    const std::size_t letter = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, letter);
    long long integerDigits = 0; // digits before the decimal point
    long long leadingZeros = 0;  // digits before the first significant one
    bool significant = false;
    bool fraction = false;
    for (char c : mantissa) {
        if (c == '.') {
            fraction = true;
            continue;
        }
        // Zeros after the point count as leading zeros but not as integer digits. "0.0012e5" has 1
        // integer digit, 3 leading zeros and scale 5, giving 1 - 1 - 3 + 5 = 2, as for 1.2e2.
        if (!fraction)
            ++integerDigits;
        if (c != '0')
            significant = true;
        else if (!significant)
            ++leadingZeros;
    }
    long long scale = 0;
    bool negativeScale = false;
    if (letter != std::string_view::npos) {
        std::string_view exponent = number.substr(letter + 1);
        if (!exponent.empty() && isSign(exponent.front())) {
            negativeScale = exponent.front() == '-';
            exponent.remove_prefix(1);
        }
        // Digits are dropped once scale reaches 1000000000, so it stays below 10^10 and cannot
        // overflow however long the exponent is.
        for (char c : exponent)
            if (scale < 1000000000) // far beyond any type's range already
                scale = scale * 10 + (c - '0');
    }
    return integerDigits - 1 - leadingZeros + (negativeScale ? -scale : scale);
}

template <typename T>
Reading readInteger(std::string_view number, T& value)
{
    // from_chars stops quietly at the first character it cannot use, so the whole text is checked
    // beforehand.
    if (!isWholeNumber(number, NumberForm::Integer))
        return Reading::NotANumber;
    if (number.front() == '+')
        number.remove_prefix(1); // from_chars takes no plus sign
    T parsed = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    // Out of range, or "-" before an unsigned number, which from_chars
    // refuses as no number: beyond the type's range either way.
    if (result.ec != std::errc())
        return Reading::TooLarge;
    // Reached only on success; a failed read leaves the caller's value as it was.
    value = parsed;
    return Reading::Held;
}

template <typename T>
Reading readReal(std::string_view number, T& value)
{
    if (!isWholeNumber(number, NumberForm::Real))
        return Reading::NotANumber;
    // The sign is taken off and applied at the end: from_chars refuses a plus, and decimalExponent
    // expects unsigned text. Negating the magnitude also keeps the sign of "-0".
    const bool negative = number.front() == '-';
    if (isSign(number.front()))
        number.remove_prefix(1);
    T magnitude = 0;
    const char* end = number.data() + number.size();
    const auto result = std::from_chars(number.data(), end, magnitude, std::chars_format::general);
    // For a double, "1e400" has exponent 400 and is too large, while "1e-400" has -400 and becomes
    // zero. Comparing with 0 is enough, as both limits of the type lie far from 1.
    if (result.ec == std::errc::result_out_of_range) {
        // Reported alike for a number too large and one too small; the
        // latter is nearest to zero.
        if (decimalExponent(number) >= 0)
            return Reading::TooLarge;
        magnitude = 0;
    } else if (result.ec != std::errc() || result.ptr != end) {
        return Reading::NotANumber; // cannot happen for the text checked above
    }
    value = negative ? -magnitude : magnitude;
    return Reading::Held;
}

template <typename T>
bool parseReal(const std::string& text, T& value, BeyondRange beyond)
{
    const std::string_view word = withoutSpaceAround(text);
    switch (readReal(word, value)) {
    case Reading::Held:
        return true;
    case Reading::TooLarge:
        if (beyond != BeyondRange::Infinity)
            return false;
        // The word cannot be empty here, since TooLarge is only returned for text that passed the
        // grammar check.
        value = word.front() == '-' ? -std::numeric_limits<T>::infinity()
                                    : std::numeric_limits<T>::infinity();
        return true;
    case Reading::NotANumber:
        break;
    }
    return false;
}

} // namespace

// Length of the longest number at the start of text, or 0 if there is none; a sign alone is not a
// number.
std::size_t leadingNumberLength(std::string_view text, NumberForm form)
{
    const std::size_t start = !text.empty() && isSign(text.front()) ? 1 : 0;
    std::size_t i = skipDigits(text, start);
    std::size_t digits = i - start;
    // Digits on either side of the point suffice: "5." and ".5" are numbers, "." is not.
    if (form == NumberForm::Real && i < text.size() && text[i] == '.') {
        const std::size_t fractionEnd = skipDigits(text, i + 1);
        digits += fractionEnd - (i + 1);
        i = fractionEnd;
    }
    if (digits == 0)
        return 0;
    // An exponent counts only if it has digits; otherwise the number ends before the letter.
    // "-1.5e+x" gives 4, the length of "-1.5".
    if (form == NumberForm::Real && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t exponent = i + 1;
        if (exponent < text.size() && isSign(text[exponent]))
            ++exponent;
        const std::size_t exponentEnd = skipDigits(text, exponent);
        if (exponentEnd > exponent)
            i = exponentEnd;
    }
    return i;
}

// False covers both malformed and out-of-range text; surrounding white space counts as malformed.
bool decimalValue(std::string_view number, int32_t& value)
{
    return readInteger(number, value) == Reading::Held;
}

bool decimalValue(std::string_view number, int64_t& value)
{
    return readInteger(number, value) == Reading::Held;
}

// A minus sign passes the grammar check but not the unsigned conversion, so "-1" and even "-0" are
// refused.
bool decimalValue(std::string_view number, uint32_t& value)
{
    return readInteger(number, value) == Reading::Held;
}

bool decimalValue(std::string_view number, uint64_t& value)
{
    return readInteger(number, value) == Reading::Held;
}

// Too large a number is refused here, with no choice of infinity; one too small succeeds as zero.
bool decimalValue(std::string_view number, float& value)
{
    return readReal(number, value) == Reading::Held;
}

bool decimalValue(std::string_view number, double& value)
{
    return readReal(number, value) == Reading::Held;
}

bool parseNumberWord(const std::string& text, int32_t& value)
{
    return decimalValue(withoutSpaceAround(text), value);
}

bool parseNumberWord(const std::string& text, int64_t& value)
{
    return decimalValue(withoutSpaceAround(text), value);
}

bool parseNumberWord(const std::string& text, uint32_t& value)
{
    return decimalValue(withoutSpaceAround(text), value);
}

bool parseNumberWord(const std::string& text, uint64_t& value)
{
    return decimalValue(withoutSpaceAround(text), value);
}

// "1e50" exceeds a float: with BeyondRange::Infinity it succeeds as infinity, otherwise it fails
// and value is unchanged.
bool parseNumberWord(const std::string& text, float& value, BeyondRange beyond)
{
    return parseReal(text, value, beyond);
}

bool parseNumberWord(const std::string& text, double& value, BeyondRange beyond)
{
    return parseReal(text, value, beyond);
}

} // namespace quarno
