// QF_Init, QF_Clean and QF_SetAtt: a FilterEnv filled attribute by
// attribute; list attributes written to generated list files that the
// record's Clean removes again.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ApiText.h"
#include "FileIO.h"
#include "FileRegistry.h"
#include "FilterAttributeTable.h"
#include "RunGuard.h"
#include "TemporaryNames.h"
#include "quarno.h"

namespace quarno {
namespace {

// Codes 2000 to 2999 each own a flag at index code minus 2000, so code 2005 is flags[5]; codes
// 3000 to 3999 are in range but own none.
const int kFirstFilterCode = 2000;
const int kLastFlaggedCode = 2999;
const int kLastFilterCode = 3999;

// The offset counts bytes from the start of the record and is not checked here, so it must come
// from the attribute table or the list of slots.
char* fieldAt(FilterEnv* env, std::size_t offset) { return reinterpret_cast<char*>(env) + offset; }

std::string codeText(int code) { return "code " + std::to_string(code); }

bool refuse(int code, const std::string& why)
{
    reportLine("QF_SetAtt: " + codeText(code) + ": " + why + "; the value is refused");
    return false;
}

// The width includes the terminating zero: a field of width 8 takes 7 characters, which is why the
// message gives width - 1. A longer value is refused, not cut.
bool storeText(FilterEnv* env, int code, std::size_t field, std::size_t width,
               const std::string& value)
{
    if (storeField(fieldAt(env, field), width, value))
        return true;
    return refuse(code, "the value holds " + std::to_string(value.size()) +
                            " characters, more than the " + std::to_string(width - 1) +
                            " its field takes");
}

// Splits the value at white space: "3 5" fills the fields with "3" and "5", "3" fills both with
// "3", an empty value empties both, and three words are refused.
bool storePair(FilterEnv* env, const FilterAttribute& line, const std::string& value)
{
    std::istringstream stream(value);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    if (words.size() > 2)
        return refuse(line.code, "it takes one or two words, not " + std::to_string(words.size()));
    // One word stands for both.
    const std::string first = words.empty() ? std::string() : words[0];
    const std::string second = words.size() == 2 ? words[1] : first;
    // Both lengths are tested before either field is written, so a refusal leaves the old pair
    // whole. Equality is refused too, since the terminating zero needs the last byte; after this
    // test the two stores below fit.
    if (first.size() >= line.width || second.size() >= line.width2)
        return refuse(line.code, "a word is longer than its field");
    storeField(fieldAt(env, line.field), line.width, first);
    storeField(fieldAt(env, line.field2), line.width2, second);
    return true;
}

bool appendAll(const std::string& path, const std::string& text, std::string& reason)
{
    // O_APPEND lets repeated settings of one list attribute add up. O_NOFOLLOW makes the open fail
    // when the last part of the path is a symbolic link, and a file created here is readable and
    // writable by its owner only.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const bool written = writeInOrder(fd, text.data(), text.size());
    // close may change errno, so the write's error is kept before it.
    const int writeErrno = errno;
    const bool closed = close(fd) == 0;
    // A failing close counts as a failed write, because some file systems report a write error
    // only then.
    if (!written || !closed) {
        reason = std::strerror(!written ? writeErrno : errno);
        return false;
    }
    return true;
}

// The words, wordsPerLine to a line, appended to the record's list file for
// the attribute; the file is generated (and registered) on first use.
bool storeList(FilterEnv* env, const FilterAttribute& line, const std::string& value)
{
    std::vector<std::string> words;
    if (!splitListWords(value, words))
        return refuse(line.code, "a double quote is left open");
    // Zero words pass this test, and wordsPerLine must not be 0 for a list attribute. With 2 words
    // per line, three words are refused as a whole rather than stored as a broken line.
    if (words.size() % line.wordsPerLine != 0)
        return refuse(line.code, "it takes words in groups of " +
                                     std::to_string(line.wordsPerLine) + ", and " +
                                     std::to_string(words.size()) + " were given");
    std::string text;
    // With 2 words per line, the words a b c d become the lines "a b" and "c d". The text ends
    // with a line break, so the words of the next call start on a line of their own.
    for (std::size_t at = 0; at < words.size(); ++at)
        text += words[at] + ((at + 1) % line.wordsPerLine == 0 ? "\n" : " ");

    char* slot = fieldAt(env, line.field);
    std::string path = fieldText(slot, line.width);
    // The slot itself tells whether the attribute already has a file. QF_Init puts kNoListFile
    // there, so it has to run before the first list value is set.
    const bool fresh = path == kNoListFile;
    if (fresh) {
        path = createTemporaryFile(kMinuteStamp, line.word);
        if (path.empty())
            return refuse(line.code, std::string("cannot create its list file in the working "
                                                 "directory: ") +
                                         std::strerror(errno));
        // The file exists by now but is not registered yet, so when its path does not fit it must
        // be unlinked here; QF_Clean would not know of it.
        if (!storeField(slot, line.width, path)) {
            unlink(path.c_str());
            return refuse(line.code, "the list file's path " + path + " is longer than the " +
                                         std::to_string(line.width - 1) +
                                         " characters of its slot");
        }
        filterFiles().add(env, path);
    }
    std::string reason;
    if (!appendAll(path, text, reason)) {
        // Only a file made by this call is taken back, and its slot is freed so that the next
        // value starts a new one. A file from earlier calls stays, with the words it already
        // holds.
        if (fresh) {
            unlink(path.c_str());
            storeField(slot, line.width, kNoListFile);
        }
        return refuse(line.code, "cannot write the list file " + path + ": " + reason);
    }
    return true;
}

bool storeFilterValue(FilterEnv* env, const FilterAttribute& line, const std::string& value)
{
    switch (line.kind) {
    case FilterValue::Text:
        return storeText(env, line.code, line.field, line.width, value);
    case FilterValue::Histogram:
        // "-1" travels as "no bin count given".
        return storeText(env, line.code, line.field, line.width, value.empty() ? "-1" : value);
    case FilterValue::Pair:
        return storePair(env, line, value);
    case FilterValue::List:
        return storeList(env, line, value);
    // Turns another attribute off by clearing that one's flag, so the runner leaves its option
    // out. If the line names a list slot, that is emptied too and the next value begins a new
    // file; the old file stays registered until QF_Clean.
    case FilterValue::Reset:
        env->flags[line.clears - kFirstFilterCode] = 0;
        if (line.field != 0)
            storeField(fieldAt(env, line.field), line.width, kNoListFile);
        return true;
    // The flag set by QF_SetAtt is all these need: the runner takes a fixed attribute's word from
    // the table, so the value given is ignored.
    case FilterValue::Switch:
    case FilterValue::Fixed:
        return true;
    }
    return true;
}

// Serves both QF_Init and QF_Clean. Text fields keep their old contents, which does no harm
// because the runner reads a field only when its flag is 1.
int resetRecord(FilterEnv* env)
{
    std::memset(env->flags, 0, sizeof env->flags);
    for (std::size_t s = 0; s < filterListSlotCount(); ++s)
        std::strcpy(fieldAt(env, filterListSlots()[s]), kNoListFile);
    // The callers are C entry points, so an exception is stopped here; the record still counts as
    // reset and 0 is returned.
    try {
        filterFiles().removeFilesOf(env);
    } catch (...) {
        reportLine("QF_Clean: out of memory removing the record's files");
    }
    return 0;
}

} // namespace
} // namespace quarno

using namespace quarno;

extern "C" int QF_Init(FilterEnv* env)
{
    return argumentsGiven("QF_Init", {{"record", env}}) ? resetRecord(env) : 1;
}

extern "C" int QF_Clean(FilterEnv* env)
{
    return argumentsGiven("QF_Clean", {{"record", env}}) ? resetRecord(env) : 1;
}

// Returns 0 when the code is accepted and 1 when it or its value is refused. A null value is
// treated as an empty one.
extern "C" int QF_SetAtt(FilterEnv* env, int code, const char* value)
{
    if (!argumentsGiven("QF_SetAtt", {{"record", env}}))
        return 1;
    if (code < kFirstFilterCode || code > kLastFilterCode) {
        reportLine("Invalid QF_SetAtt parameter code: " + std::to_string(code));
        reportLine("SetAtt ignored" + std::to_string(code));
        return 1;
    }
    // These codes have no element in flags, so they must leave before the index is formed.
    if (code > kLastFlaggedCode)
        return 0;
    const int flag = code - kFirstFilterCode;
    // The flag goes up before the value is stored and comes down again on refusal or exception. A
    // refused value therefore also switches off one accepted earlier for the same code.
    env->flags[flag] = 1;
    try {
        // A code without a line in the table keeps its flag and succeeds, with the value dropped.
        const FilterAttribute* line = findFilterAttribute(code);
        if (line && !storeFilterValue(env, *line, value ? value : "")) {
            env->flags[flag] = 0;
            return 1;
        }
        return 0;
    } catch (...) {
        reportLine("QF_SetAtt: " + codeText(code) + ": out of memory; the value is refused");
        env->flags[flag] = 0;
        return 1;
    }
}
