#ifndef QUARNO_NUMBERWORDS_H
#define QUARNO_NUMBERWORDS_H

// Decimal numbers in option values and small text files: the one grammar of
// a decimal number, and its value in each type that options are read into.
// Nothing here depends on the locale: a number is read the same in a host
// program that set one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarno {

enum class NumberForm {
    Integer, // an optional sign and digits: "12", "+5", "-3"
    Real,    // adds an optional point, with a digit on one side at least, and
             // an exponent of a letter e or E, optional sign and digits:
             // "1e3", ".5", "5.", "-2.5E-3"
};

// Length of the longest number of the form at the very start of text (no
// white space is skipped), or 0 when text does not start with one. An
// exponent letter without digits after it is no part of the number ("1e+"
// starts with the number "1"); hexadecimal, "inf" and "nan" are no numbers.
std::size_t leadingNumberLength(std::string_view text, NumberForm form);

// The value of number, which must be one whole number of the type's form
// (Integer for the integer types, Real for float and double), rounded once
// to the nearest value of the type. false, with value left as it was, when
// number is no such number or lies beyond the type's range; an unsigned type
// holds no number with "-". A real too small for its type reads as the
// nearest value the type holds: a subnormal, or a zero with the number's sign.
bool decimalValue(std::string_view number, int32_t& value);
bool decimalValue(std::string_view number, int64_t& value);
bool decimalValue(std::string_view number, uint32_t& value);
bool decimalValue(std::string_view number, uint64_t& value);
bool decimalValue(std::string_view number, float& value);
bool decimalValue(std::string_view number, double& value);

// What a real beyond its type's range reads as.
enum class BeyondRange {
    Refused,  // no value: the word is refused
    Infinity, // the infinity of the number's sign
};

// Strict reading of an option's number: the whole text, white space around
// it aside, must be one number of the type's form whose value decimalValue
// gives. Leading numbers followed by other text ("12abc"), hexadecimal,
// "inf", "nan", an empty text and values beyond the type's range are refused
// (unless beyond says otherwise for a real): false, and value is left as it
// was.
bool parseNumberWord(const std::string& text, int32_t& value);
bool parseNumberWord(const std::string& text, int64_t& value);
bool parseNumberWord(const std::string& text, uint32_t& value);
bool parseNumberWord(const std::string& text, uint64_t& value);
bool parseNumberWord(const std::string& text, float& value,
                     BeyondRange beyond = BeyondRange::Refused);
bool parseNumberWord(const std::string& text, double& value,
                     BeyondRange beyond = BeyondRange::Refused);

} // namespace quarno

#endif
