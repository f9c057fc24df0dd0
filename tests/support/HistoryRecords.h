/*
 * Turns a history XML file into plain structs whose strings a test can compare directly. The text
 * goes through TinyXML, and each child of the history element becomes one HistoryCommand; the
 * single-command reader builds on that list, and the parameter lookup works on one of its entries.
 * Mismatches are recorded as non-fatal gtest failures, so callers still get a value back and carry
 * on.
 */
#ifndef QUARNO_TESTS_HISTORYRECORDS_H
#define QUARNO_TESTS_HISTORYRECORDS_H

// A processing history read back element by element, for the tests of the
// writer and of the programs' records in it.

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace quarno_test {

using HistoryParams = std::vector<std::pair<std::string, std::string>>;

// One <command> as read back, children in file order.
struct HistoryCommand {
    std::string value;
    // Holds the name of every child, unknown ones included, so it alone keeps the order across
    // kinds; the lists below keep order within their own kind.
    std::vector<std::string> tags;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    HistoryParams params;
};

// Attribute() gives null for a missing attribute; the placeholder keeps that case apart from an
// attribute present but empty.
inline std::string historyAttribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value ? value : "(absent)";
}

inline std::vector<HistoryCommand> readHistoryCommands(const std::string& path)
{
    std::vector<HistoryCommand> commands;
    TiXmlDocument doc;
    const std::string text = readFile(path);
    doc.Parse(text.c_str());
    EXPECT_FALSE(doc.Error()) << doc.ErrorDesc();
    const TiXmlElement* history = doc.FirstChildElement("history");
    if (!history) {
        ADD_FAILURE() << "no <history> in " << path;
        return commands;
    }
    for (const TiXmlElement* element = history->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        // An element of another name fails the test but is still read and appended, so it counts
        // in the size of the result.
        EXPECT_STREQ(element->Value(), "command");
        HistoryCommand command;
        command.value = historyAttribute(element, "value");
        for (const TiXmlElement* child = element->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            const std::string tag = child->Value();
            command.tags.push_back(tag);
            if (tag == "input")
                command.inputs.push_back(historyAttribute(child, "value"));
            else if (tag == "output")
                command.outputs.push_back(historyAttribute(child, "value"));
            else if (tag == "param")
                command.params.emplace_back(historyAttribute(child, "name"),
                                            historyAttribute(child, "value"));
        }
        commands.push_back(command);
    }
    return commands;
}

// With no command the result is a default HistoryCommand, and with several it is the first; both
// cases have already failed the test.
inline HistoryCommand readOnlyHistoryCommand(const std::string& path)
{
    const std::vector<HistoryCommand> commands = readHistoryCommands(path);
    EXPECT_EQ(commands.size(), 1u);
    return commands.empty() ? HistoryCommand() : commands.front();
}

inline bool hasHistoryParam(const HistoryCommand& command, const std::string& name)
{
    return std::any_of(command.params.begin(), command.params.end(),
                       [&name](const auto& param) { return param.first == name; });
}

} // namespace quarno_test

#endif
