#ifndef QUARNO_VOLUMEWORDS_H
#define QUARNO_VOLUMEWORDS_H

// Words of option values and small text files of the volume filters, and
// the numbers they hold. A word counts as a number only when the whole word
// is one, so "12abc" is refused instead of read as 12.

#include <cstdint>
#include <string>
#include <vector>

class QSTable;

// The words of text, split at white space.
std::vector<std::string> blankSeparatedWords(const std::string& text);

// An optional sign and decimal digits, in the signed 32-bit range.
bool parseIntegerWord(const std::string& word, int32_t& value);

// A decimal number: optional sign, digits with an optional point (at least
// one digit), optional exponent; rounded once to float32. Words such as
// "inf", "nan" or hexadecimal numbers are refused.
bool parseDecimalWord(const std::string& word, float& value);

// The columns of table named by the words of field, in their order and each
// once (unknown names are passed over); every column of the table when
// field is null.
std::vector<uint32_t> namedColumnsOnce(const std::string* field, QSTable& table);

#endif
