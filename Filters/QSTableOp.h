#ifndef QUARNO_QSTABLEOP_H
#define QUARNO_QSTABLEOP_H

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ParametersParser.h"
#include "QSObject.h"
#include "RunSettings.h"

namespace quarno {

class QSTable;

// A number option whose value is not a number of the type the operation
// reads (or lies beyond its range). Thrown by the number getters so that no
// operation runs on a value it misread; the dispatcher reports what() as the
// run's one line and fails the run. Outputs created so far are removed by
// their owners' destructors.
class OptionValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One word of a column list and the index of the column it names.
struct ListedColumn {
    std::string name;
    uint32_t id;
};

// The index of the column that word names in table, or -1 after one warning
// line naming the word, where it was given (role: "--field", "the list file
// l.txt") and the table: a misspelt column must never vanish unnoticed.
int32_t findListedColumn(QSTable& table, const std::string& word, const std::string& role);

// The words of list (split at white space) that name columns of table, in
// the order given, repeats kept; every other word is skipped after the
// warning of findListedColumn.
std::vector<ListedColumn> findListedColumns(QSTable& table, const std::string& list,
                                            const std::string& role);

// Base of every filter operation: its options, its input tables (not owned),
// the chunk budget and the names of the outputs it wrote. The destructor is
// deliberately not virtual: operations are destroyed as their own type.
class QSTableOp : public QSObject {
public:
    static constexpr int32_t kBaseBudget = 250000000;

    QSTableOp() = default;

    // true when the output was written; false after one message.
    virtual bool execute() = 0;
    // execute(), with a number option that the operation cannot read (an
    // OptionValueError) reported as the run's one line: false then, as for
    // any failed execute. What the dispatcher and callers outside the
    // operations call.
    bool run();
    // Usage text on standard output.
    virtual void printHelp() = 0;

    bool setParameters(ParameterMap map);
    // Strips up to two leading dashes; a later value replaces an earlier one.
    bool addParameter(std::string key, std::string value);
    int isParameterPresent(const std::string& key) const;
    std::string getParameterAsString(const std::string& key) const;
    // The value as one whole number: 0 when the key is absent or holds no
    // value ("unknown", empty); OptionValueError for anything else that is
    // not a decimal number within the type's range ("12abc", "1e3", "10.5"
    // for an integer, "1e50" for a float).
    // refusal, when not empty, is the operation's own line for a bad value
    // of this option: it leads the one line reported, the reader's detail
    // following it in parentheses.
    int32_t getParameterAsInt(const std::string& key, const std::string& refusal = {}) const;
    float getParameterAsFloat(const std::string& key, const std::string& refusal = {}) const;
    // The value as a list of numbers, one per blank-separated word, each
    // read whole as getParameterAsInt and getParameterAsFloat read theirs:
    // empty when the key is absent or holds no value; OptionValueError for a
    // word that is no number of the type, and for fewer than minCount or
    // more than maxCount words.
    std::vector<int64_t> getParameterAsIntegers(const std::string& key, std::size_t minCount,
                                                std::size_t maxCount,
                                                const std::string& refusal = {}) const;
    std::vector<float> getParameterAsFloats(const std::string& key, std::size_t minCount,
                                            std::size_t maxCount,
                                            const std::string& refusal = {}) const;
    // true once any of the lookups above has asked for key: the
    // dispatcher warns about given options that the operation never read.
    bool wasParameterRead(const std::string& key) const { return readKeys.count(key) != 0; }
    // The number of float values one chunk may hold: 250000000, lowered by
    // the memsizelimit percentage (with a warning at every call).
    int32_t getMaxNumberInt();
    bool addInput(QSTable* table);
    std::vector<std::string> realOutFilename() const { return outFilenames; }
    int writeHistory(const char* historyFile, const char* operation, ParameterMap map,
                     std::vector<std::string> outputs);

    // Largest single allocation (in bytes) the chunk allocator grants; 0 is
    // no cap. Lets tests drive the allocation back-off on systems that
    // over-commit memory.
    void setAllocationCap(std::size_t bytes) { allocationCap = bytes; }
    std::size_t getAllocationCap() const { return allocationCap; }

    // The run's settings (threads); the dispatcher hands over the entry's,
    // and an operation that runs another passes its own on.
    void setRunSettings(const RunSettings& settings) { runSettings = settings; }
    const RunSettings& getRunSettings() const { return runSettings; }

protected:
    ParameterMap parameters;
    int32_t maxNumberInt = kBaseBudget;
    std::vector<QSTable*> tables;
    std::vector<std::string> outFilenames;
    std::size_t allocationCap = 0;
    RunSettings runSettings;

private:
    // Keys asked for so far; lookups are const for the operations, so the
    // record is kept beside the map.
    mutable std::set<std::string> readKeys;
};

} // namespace quarno

#endif
