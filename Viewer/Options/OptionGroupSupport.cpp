// The parameter-file key readers that several option groups share.

#include "Options/OptionGroupSupport.h"

#include <ostream>

#include "Options/Parfile.h"

namespace quarno {

namespace {

// T is deduced from fallback and field alike, so both must have the same type; the numberKey
// overloads see to that.
template <typename T>
KeyRead readNumberKey(ParameterFileTarget& target, const char* key, T fallback, T& field)
{
    // Presence is tested first because the empty default in the find below would make an absent
    // key look like an empty value, which keeps field instead of taking fallback.
    if (!target.file.param_present(key)) {
        field = fallback;
        return KeyRead::Absent;
    }
    const std::string value = target.file.find<std::string>(key, "");
    // Only a number out of range is refused. An empty value counts as Taken, so a caller that
    // records on Taken writes down what field already held.
    if (readLeadingNumber(value, field) == NumberRead::OutOfRange) {
        field = fallback;
        target.errors << "Error on " << key << " argument: " << value << " Ignored." << std::endl;
        return KeyRead::Refused;
    }
    return KeyRead::Taken;
}

} // namespace

std::string textKey(const ParameterFileTarget& target, const char* key, const char* fallback)
{
    return target.file.find<std::string>(key, fallback);
}

// A non-const reference binds only to its exact type, so field picks the overload and fallback
// converts to it.
KeyRead numberKey(ParameterFileTarget& target, const char* key, int fallback, int& field)
{
    return readNumberKey(target, key, fallback, field);
}

KeyRead numberKey(ParameterFileTarget& target, const char* key, float fallback, float& field)
{
    return readNumberKey(target, key, fallback, field);
}

KeyRead numberKey(ParameterFileTarget& target, const char* key, double fallback, double& field)
{
    return readNumberKey(target, key, fallback, field);
}

KeyRead numberListKey(const ParameterFileTarget& target, const char* key, double* components,
                      int count)
{
    if (!target.file.param_present(key))
        return KeyRead::Absent;
    NumberSequence numbers(target.file.find<std::string>(key, ""));
    // components needs room for count doubles. With count 3, "1 2" sets the first two and leaves
    // the third, and the result is still Taken.
    for (int i = 0; i < count; ++i)
        numbers.next(components[i]);
    return KeyRead::Taken;
}

} // namespace quarno
