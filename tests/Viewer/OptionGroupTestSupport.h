#ifndef QUARNO_OPTIONGROUPTESTSUPPORT_H
#define QUARNO_OPTIONGROUPTESTSUPPORT_H

// Helpers of the option-group tests: tables of cases run from the command
// line or from a parameter file, each compared field by field and entry by
// entry with a good run that names the three axes and nothing else.
//
// Placeholders in arguments, lines and expected texts: TABLE is a points
// table with the columns x, y, z; VOLUME a 2 x 2 x 1 volume with the
// columns rho, temp, pres; DIR the scratch directory.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Record/OptionValues.h"
#include "ViewerTestSupport.h"

namespace quarno {}
using namespace quarno;

namespace quarno_test {

using Fields = std::map<std::string, std::string>;

// An expected history value that says the entry must not be there.
inline const std::string kNoEntry = "<no entry>";

inline const char* flagText(bool on) { return on ? "true" : "false"; }

inline std::string numbersText(const double* values, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? " " : "") + quarno::numberText(values[i]);
    return text;
}

struct GroupCase {
    const char* name;
    std::vector<std::string> input; // arguments, or the lines of a parameter file
    int status;
    std::string errors;
    Fields changed; // fields that differ from the good run
    Fields history; // entries that differ from the good run's
    std::string notices = "";
};

using FieldsOf = std::function<Fields(const quarno::QuarnoServerOptions&)>;
class GroupScratch;
// Writes what the cases need beside the tables (a cycle file, say).
using Prepare = std::function<void(const GroupScratch&)>;

// The scratch directory with a points table, a volume and whatever a case
// needs beside them.
class GroupScratch : public ViewerScratch {
public:
    GroupScratch() : volume_(dir().file("v.bin"))
    {
        QSTable table;
        table.setLocator(volume_);
        table.setType("float");
        table.setEndiannes("little");
        table.setNumberOfRows(4);
        table.setIsVolume(true);
        table.setCellNumber(2, 2, 1);
        table.setCellSize(1, 1, 1);
        std::vector<std::vector<float>> columns = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
        std::vector<float*> data;
        for (const char* name : {"rho", "temp", "pres"})
            table.addCol(name);
        for (auto& column : columns)
            data.push_back(column.data());
        EXPECT_TRUE(table.writeTable(data.data()));
    }

    std::string fill(std::string text) const
    {
        replaceAll(text, "VOLUME", volume_);
        replaceAll(text, "TABLE", table());
        replaceAll(text, "DIR", dir().path());
        return text;
    }

    std::vector<std::string> fill(const std::vector<std::string>& words) const
    {
        std::vector<std::string> filled;
        for (const std::string& word : words)
            filled.push_back(fill(word));
        return filled;
    }

private:
    static void replaceAll(std::string& text, const std::string& from, const std::string& to)
    {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    std::string volume_;
};

inline void expectCase(const GroupScratch& scratch, const GroupCase& c, const ParseOutcome& good,
                       const ParseOutcome& outcome, const FieldsOf& fieldsOf)
{
    Fields fields = fieldsOf(good.options);
    for (const auto& [field, value] : c.changed) {
        EXPECT_EQ(fields.count(field), 1u) << "no such field " << field;
        fields[field] = scratch.fill(value);
    }
    Fields history = good.history;
    for (const auto& [key, value] : c.history) {
        if (value == kNoEntry)
            history.erase(key);
        else
            history[key] = scratch.fill(value);
    }
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.errors, scratch.fill(c.errors));
    EXPECT_EQ(outcome.notices, c.notices);
    EXPECT_EQ(fieldsOf(outcome.options), fields);
    EXPECT_EQ(outcome.history, history);
}

// Each case's arguments follow "--x x --y y --z z"; the good run is those
// and the table.
inline void runCommandLineCases(const std::vector<GroupCase>& cases, const FieldsOf& fieldsOf,
                                const Prepare& prepare = {})
{
    GroupScratch scratch;
    if (prepare)
        prepare(scratch);
    const std::vector<std::string> axes = {"--x", "x", "--y", "y", "--z", "z"};
    std::vector<std::string> goodArguments = axes;
    goodArguments.push_back(scratch.table());
    const ParseOutcome good = parseArguments(goodArguments);
    ASSERT_EQ(good.status, 0) << good.errors;
    ASSERT_EQ(good.errors, "");
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = axes;
        for (const std::string& word : scratch.fill(c.input))
            arguments.push_back(word);
        expectCase(scratch, c, good, parseArguments(arguments), fieldsOf);
    }
}

// Each case's lines come first, so that they win over the good run's lines
// (input, x, y, z) where they give the same key.
inline void runParameterFileCases(const std::vector<GroupCase>& cases, const FieldsOf& fieldsOf,
                                  const Prepare& prepare = {})
{
    GroupScratch scratch;
    if (prepare)
        prepare(scratch);
    const std::string goodLines = "input=TABLE\nx=x\ny=y\nz=z\n";
    const ParseOutcome good = parseArguments({scratch.parameterFile(goodLines, "good.par")});
    ASSERT_EQ(good.status, 0) << good.errors;
    ASSERT_EQ(good.errors, "");
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string content;
        for (const std::string& line : c.input)
            content += scratch.fill(line) + "\n";
        const std::string path = scratch.parameterFile(content + scratch.fill(goodLines));
        expectCase(scratch, c, good, parseArguments({path}), fieldsOf);
    }
}

} // namespace quarno_test

#endif
