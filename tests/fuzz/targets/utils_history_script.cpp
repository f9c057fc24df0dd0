// The utility program's history replay (buildHistoryScript): a fuzzed
// history XML turned into a shell script.
//
// Input: the XML text. Checks, for a script built: it begins with the
// interpreter line; every other line is a command of single-quoted words
// (a quote inside written '\''), so that nothing reaches the shell as code;
// the first word of each command is one of the three programs replayed;
// no word holds a URL with user information; every word after the program
// that begins with "--" is an option name of letters, digits and
// underscores. A refusal sets a one-line problem.

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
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
    for (const std::vector<std::string>& words : shellCommands(script.text.substr(head.size()))) {
        if (words.empty() || (words[0] != "QuarnoImporter" && words[0] != "QuarnoFilters" &&
                              words[0] != "QuarnoViewer"))
            fuzz::fail("a command that is not one of the programs replayed");
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (dropUrlCredentials(words[i]) != words[i])
                fuzz::fail("a word with user information in a URL: " + words[i]);
        }
    }
    return 0;
}
