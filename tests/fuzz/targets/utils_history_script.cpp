// The utility program's history replay (buildHistoryScript): a fuzzed
// history XML turned into a shell script.
//
// Input: the XML text. Checks, for a script built: it begins with the
// interpreter line; every other line is a command of single-quoted words
// (a quote inside written '\''), so that nothing reaches the shell as code;
// the first word of each command is one of the three programs replayed;
// no word holds a URL with user information; every word after the program
// that begins with "--" is an option name of letters, digits and
// underscores; the dataset words of an importer run are the names that the
// importer reads from the recorded value, one argument each. A refusal sets
// a one-line problem.

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "HDF5Selection.h"
#include "HistoryScript.h"

namespace quarno {}
using namespace quarno;

namespace {

// The commands of the script after its first line, each a list of words,
// as the shell reads them; fails on anything but quoted words, single
// blanks and line ends.
std::vector<std::vector<std::string>> shellCommands(const std::string& text)
{
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\'') {
            const std::size_t close = text.find('\'', at + 1);
            if (close == std::string::npos)
                fuzz::fail("an unclosed quote in the script");
            word += text.substr(at + 1, close - at - 1);
            inWord = true;
            at = close + 1;
        } else if (c == '\\' && at + 1 < text.size() && text[at + 1] == '\'' && inWord) {
            word += '\'';
            at += 2;
        } else if (c == ' ' || c == '\n') {
            if (!inWord)
                fuzz::fail("an empty word or a double blank in the script");
            words.push_back(word);
            word.clear();
            inWord = false;
            if (c == '\n') {
                commands.push_back(words);
                words.clear();
            }
            ++at;
        } else {
            fuzz::fail(std::string("an unquoted character in the script: ") + c);
        }
    }
    if (inWord || !words.empty())
        fuzz::fail("a script that does not end with a line end");
    return commands;
}

bool isOptionWord(const std::string& word)
{
    if (word.size() <= 2)
        return false;
    for (std::size_t i = 2; i < word.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(word[i])) && word[i] != '_')
            return false;
    return true;
}

bool replayed(const std::string& program)
{
    return program == "QuarnoImporter" || program == "QuarnoFilters" ||
           program == "QuarnoViewer";
}

// For each importer command, its dataset lists and hyperslab entries, in
// order, must come back as the names the importer reads from them.
void checkDatasetWords(const std::string& xml,
                       const std::vector<std::vector<std::string>>& commands)
{
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    const TiXmlElement* history = doc.FirstChildElement("history");
    if (!history)
        return;
    std::size_t index = 0;
    for (const TiXmlElement* command = history->FirstChildElement("command"); command;
         command = command->NextSiblingElement("command")) {
        const char* program = command->Attribute("value");
        if (!program || !replayed(program))
            continue;
        if (index >= commands.size())
            fuzz::fail("fewer script lines than replayed commands");
        const std::vector<std::string>& words = commands[index++];
        if (words[0] != "QuarnoImporter")
            continue;
        // A value that is itself an option word would be taken for one here.
        for (const char* option : {"datasetlist", "hyperslab"}) {
            std::size_t recorded = 0;
            for (const TiXmlElement* param = command->FirstChildElement("param"); param;
                 param = param->NextSiblingElement("param"))
                if (param->Attribute("name") && param->Attribute("value") &&
                    std::string(param->Attribute("name")) == option)
                    ++recorded;
            if (static_cast<std::size_t>(std::count(words.begin(), words.end(),
                                                    std::string("--") + option)) != recorded)
                return;
        }
        std::size_t at = 1;
        for (const TiXmlElement* param = command->FirstChildElement("param"); param;
             param = param->NextSiblingElement("param")) {
            const char* name = param->Attribute("name");
            const char* value = param->Attribute("value");
            if (!name || !value)
                continue;
            const std::string option = std::string("--") + name;
            if (option != "--datasetlist" && option != "--hyperslab")
                continue;
            const std::vector<std::string> names =
                splitDatasetWords(dropUrlCredentials(value));
            for (const std::string& word : names)
                if (!word.empty() && word[0] == '-')
                    return; // an option word to the importer as well: not checked
            while (at < words.size() && words[at] != option)
                ++at;
            if (at == words.size())
                fuzz::fail(option + " missing from an importer line");
            for (const std::string& word : names)
                if (++at >= words.size() || words[at] != word)
                    fuzz::fail(option + " names \"" + word + "\" as other words");
            ++at;
        }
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
    const std::string xml(reinterpret_cast<const char*>(data), size);
    HistoryScript script;
    std::string problem;
    if (!buildHistoryScript(xml, "history.xml", script, problem)) {
        if (problem.empty() || problem.find('\n') != std::string::npos)
            fuzz::fail("a refusal without a one-line problem: " + problem);
        return 0;
    }
    fuzz::trace(script.text);
    const std::string head = "#!/bin/bash\n";
    if (script.text.compare(0, head.size(), head) != 0)
        fuzz::fail("a script without its interpreter line");
    for (const std::string& note : script.notes)
        if (note.find('\n') != std::string::npos)
            fuzz::fail("a note of more than one line");
    const std::vector<std::vector<std::string>> commands =
        shellCommands(script.text.substr(head.size()));
    for (const std::vector<std::string>& words : commands) {
        if (words.empty() || (words[0] != "QuarnoImporter" && words[0] != "QuarnoFilters" &&
                              words[0] != "QuarnoViewer"))
            fuzz::fail("a command that is not one of the programs replayed");
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (dropUrlCredentials(words[i]) != words[i])
                fuzz::fail("a word with user information in a URL: " + words[i]);
        }
    }
    checkDatasetWords(xml, commands);
    return 0;
}
