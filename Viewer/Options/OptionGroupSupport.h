#ifndef QUARNO_OPTIONGROUPSUPPORT_H
#define QUARNO_OPTIONGROUPSUPPORT_H

// Internal to the viewer's option groups and the parse completion: numbers
// read by the viewer's own rule, and the ways of reading a parameter-file
// key that several groups share.
//
// The rule for a number is written out here rather than left to a stream or
// a C library: its leading decimal number counts (white space before it
// skipped, an optional sign, digits with an optional decimal point and
// exponent, an int ending at the decimal point); a text that does not begin
// with one gives 0, so "nan", "inf" and "0x10" give 0; a text that is empty
// or only white space reads nothing and leaves the field as it was; a number
// beyond the type's range is refused and leaves the field as it was. A
// number too small for the type rounds to zero.

#include <string>
#include <utility>

#include "Options/OptionTable.h"

namespace quarno {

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

// ---- Command-line values ----

// Reads value into field by the rule above. The option's check has refused
// a value out of range before this is called.
template <typename T>
void storeNumber(const std::string& value, T& field)
{
    readLeadingNumber(value, field);
}

// ---- Parameter-file keys ----

enum class KeyRead {
    Absent,  // the key is not in the file
    Taken,   // the key is there and its value was used
    Refused, // a number beyond its type's range: reported, nothing changed
};

// A text key: the value without trailing blanks and tabs, or fallback when
// the key is absent.
std::string textKey(const ParameterFileTarget& target, const char* key, const char* fallback);

// A number key. Absent: field becomes fallback. Present: its value is read
// by the rule above (an empty value leaves field as it was); a number beyond
// the range writes "Error on <key> argument: <value> Ignored." and the key
// is ignored: field becomes fallback, as for an absent key.
KeyRead numberKey(ParameterFileTarget& target, const char* key, int fallback, int& field);
KeyRead numberKey(ParameterFileTarget& target, const char* key, float fallback, float& field);
KeyRead numberKey(ParameterFileTarget& target, const char* key, double fallback, double& field);

// A key whose value holds several numbers: when present, its value is read
// into the components in order, as NumberSequence reads; components with no
// number left keep their values.
KeyRead numberListKey(const ParameterFileTarget& target, const char* key, double* components,
                      int count);

} // namespace quarno

#endif
