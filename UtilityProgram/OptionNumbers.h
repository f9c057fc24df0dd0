#ifndef QUARNO_OPTIONNUMBERS_H
#define QUARNO_OPTIONNUMBERS_H

// Internal to the utility program: strict reading of one number word of an
// option value. The whole word must be one decimal number that the type
// holds: integers are an optional sign and digits, reals add a point and an
// exponent ("1e3", ".5", "-2.5E-3"). Trailing text ("12abc"), hexadecimal,
// "inf", "nan", the empty word and values out of the type's range are
// refused (false, value unchanged). A real too small for float reads as the
// nearest float.

#include <cstdint>
#include <string>

namespace quarno {

bool readNumberWord(const std::string& word, int32_t& value);
bool readNumberWord(const std::string& word, float& value);
bool readNumberWord(const std::string& word, double& value);

} // namespace quarno

#endif
