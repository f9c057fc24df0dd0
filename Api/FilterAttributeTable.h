#ifndef QUARNO_API_FILTERATTRIBUTETABLE_H
#define QUARNO_API_FILTERATTRIBUTETABLE_H

// The vocabulary of the filter family: one line per attribute code, giving
// the option key the runner passes, how QF_SetAtt stores the value, and the
// field or list-file slot it lands in. QF_SetAtt and QF_Filter both read it.

#include <cstddef>

#include "quarno.h"

namespace quarno {

enum class FilterValue {
    Text,      // copied whole into its field
    Switch,    // flag only; passed with the empty value
    Fixed,     // flag only; passed with the line's fixed word
    Pair,      // first word to field, second to field2 (one word: both)
    List,      // words written, group by group, to a generated list file
    Histogram, // text; the empty value is kept as "-1" and passed empty
    Reset,     // clears the flag of `clears` (and empties its list slot)
};

struct FilterAttribute {
    int code;
    const char* key;       // option key; null for a reset
    FilterValue kind;
    std::size_t field = 0; // offset in FilterEnv (list: the slot)
    std::size_t width = 0;
    std::size_t field2 = 0; // Pair: the second field
    std::size_t width2 = 0;
    const char* word = nullptr; // Fixed: the value; List: the file name suffix
    int wordsPerLine = 0;       // List
    int clears = 0;             // Reset: the code whose flag it clears
};

// The line of code, or null for a code without one (flag only).
const FilterAttribute* findFilterAttribute(int code);

// The list-file slots, set to "NoFile" by QF_Init and QF_Clean.
const std::size_t* filterListSlots();
std::size_t filterListSlotCount();

// The word a list-file slot holds while no list file is written.
extern const char* const kNoListFile;

} // namespace quarno

#endif
