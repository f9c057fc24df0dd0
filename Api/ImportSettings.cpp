// QI_Init, QI_SetAtt and QI_Clean: an ImporterEnv filled attribute by
// attribute, and the tables its imports wrote removed again.

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ApiText.h"
#include "FileRegistry.h"
#include "ImportAttributeTable.h"
#include "NumberWords.h"
#include "RunGuard.h"
#include "quarno.h"

namespace quarno {
namespace {

// Import codes index flags directly, from 0 to 999, with no base to subtract as the filter codes
// have.
const int kImportFlags = 1000;

// Only for kinds whose line names a field. The volume and switch lines carry offset 0, which would
// point at the start of the record.
char* fieldOf(ImporterEnv* env, const ImportAttribute& attribute)
{
    return reinterpret_cast<char*>(env) + attribute.field;
}

// The comparison is exact, so "csv" is accepted and "CSV" is not. The list has no count; the loop
// ends at its null pointer.
bool isFormatWord(const std::string& value)
{
    for (const char* const* word = kImportFormatWords; *word; ++word)
        if (value == *word)
            return true;
    return false;
}

// Exactly six numbers: three mesh counts of at least 1, three cell sizes
// above 0. Nothing is stored unless all six are good.
bool storeVolume(ImporterEnv* env, const std::string& value)
{
    std::istringstream words(value);
    std::vector<std::string> parts;
    for (std::string word; words >> word;)
        parts.push_back(word);
    if (parts.size() != 6)
        return false;
    // Values are parsed into locals and copied only once all are good. For "64 64 32 1 1 0.5",
    // comp becomes 64, 64, 32 and size becomes 1, 1, 0.5: part axis pairs with part 3 + axis.
    int32_t comp[3];
    float size[3];
    for (int axis = 0; axis < 3; ++axis) {
        if (!parseNumberWord(parts[axis], comp[axis]) || comp[axis] < 1)
            return false;
        // Written as !(size > 0) so that a NaN is refused as well; size <= 0 would be false for it
        // and let it through.
        if (!parseNumberWord(parts[3 + axis], size[axis]) || !(size[axis] > 0))
            return false;
    }
    for (int axis = 0; axis < 3; ++axis) {
        env->comp[axis] = comp[axis];
        env->size[axis] = size[axis];
    }
    return true;
}

// Stores the value of a valid code; false after one message line. The
// credentials never appear in a message, and no value longer than its field
// is cut.
bool storeImportValue(ImporterEnv* env, const ImportAttribute& attribute, const std::string& value)
{
    const std::string refused = std::string("Invalid value ") + attribute.name + " ";
    switch (attribute.kind) {
    case ImportValue::FormatWord:
        if (!isFormatWord(value)) {
            reportLine(refused + value);
            return false;
        }
        return storeField(fieldOf(env, attribute), attribute.width, value);
    case ImportValue::Volume:
        if (!storeVolume(env, value)) {
            reportLine(refused + value);
            return false;
        }
        return true;
    case ImportValue::Float: {
        float number = 0;
        if (!parseNumberWord(value, number)) {
            reportLine(refused + value);
            return false;
        }
        // The field is known only as a byte offset, so the number is copied as bytes, and the
        // runner reads it back the same way. The local's type must match the field's, here float
        // and in the count case uint64_t.
        std::memcpy(fieldOf(env, attribute), &number, sizeof number);
        return true;
    }
    case ImportValue::Count: {
        uint64_t number = 0;
        if (!parseNumberWord(value, number)) {
            reportLine(refused + value);
            return false;
        }
        std::memcpy(fieldOf(env, attribute), &number, sizeof number);
        return true;
    }
    case ImportValue::Switch:
        return true;
    case ImportValue::Text:
    case ImportValue::DatasetWords:
    case ImportValue::InputPath:
        // QI_SET_USERPWD is a Text attribute and comes through here, so the message gives the
        // length of the value and not the value itself, unlike the cases above.
        if (!storeField(fieldOf(env, attribute), attribute.width, value)) {
            reportLine(std::string("QI_SetAtt: the value of ") + attribute.name + " holds " +
                       std::to_string(value.size()) + " characters, more than the " +
                       std::to_string(attribute.width - 1) +
                       " its field takes; the value is refused");
            return false;
        }
        return true;
    }
    return true;
}

} // namespace
} // namespace quarno

using namespace quarno;

// Clears the flags and nothing else. Fields may hold anything until they are set, because the
// import refuses to run without its format and input flags and reads the other fields only when
// flagged. Files registered for the record are left alone, unlike in QF_Init.
extern "C" int QI_Init(ImporterEnv* env)
{
    if (!argumentsGiven("QI_Init", {{"record", env}}))
        return 1;
    std::memset(env->flags, 0, sizeof env->flags);
    return 0;
}

extern "C" int QI_SetAtt(ImporterEnv* env, int code, const char* value)
{
    if (!argumentsGiven("QI_SetAtt", {{"record", env}}))
        return 1;
    // This test must come before any use of code as an index into flags.
    if (code < 0 || code >= kImportFlags) {
        reportLine("Invalid QI_SetAtt parameter code: " + std::to_string(code));
        reportLine("SetAtt ignored" + std::to_string(code));
        return 1;
    }
    try {
        const ImportAttribute* attribute = findImportAttribute(code);
        // Set even for a code without a table line, which is then only a flag. A refusal clears it
        // again, so a bad value also turns off a good one set earlier, although a number that
        // failed to parse leaves the old field contents in place.
        env->flags[code] = 1;
        if (attribute && !storeImportValue(env, *attribute, value ? value : "")) {
            env->flags[code] = 0;
            return 1;
        }
        return 0;
    } catch (...) {
        reportLine("QI_SetAtt: out of memory storing code " + std::to_string(code));
        env->flags[code] = 0;
        return 1;
    }
}

// Leaves the record ready for new settings, since its flags are all 0 again. Tables that its
// imports created are removed, so a host must be done with them before this call.
extern "C" int QI_Clean(ImporterEnv* env)
{
    if (!argumentsGiven("QI_Clean", {{"record", env}}))
        return 1;
    std::memset(env->flags, 0, sizeof env->flags);
    // Credentials leave the record with its use: nothing after Clean can
    // pass them on.
    explicit_bzero(env->userpwd, sizeof env->userpwd);
    // An exception must not reach a C host, so it ends here as a message, and the call still
    // returns 0.
    try {
        importFiles().removeFilesOf(env);
    } catch (...) {
        reportLine("QI_Clean: out of memory removing the imported tables");
    }
    return 0;
}
