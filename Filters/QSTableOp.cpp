/*
 * Keeps an operation's options as text in one map and turns them into numbers only when a getter
 * asks for them. A value that cannot be read is thrown as OptionValueError from the reader
 * templates, passes through the getter and execute(), and becomes one error line and a false
 * result in run(). The public lookups also record the key in readKeys, whether or not the option
 * was given. The column helpers at the end resolve words of an option or list file against an open
 * table.
 */
#include "QSTableOp.h"

#include <iostream>

#include "HistoryXmlWriter.h"
#include "NumberWords.h"
#include "QSTable.h"

namespace quarno {

bool QSTableOp::setParameters(ParameterMap map)
{
    // Replaces the whole map, so options added before this call are dropped; addParameter adds to
    // what is there.
    parameters = std::move(map);
    return true;
}

bool QSTableOp::addParameter(std::string key, std::string value)
{
    // At most two dashes go: "--out" and "-out" both become "out", while "---out" keeps one dash.
    // The empty test stops a key made of dashes alone from being indexed past its end.
    for (int dash = 0; dash < 2 && !key.empty() && key[0] == '-'; ++dash)
        key.erase(0, 1);
    parameters[key] = std::move(value);
    return true;
}

namespace {

// A number option given without a value reads as 0, as an absent one does.
bool holdsNoValue(const std::string& value)
{
    return value == "unknown" || value.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
}

// The operation's own refusal line, when it has one, leads; the reader's
// detail says which word was wrong.
OptionValueError refuseValue(const std::string& refusal, const std::string& detail)
{
    // With a refusal "bad size" and a detail "Invalid value ...", the line reads "bad size
    // (Invalid value ...)".
    return OptionValueError(refusal.empty() ? detail : refusal + " (" + detail + ")");
}

// Shared by the int and float getters; T decides which range parseNumberWord accepts. The caller's
// expected text must therefore describe the same type.
template <typename T>
T readNumberOption(const ParameterMap& parameters, const std::string& key, const char* expected,
                   const std::string& refusal)
{
    const auto found = parameters.find(key);
    if (found == parameters.end() || holdsNoValue(found->second))
        return 0;
    T value = 0;
    if (!parseNumberWord(found->second, value))
        throw refuseValue(refusal, "Invalid value \"" + found->second + "\" of option --" + key +
                                       ": " + expected + " is expected");
    return value;
}

// An absent or blank option gives an empty list before the word count is looked at, so minCount
// binds only an option that holds a value.
template <typename T>
std::vector<T> readNumberListOption(const ParameterMap& parameters, const std::string& key,
                                   std::size_t minCount, std::size_t maxCount,
                                   const char* expected, const std::string& refusal)
{
    const auto found = parameters.find(key);
    if (found == parameters.end() || holdsNoValue(found->second))
        return {};
    const std::vector<std::string> words = splitWords(found->second);
    std::vector<T> values(words.size());
    // The count is tested first and the loop stops at the first unreadable word, so a wrong count
    // and a bad word end in the same message.
    bool valid = words.size() >= minCount && words.size() <= maxCount;
    for (std::size_t i = 0; i < words.size() && valid; ++i)
        valid = parseNumberWord(words[i], values[i]);
    if (!valid) {
        // Equal bounds print as one number, "3"; different ones as a range, "1 to 3".
        const std::string count = minCount == maxCount
                                      ? std::to_string(minCount)
                                      : std::to_string(minCount) + " to " + std::to_string(maxCount);
        throw refuseValue(refusal, "Invalid value \"" + found->second + "\" of option --" + key +
                                       ": " + count + " " + expected +
                                       " separated by blanks are expected");
    }
    return values;
}

} // namespace

bool QSTableOp::run()
{
    // OptionValueError alone is handled here; any other exception leaves run() and reaches the
    // caller.
    try {
        return execute();
    } catch (const OptionValueError& error) {
        std::cerr << error.what() << std::endl;
        return false;
    }
}

int QSTableOp::isParameterPresent(const std::string& key) const
{
    // Recorded even when the key turns out to be absent, because asking is what wasParameterRead
    // reports.
    readKeys.insert(key);
    return parameters.count(key) ? 1 : 0;
}

std::string QSTableOp::getParameterAsString(const std::string& key) const
{
    readKeys.insert(key);
    const auto found = parameters.find(key);
    return found == parameters.end() ? std::string() : found->second;
}

int32_t QSTableOp::getParameterAsInt(const std::string& key, const std::string& refusal) const
{
    readKeys.insert(key);
    return readNumberOption<int32_t>(parameters, key,
                                     "a whole number from -2147483648 to 2147483647", refusal);
}

float QSTableOp::getParameterAsFloat(const std::string& key, const std::string& refusal) const
{
    readKeys.insert(key);
    return readNumberOption<float>(parameters, key, "a decimal number within the float range",
                                   refusal);
}

std::vector<int64_t> QSTableOp::getParameterAsIntegers(const std::string& key,
                                                       std::size_t minCount,
                                                       std::size_t maxCount,
                                                       const std::string& refusal) const
{
    readKeys.insert(key);
    return readNumberListOption<int64_t>(parameters, key, minCount, maxCount, "whole numbers",
                                         refusal);
}

std::vector<float> QSTableOp::getParameterAsFloats(const std::string& key, std::size_t minCount,
                                                   std::size_t maxCount,
                                                   const std::string& refusal) const
{
    readKeys.insert(key);
    return readNumberListOption<float>(parameters, key, minCount, maxCount,
                                       "decimal numbers within the float range", refusal);
}

int32_t QSTableOp::getMaxNumberInt()
{
    // Looks in the map directly, so an absent memsizelimit is not entered in readKeys; a given one
    // is recorded by the getter below.
    if (!parameters.count("memsizelimit"))
        return maxNumberInt;
    const float percent = getParameterAsFloat("memsizelimit");
    // A percentage of 0 or less, or of 95 or more, leaves the limit as it stands, without a
    // warning.
    if (static_cast<double>(percent) > 0 && static_cast<double>(percent) < 95) {
        // One percent of the base is 2500000, so 50 gives 125000000. The result is computed from
        // kBaseBudget and not from the current limit, so repeated calls do not shrink it further.
        const float onePercent = static_cast<float>(static_cast<int32_t>(kBaseBudget / 100.0));
        maxNumberInt = static_cast<int32_t>(onePercent * percent);
        std::cerr << "Warning: lowered size memory from " << kBaseBudget << " to " << maxNumberInt
                  << std::endl;
    }
    return maxNumberInt;
}

bool QSTableOp::addInput(QSTable* table)
{
    // A null pointer is refused here, so the operations can use the entries of tables without
    // testing them.
    if (!table)
        return false;
    tables.push_back(table);
    return true;
}

int QSTableOp::writeHistory(const char* historyFile, const char* operation, ParameterMap map,
                            std::vector<std::string> outputs)
{
    // The writer records the run while it is constructed.
    const HistoryXmlWriter writer(historyFile, operation, std::move(map), std::move(outputs));
    return writer.written() ? 1 : 0;
}

int32_t findListedColumn(QSTable& table, const std::string& word, const std::string& role)
{
    const int32_t id = table.getColId(word);
    if (id < 0)
        std::cerr << "Warning: column \"" << word << "\" named in " << role
                  << " is not in the table " << table.getLocator() << "; it is ignored"
                  << std::endl;
    return id;
}

std::vector<ListedColumn> findListedColumns(QSTable& table, const std::string& list,
                                            const std::string& role)
{
    std::vector<ListedColumn> columns;
    // An option given without a value holds "unknown": no list to warn about.
    if (list == "unknown" && table.getColId(list) < 0)
        return columns;
    for (const std::string& word : splitWords(list)) {
        const int32_t id = findListedColumn(table, word, role);
        // A word without a column leaves no gap, so positions in the result can differ from
        // positions in the list. The name is kept beside the index for callers that need the word
        // as given.
        if (id >= 0)
            columns.push_back({word, static_cast<uint32_t>(id)});
    }
    return columns;
}

} // namespace quarno
