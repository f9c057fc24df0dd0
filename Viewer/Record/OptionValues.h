#ifndef QUARNO_OPTIONVALUES_H
#define QUARNO_OPTIONVALUES_H

// How the viewer's option values are checked, read as numbers and written
// back as text for the history record: the option code, the side files it
// names (palettes, cycle files) and the run's history record share them.

#include <cstddef>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quarno {

// Option name without dashes to the text the run's history record carries.
using HistoryMap = std::map<std::string, std::string>;

// The text-value check: refuses a value whose first character is "-", so an
// option word is never taken for a value. An empty value passes.
bool passesTextCheck(const std::string& value);
// The number-value check: refuses only a value beginning with "--", so that
// negative numbers can be given.
bool passesNumberCheck(const std::string& value);
// Refuses a value whose last "-" is its first character ("-2"), while a
// minus inside an exponent passes ("1e-3", "-1e-3").
bool passesExponentMinusCheck(const std::string& value);

// The number an option reads from each of its values. A value whose leading
// number lies beyond the range of that type is refused as if it failed the
// check, rather than stored as the type's largest value.
enum class ValueNumber {
    None, // the value is kept as text
    Int,
    Float,
    Double,
};

// The viewer's rule for a number, written out rather than left to a stream
// or a C library, on the decimal grammar that the strict readers share
// (NumberWords.h): its leading decimal number counts (white space before it
// skipped, an optional sign, digits with an optional decimal point and
// exponent, an int ending at the decimal point); a text that does not begin
// with one gives 0, so "nan", "inf" and "0x10" give 0; a text that is empty
// or only white space reads nothing and leaves the field as it was; a number
// beyond the type's range is refused and leaves the field as it was. A
// number too small for the type reads as the nearest value it holds,
// possibly zero.

enum class NumberRead {
    Nothing,    // empty or blank text: the field is unchanged
    Stored,     // the leading number, or 0 for a text without one
    OutOfRange, // the field is unchanged
};

NumberRead readLeadingNumber(const std::string& text, int& field);
NumberRead readLeadingNumber(const std::string& text, float& field);
NumberRead readLeadingNumber(const std::string& text, double& field);

// Whether the leading number of text, if any, fits the type.
bool fitsNumber(ValueNumber number, const std::string& text);

// Numbers read one after another from one text, as from a stream of
// blank-separated numbers: each read takes the leading number of what is
// left. A read that finds no number stores 0, and one that finds a number
// beyond the range stores nothing; either way every later read stores
// nothing. Numbers need no blank between them ("1-2" reads 1 and -2).
class NumberSequence {
public:
    enum class Step {
        UsedUp,  // only white space was left: nothing stored
        Stored,  // a number, or 0 for a text that is not one
        Stopped, // an earlier read failed, or this number is out of range
    };

    explicit NumberSequence(std::string text) : text_(std::move(text)) {}

    Step next(int& field);
    Step next(float& field);
    Step next(double& field);

private:
    template <typename T>
    Step nextNumber(T& field);

    std::string text_;
    std::size_t position_ = 0;
    bool stopped_ = false;
};

// Reads a number as formatted stream extraction does: leading white space
// skipped, the longest prefix that forms a number of the type (an int ends
// at a decimal point), 0 for a text that does not begin with a number. An
// empty or blank text reads nothing and leaves field as it was.
template <typename T>
void extractNumber(const std::string& text, T& field)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> field;
}

// A number as the history records it: six significant digits, fixed unless
// the decimal exponent is below -4 or at least 6, no trailing zeros.
std::string numberText(double value);

// The one line that refuses a camera standing on its focal point, from
// which no direction of view leads.
void reportCameraOnFocalPoint(const double* position, std::ostream& errors);

// The values joined by single blanks.
std::string joinWords(const std::vector<std::string>& words);

} // namespace quarno

#endif
