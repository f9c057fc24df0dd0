#ifndef QUARNO_KALEIRO_STRING_UTILS_H
#define QUARNO_KALEIRO_STRING_UTILS_H

// The one place that fixes how a value becomes text and text a value, so that
// what the parameter set echoes and stores, a key built from a number and a
// value read back from a file agree; and the reader of the renderer's
// key = value parameter file.
//
// Conversions exist for bool, signed and unsigned char, short, unsigned
// short, int, unsigned int, long, unsigned long, long long, unsigned long
// long, float, double, long double and std::string. Every failure is reported
// (velmar_failure__) and thrown as VelmarError.

#include <map>
#include <string>
#include <vector>

#include "support/datatypes.h"

namespace quarno {

// The value as text: bool as "T"/"F", the character types as the character
// itself, integers in decimal, float/double/long double in %g form with 8, 16
// and 25 significant digits; the result is trimmed of blanks and tabs.
template <typename T> std::string dataToString(const T& x);

// The whole text as a value: leading white space skipped, the value read as
// a formatted input stream reads it, nothing but white space after it. A
// string is trimmed and never fails; bool takes exactly one of sixteen words.
// Failure: "conversion error in stringToData<TYPE>(\"TEXT\")".
template <typename T> void stringToData(const std::string& x, T& value);
template <typename T> T stringToData(const std::string& x)
{
    T result;
    stringToData(x, result);
    return result;
}

// The type name that conversion failures print ("int", "std::string", ...);
// bool has none (its conversion names itself).
template <typename T> const char* type2typename();

template <> std::string dataToString(const bool& x);
template <> std::string dataToString(const std::string& x);
template <> void stringToData(const std::string& x, bool& value);
template <> void stringToData(const std::string& x, std::string& value);
template <> const char* type2typename<signed char>();
template <> const char* type2typename<unsigned char>();
template <> const char* type2typename<short>();
template <> const char* type2typename<unsigned short>();
template <> const char* type2typename<int>();
template <> const char* type2typename<unsigned int>();
template <> const char* type2typename<long>();
template <> const char* type2typename<unsigned long>();
template <> const char* type2typename<long long>();
template <> const char* type2typename<unsigned long long>();
template <> const char* type2typename<float>();
template <> const char* type2typename<double>();
template <> const char* type2typename<long double>();
template <> const char* type2typename<std::string>();

// x in decimal, zero-padded to exactly width characters (a negative number as
// "-" and width - 1 digits); "number too large" when it does not fit.
std::string intToString(int64 x, tsize width);

// The white-space separated words of text, converted (string, float, double,
// int, long); the list is emptied first.
template <typename T> void split(const std::string& text, std::vector<T>& list);

// The fields of text between occurrences of delim, untrimmed; a delimiter at
// the very end adds no empty field, an empty text gives none.
void tokenize(const std::string& text, char delim, std::vector<std::string>& list);

// Reads a key = value parameter file into params (emptied first). "#" starts a
// comment, a carriage return ends the line, keys and values are trimmed, the
// last definition of a key wins; malformed lines draw warnings on the
// standard error stream and are skipped. An unopenable file fails with
// "Could not open parameter file '<name>'.".
void parse_file(const std::string& filename, std::map<std::string, std::string>& params);

// Utilities kept for programs that run the ray-tracer on their own.
void parse_words_from_file(const std::string& filename, std::vector<std::string>& words);
std::string tolower(const std::string& s);
bool equal_nocase(const std::string& a, const std::string& b);
void parse_cmdline_classic(int argc, const char** argv, const std::vector<std::string>& leading_args,
                           std::map<std::string, std::string>& dict);
void parse_cmdline_classic(int argc, const char** argv, std::map<std::string, std::string>& dict);
void parse_cmdline_equalsign(int argc, const char** argv,
                             const std::vector<std::string>& leading_args,
                             std::map<std::string, std::string>& dict);
void parse_cmdline_equalsign(int argc, const char** argv, std::map<std::string, std::string>& dict);

} // namespace quarno

#endif
