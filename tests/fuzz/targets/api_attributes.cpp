// The interface's attribute texts: QV_SetAtt, QI_SetAtt and QF_SetAtt with
// fuzzed codes and values on zero-initialised records, then the viewer
// arguments that the view record makes. No job runs and no file is made:
// a list code whose list file would be created (its slot reset to
// "NoFile") is not set; its value goes to the list-word splitter instead.
//
// Input: entries of a family byte (0 view, 1 import, 2 filter, 3 list
// words), a 16-bit code, a length byte and that many value bytes (255: a
// null value). Codes reach a little beyond each family's range.
// Checks: a code outside the family's range gives 1 and changes nothing; a
// view code inside gives 0; a refused value clears the code's flag; a text
// value accepted is in its field as given (an empty histogram value as
// "-1"); a list value split gives no empty word.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ApiText.h"
#include "FilterAttributeTable.h"
#include "FuzzSupport.h"
#include "ImportAttributeTable.h"
#include "ViewSettings.h"
#include "quarno.h"
#include "quarnoview.h"

namespace quarno {}
using namespace quarno;

namespace {

struct Records {
    QuarnoViewer view;
    ImporterEnv import;
    FilterEnv filter;
    Records()
    {
        std::memset(&view, 0, sizeof view);
        std::memset(&import, 0, sizeof import);
        std::memset(&filter, 0, sizeof filter);
    }
};

template <typename T> bool sameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void setView(Records& r, int code, const char* value)
{
    const QuarnoViewer before = r.view;
    const int result = QV_SetAtt(&r.view, code, value);
    if (code < 1000 || code > 1999) {
        if (result != 1 || !sameBytes(before, r.view))
            fuzz::fail("QV_SetAtt with code " + std::to_string(code) + " changed the record");
    } else if (result != 0) {
        fuzz::fail("QV_SetAtt refused code " + std::to_string(code));
    }
}

void setImport(Records& r, int code, const char* value)
{
    const ImporterEnv before = r.import;
    const int result = QI_SetAtt(&r.import, code, value);
    if (code < 0 || code >= 1000) {
        if (result != 1 || !sameBytes(before, r.import))
            fuzz::fail("QI_SetAtt with code " + std::to_string(code) + " changed the record");
        return;
    }
    if (result != 0) {
        if (r.import.flags[code] != 0)
            fuzz::fail("QI_SetAtt refused a value and kept its flag");
        return;
    }
    const ImportAttribute* line = findImportAttribute(code);
    if (line && value &&
        (line->kind == ImportValue::Text || line->kind == ImportValue::FormatWord ||
         line->kind == ImportValue::DatasetWords || line->kind == ImportValue::InputPath) &&
        fieldText(reinterpret_cast<const char*>(&r.import) + line->field, line->width) != value)
        fuzz::fail("QI_SetAtt accepted a text that its field does not hold");
}

void setFilter(Records& r, int code, const std::string& text, const char* value)
{
    const FilterAttribute* line =
        code >= 2000 && code <= 2999 ? findFilterAttribute(code) : nullptr;
    if (line && line->kind == FilterValue::List) {
        const char* slot = reinterpret_cast<const char*>(&r.filter) + line->field;
        if (fieldText(slot, line->width) == kNoListFile) {
            std::vector<std::string> words;
            if (splitListWords(text, words))
                for (const std::string& word : words)
                    if (word.empty())
                        fuzz::fail("a list value split into an empty word");
            return;
        }
    }
    const FilterEnv before = r.filter;
    const int result = QF_SetAtt(&r.filter, code, value);
    if (code < 2000 || code > 3999) {
        if (result != 1 || !sameBytes(before, r.filter))
            fuzz::fail("QF_SetAtt with code " + std::to_string(code) + " changed the record");
        return;
    }
    if (code > 2999) {
        if (result != 0 || !sameBytes(before, r.filter))
            fuzz::fail("QF_SetAtt with unflagged code " + std::to_string(code) +
                       " changed the record");
        return;
    }
    if (result != 0) {
        if (r.filter.flags[code - 2000] != 0)
            fuzz::fail("QF_SetAtt refused a value and kept its flag");
        return;
    }
    if (line && value &&
        (line->kind == FilterValue::Text || line->kind == FilterValue::Histogram)) {
        const std::string expected =
            line->kind == FilterValue::Histogram && text.empty() ? "-1" : text;
        if (fieldText(reinterpret_cast<const char*>(&r.filter) + line->field, line->width) !=
            expected)
            fuzz::fail("QF_SetAtt accepted a text that its field does not hold");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Records r;
    std::size_t at = 0;
    while (at + 4 <= size) {
        const uint8_t family = data[at] & 3;
        const unsigned raw = data[at + 1] | (data[at + 2] << 8);
        const std::size_t length = data[at + 3];
        at += 4;
        const bool null = length == 255;
        const std::size_t take = null ? 0 : std::min(length, size - at);
        // The interface takes C strings: a NUL ends the value.
        const std::string text(reinterpret_cast<const char*>(data + at),
                               strnlen(reinterpret_cast<const char*>(data + at), take));
        at += take;
        const char* value = null ? nullptr : text.c_str();
        switch (family) {
        case 0: setView(r, 1000 + static_cast<int>(raw % 1100) - 50, value); break;
        case 1: setImport(r, static_cast<int>(raw % 1100) - 50, value); break;
        case 2: setFilter(r, 2000 + static_cast<int>(raw % 2100) - 50, text, value); break;
        default: {
            std::vector<std::string> words;
            if (splitListWords(text, words))
                for (const std::string& word : words)
                    if (word.empty())
                        fuzz::fail("a list value split into an empty word");
            break;
        }
        }
    }
    const std::vector<std::string> arguments = buildViewArguments(r.view);
    fuzz::trace(std::to_string(arguments.size()) + " viewer arguments");
    QV_Clean(&r.view);
    QF_Clean(&r.filter);
    QI_Clean(&r.import);
    return 0;
}
