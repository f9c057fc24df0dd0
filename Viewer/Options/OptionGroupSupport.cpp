// The viewer's number rule and the shared parameter-file key readers.

#include "Options/OptionGroupSupport.h"

#include <charconv>
#include <climits>
#include <ostream>
#include <system_error>

#include "Options/Parfile.h"

namespace quarno {

namespace {

enum class Scan { NoNumber, Number, OutOfRange };

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The white space that formatted extraction skips in the classic locale.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skipBlanks(const char* at, const char* end)
{
    while (at < end && isBlank(*at))
        ++at;
    return at;
}

// An optional sign and decimal digits; the digits end at anything else, a
// decimal point included.
Scan scanNumber(const char* begin, const char* end, int& value, const char*& stop)
{
    const char* at = begin;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) {
        negative = *at == '-';
        ++at;
    }
    const char* digits = at;
    long long magnitude = 0;
    const long long limit = static_cast<long long>(INT_MAX) + 1;
    bool tooLarge = false;
    for (; at < end && isDigit(*at); ++at) {
        magnitude = magnitude * 10 + (*at - '0');
        if (magnitude > limit) {
            tooLarge = true;
            magnitude = limit + 1; // stays above the limit however many digits follow
        }
    }
    if (at == digits) {
        stop = begin;
        return Scan::NoNumber;
    }
    stop = at;
    const long long signedValue = negative ? -magnitude : magnitude;
    if (tooLarge || signedValue > INT_MAX || signedValue < INT_MIN)
        return Scan::OutOfRange;
    value = static_cast<int>(signedValue);
    return Scan::Number;
}

// The decimal exponent of the first significant digit of a mantissa with an
// exponent, to tell a number too large for the type from one too small.
// The mantissa holds at least one digit that is not 0.
long long decimalMagnitude(const char* mantissa, const char* mantissaEnd, const char* exponent,
                           const char* exponentEnd)
{
    long long integerDigits = 0;   // digits before the decimal point
    long long leadingZeros = 0;    // digits before the first significant one
    bool significant = false;
    bool fraction = false;
    for (const char* at = mantissa; at < mantissaEnd; ++at) {
        if (*at == '.') {
            fraction = true;
            continue;
        }
        if (!fraction)
            ++integerDigits;
        if (*at != '0')
            significant = true;
        else if (!significant)
            ++leadingZeros;
    }
    long long scale = 0;
    bool negativeExponent = false;
    const char* at = exponent;
    if (at < exponentEnd && (*at == '+' || *at == '-')) {
        negativeExponent = *at == '-';
        ++at;
    }
    for (; at < exponentEnd; ++at)
        if (scale < 1000000000) // far beyond any type's range already
            scale = scale * 10 + (*at - '0');
    return integerDigits - 1 - leadingZeros + (negativeExponent ? -scale : scale);
}

// An optional sign, digits with an optional decimal point (at least one
// digit), then an exponent only when at least one digit follows its "e".
template <typename T>
Scan scanNumber(const char* begin, const char* end, T& value, const char*& stop)
{
    const char* at = begin;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) {
        negative = *at == '-';
        ++at;
    }
    const char* mantissa = at;
    int digitCount = 0;
    for (; at < end && isDigit(*at); ++at)
        ++digitCount;
    if (at < end && *at == '.')
        for (++at; at < end && isDigit(*at); ++at)
            ++digitCount;
    if (digitCount == 0) {
        stop = begin;
        return Scan::NoNumber;
    }
    const char* mantissaEnd = at;
    const char* exponent = at;
    const char* exponentEnd = at;
    if (at < end && (*at == 'e' || *at == 'E')) {
        const char* digits = at + 1;
        if (digits < end && (*digits == '+' || *digits == '-'))
            ++digits;
        if (digits < end && isDigit(*digits)) {
            exponent = at + 1;
            while (digits < end && isDigit(*digits))
                ++digits;
            exponentEnd = digits;
            at = digits;
        }
    }
    stop = at;
    T magnitude = 0;
    const auto result = std::from_chars(mantissa, at, magnitude, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        if (decimalMagnitude(mantissa, mantissaEnd, exponent, exponentEnd) >= 0)
            return Scan::OutOfRange;
        magnitude = 0; // too small for the type: rounds to zero
    } else if (result.ec != std::errc() || result.ptr != at) {
        return Scan::OutOfRange; // cannot happen for the text scanned above
    }
    value = negative ? -magnitude : magnitude;
    return Scan::Number;
}

template <typename T>
NumberRead readLeading(const std::string& text, T& field)
{
    const char* end = text.data() + text.size();
    const char* at = skipBlanks(text.data(), end);
    if (at == end)
        return NumberRead::Nothing;
    T value = 0;
    const char* stop = at;
    switch (scanNumber(at, end, value, stop)) {
    case Scan::NoNumber:
        field = 0;
        return NumberRead::Stored;
    case Scan::OutOfRange:
        return NumberRead::OutOfRange;
    case Scan::Number:
        break;
    }
    field = value;
    return NumberRead::Stored;
}

template <typename T>
KeyRead readNumberKey(ParameterFileTarget& target, const char* key, T fallback, T& field)
{
    if (!target.file.param_present(key)) {
        field = fallback;
        return KeyRead::Absent;
    }
    const std::string value = target.file.find<std::string>(key, "");
    if (readLeadingNumber(value, field) == NumberRead::OutOfRange) {
        field = fallback;
        target.errors << "Error on " << key << " argument: " << value << " Ignored." << std::endl;
        return KeyRead::Refused;
    }
    return KeyRead::Taken;
}

} // namespace

NumberRead readLeadingNumber(const std::string& text, int& field)
{
    return readLeading(text, field);
}

NumberRead readLeadingNumber(const std::string& text, float& field)
{
    return readLeading(text, field);
}

NumberRead readLeadingNumber(const std::string& text, double& field)
{
    return readLeading(text, field);
}

bool fitsNumber(ValueNumber number, const std::string& text)
{
    switch (number) {
    case ValueNumber::None:
        return true;
    case ValueNumber::Int: {
        int value = 0;
        return readLeadingNumber(text, value) != NumberRead::OutOfRange;
    }
    case ValueNumber::Float: {
        float value = 0;
        return readLeadingNumber(text, value) != NumberRead::OutOfRange;
    }
    case ValueNumber::Double: {
        double value = 0;
        return readLeadingNumber(text, value) != NumberRead::OutOfRange;
    }
    }
    return false;
}

template <typename T>
NumberSequence::Step NumberSequence::nextNumber(T& field)
{
    if (stopped_)
        return Step::Stopped;
    const char* end = text_.data() + text_.size();
    const char* at = skipBlanks(text_.data() + position_, end);
    position_ = static_cast<std::size_t>(at - text_.data());
    if (at == end)
        return Step::UsedUp;
    T value = 0;
    const char* stop = at;
    switch (scanNumber(at, end, value, stop)) {
    case Scan::NoNumber:
        field = 0;
        stopped_ = true;
        return Step::Stored;
    case Scan::OutOfRange:
        stopped_ = true;
        return Step::Stopped;
    case Scan::Number:
        break;
    }
    field = value;
    position_ = static_cast<std::size_t>(stop - text_.data());
    return Step::Stored;
}

NumberSequence::Step NumberSequence::next(int& field) { return nextNumber(field); }
NumberSequence::Step NumberSequence::next(float& field) { return nextNumber(field); }
NumberSequence::Step NumberSequence::next(double& field) { return nextNumber(field); }

std::string textKey(const ParameterFileTarget& target, const char* key, const char* fallback)
{
    return target.file.find<std::string>(key, fallback);
}

KeyRead numberKey(ParameterFileTarget& target, const char* key, int fallback, int& field)
{
    return readNumberKey(target, key, fallback, field);
}

KeyRead numberKey(ParameterFileTarget& target, const char* key, float fallback, float& field)
{
    return readNumberKey(target, key, fallback, field);
}

KeyRead numberKey(ParameterFileTarget& target, const char* key, double fallback, double& field)
{
    return readNumberKey(target, key, fallback, field);
}

KeyRead numberListKey(const ParameterFileTarget& target, const char* key, double* components,
                      int count)
{
    if (!target.file.param_present(key))
        return KeyRead::Absent;
    NumberSequence numbers(target.file.find<std::string>(key, ""));
    for (int i = 0; i < count; ++i)
        numbers.next(components[i]);
    return KeyRead::Taken;
}

} // namespace quarno
