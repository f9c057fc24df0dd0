#ifndef QUARNO_OPTIONVALUES_H
#define QUARNO_OPTIONVALUES_H

// Internal to the viewer's option code: how option values are checked, read
// as numbers and written back as text for the history record.

#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace quarno {

// The text-value check: refuses a value whose first character is "-", so an
// option word is never taken for a value. An empty value passes.
bool passesTextCheck(const std::string& value);
// The number-value check: refuses only a value beginning with "--", so that
// negative numbers can be given.
bool passesNumberCheck(const std::string& value);
// Refuses a value whose last "-" is its first character ("-2"), while a
// minus inside an exponent passes ("1e-3", "-1e-3").
bool passesExponentMinusCheck(const std::string& value);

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

// The values joined by single blanks.
std::string joinWords(const std::vector<std::string>& words);

} // namespace quarno

#endif
