#ifndef QUARNO_OPTIONGROUPSUPPORT_H
#define QUARNO_OPTIONGROUPSUPPORT_H

// Internal to the viewer's option groups: the ways of storing a number
// value and of reading a parameter-file key that several groups share.
// Numbers are read by the viewer's rule (Record/OptionValues.h).

#include <string>

#include "Options/OptionTable.h"
#include "Record/OptionValues.h"

namespace quarno {

// ---- Command-line values ----

// Reads value into field by the viewer's number rule. The option's check has refused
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
// by the viewer's number rule (an empty value leaves field as it was); a number beyond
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
