#ifndef QUARNO_API_IMPORTATTRIBUTETABLE_H
#define QUARNO_API_IMPORTATTRIBUTETABLE_H

// The vocabulary of the import family: one line per attribute code, giving
// the field its value goes to, how the value is read, and the importer
// option that the runner makes of it. QI_SetAtt and QI_Import both read it.

#include <cstddef>

#include "quarno.h"

namespace quarno {

enum class ImportValue {
    FormatWord,   // one of the format words, compared exactly
    Text,         // copied whole into its field
    DatasetWords, // text whose words become separate importer arguments
    Volume,       // three mesh counts and three cell sizes
    Float,        // one number
    Count,        // one unsigned 64-bit integer
    Switch,       // flag only; the value is not read
    InputPath,    // the input: the runner's last argument
};

struct ImportAttribute {
    int code;
    const char* name;   // in messages
    const char* option; // importer option word
    ImportValue kind;
    std::size_t field;  // offset in ImporterEnv (Text, FormatWord, Float, Count)
    std::size_t width;  // bytes of the field
};

// The line of code, or null for a code without one (15 to 998: flag only).
const ImportAttribute* findImportAttribute(int code);

// The lines in ascending code order, and their number.
const ImportAttribute* importAttributes();
std::size_t importAttributeCount();

// The format words that QI_SET_FFORMAT accepts; null-terminated.
extern const char* const kImportFormatWords[];

} // namespace quarno

#endif
