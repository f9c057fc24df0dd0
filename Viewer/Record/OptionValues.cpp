/*
 * Turns option text into numbers and back, with one scanner behind both ways of reading.
 * scanNumber finds the leading number and converts it. readLeading applies it once to a whole
 * text, while NumberSequence applies it repeatedly and keeps its position and a stopped flag
 * between calls. Both convert into a local value first, so a number out of range does not touch
 * the caller's field.
 */
#include "Record/OptionValues.h"

#include <string_view>
#include <type_traits>

#include "NumberWords.h"
#include "StringUtils.h"

namespace quarno {

namespace {

enum class Scan { NoNumber, Number, OutOfRange };

// The white space that formatted extraction skips in the classic locale.
bool isBlank(char c)
{
    // Listed by hand because isspace depends on the process locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skipBlanks(const char* at, const char* end)
{
    while (at < end && isBlank(*at))
        ++at;
    return at;
}

// The leading number of [begin, end) in the form of T, an int ending at a
// decimal point; stop is set after it.
template <typename T>
Scan scanNumber(const char* begin, const char* end, T& value, const char*& stop)
{
    const std::string_view text(begin, static_cast<std::size_t>(end - begin));
    const NumberForm form = std::is_integral<T>::value ? NumberForm::Integer : NumberForm::Real;
    const std::size_t length = leadingNumberLength(text, form);
    stop = begin + length;
    if (length == 0)
        return Scan::NoNumber;
    // The text already has the form of a number here, so a failed conversion is taken to mean that
    // it does not fit T.
    return decimalValue(text.substr(0, length), value) ? Scan::Number : Scan::OutOfRange;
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
        // A text such as "abc" counts as Stored with 0, so callers cannot tell it from "0" by the
        // result.
        field = 0;
        return NumberRead::Stored;
    case Scan::OutOfRange:
        return NumberRead::OutOfRange;
    case Scan::Number:
        break;
    }
    // Text after the number is ignored: "12abc" stores 12.
    field = value;
    return NumberRead::Stored;
}

} // namespace

bool passesTextCheck(const std::string& value) { return value.empty() || value[0] != '-'; }

// A lone "-" and an empty text pass, since compare looks at no more characters than there are.
bool passesNumberCheck(const std::string& value) { return value.compare(0, 2, "--") != 0; }

// Without a "-" rfind gives npos, which passes. "-1e5" is refused, as its only minus comes first.
bool passesExponentMinusCheck(const std::string& value) { return value.rfind('-') != 0; }

std::string numberText(double value) { return formatGeneral(value); }

void reportCameraOnFocalPoint(const double* position, std::ostream& errors)
{
    errors << "Invalid camera position " << numberText(position[0]) << " "
           << numberText(position[1]) << " " << numberText(position[2])
           << ": the camera cannot stand on its focal point" << std::endl;
}

std::string joinWords(const std::vector<std::string>& words)
{
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Empty words keep their blanks: "a", "" and "b" join with two blanks between a and b.
        if (i > 0)
            joined += ' ';
        joined += words[i];
    }
    return joined;
}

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
    // The number read is thrown away and only the range counts, so blank text and text without a
    // number fit too.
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
    // Reached only by a value that is none of the enumerators.
    return false;
}

template <typename T>
NumberSequence::Step NumberSequence::nextNumber(T& field)
{
    if (stopped_)
        return Step::Stopped;
    const char* end = text_.data() + text_.size();
    const char* at = skipBlanks(text_.data() + position_, end);
    // Saved before the end test, so that repeated calls on used-up text keep answering UsedUp.
    position_ = static_cast<std::size_t>(at - text_.data());
    if (at == end)
        return Step::UsedUp;
    T value = 0;
    const char* stop = at;
    switch (scanNumber(at, end, value, stop)) {
    case Scan::NoNumber:
        field = 0;
        // From "5 x 7" the reads store 5, then 0, and the third returns Stopped without reaching
        // the 7.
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

// The template body is visible only here, so these overloads provide its int, float and double
// forms to other code.
NumberSequence::Step NumberSequence::next(int& field) { return nextNumber(field); }
NumberSequence::Step NumberSequence::next(float& field) { return nextNumber(field); }
NumberSequence::Step NumberSequence::next(double& field) { return nextNumber(field); }

} // namespace quarno
