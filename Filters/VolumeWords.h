#ifndef QUARNO_VOLUMEWORDS_H
#define QUARNO_VOLUMEWORDS_H

// The words (as splitWords gives them) of option values and small text
// files of the volume filters: the numbers and columns they name. A word
// counts as a number only when the whole word is one, so "12abc" is refused
// instead of read as 12.

#include <cstdint>
#include <string>
#include <vector>

namespace quarno {

class QSTable;
class QSTableOp;

// An optional sign and decimal digits, in the signed 32-bit range.
bool parseIntegerWord(const std::string& word, int32_t& value);

// A decimal number: optional sign, digits with an optional point (at least
// one digit), optional exponent; rounded once to float32. Words such as
// "inf", "nan" or hexadecimal numbers are refused.
bool parseDecimalWord(const std::string& word, float& value);

// The columns of table named by the words of op's field option, in their
// order and each once (unknown names are passed over); every column of the
// table when the option is missing. false after one line (prefix first) when
// no column is chosen.
bool readFieldColumns(const QSTableOp& op, const std::string& prefix, QSTable& table,
                      std::vector<uint32_t>& columns);

} // namespace quarno

#endif
