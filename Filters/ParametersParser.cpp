/*
 * Turns command-line words or a parameter file into the option map of a run. Text is trimmed and
 * split first, so it takes the same path through parseWords as words given directly, while file
 * rows go straight into the map. Both paths store with insert, which leaves an existing key alone.
 * Only the file path and an unknown mode can clear ok; parseWords reports nothing.
 */
#include "ParametersParser.h"

#include <cctype>
#include <fstream>
#include <iostream>

#include "ParameterFile.h"
#include "StringUtils.h"

namespace quarno {

namespace {

// "-" followed by anything but a digit starts a key; "-5" is a value.
bool startsKey(const std::string& word)
{
    return !word.empty() && word[0] == '-' &&
           !(word.size() > 1 && std::isdigit(static_cast<unsigned char>(word[1])));
}

// Cuts two characters at the first match, so marker must be exactly two long.
bool eraseFirst(std::string& word, const char* marker)
{
    const std::string::size_type at = word.find(marker);
    if (at == std::string::npos)
        return false;
    word.erase(at, 2);
    return true;
}

} // namespace

ParametersParser::ParametersParser(std::string source, int mode)
{
    if (mode == 1) {
        ok = readParameterFile(source, parameters);
        if (!ok)
            parameters.clear(); // rows read before the refused one are no run
    } else if (mode == 0) {
        parseWords(splitWords(trim(source, " ")));
    } else {
        std::cerr << "Invalid parameters method " << mode << std::endl;
        ok = false;
    }
}

ParametersParser::ParametersParser(const std::vector<std::string>& words)
{
    parseWords(words);
}

bool ParametersParser::readParameterFile(const std::string& path, ParameterMap& map)
{
    std::ifstream file(path);
    if (!file) {
        std::cerr << "Invalid Filter parameters filename" << std::endl;
        return false;
    }
    if (!readParameterLines(file, [&](const std::string& key, const std::string& value) {
            // Entries the caller already had in map also win over the file's rows.
            map.insert({key, value});
        }))
        return false;
    // A read error can end the rows just as the end of the file does.
    if (file.bad()) {
        std::cerr << "Invalid Filter parameters filename" << std::endl;
        return false;
    }
    return true;
}

void ParametersParser::parseWords(const std::vector<std::string>& words)
{
    std::size_t next = 0;
    while (next < words.size()) {
        std::string key = words[next++];
        // After "--a <<x>> y --b 1" the map holds only a = x, because y stops the parse.
        if (key.empty() || key[0] != '-')
            return; // a word where a key belongs ends the options
        key.erase(0, 1);
        if (!key.empty() && key[0] == '-')
            key.erase(0, 1);
        if (next == words.size()) {
            parameters.insert({key, "unknown"});
            return;
        }
        std::string word = words[next++];
        std::string value;
        if (word.find("<<") != std::string::npos) {
            // Quoted value: the words up to ">>" run together without blanks.
            eraseFirst(word, "<<");
            // "<<1" and "2>>" give "12"; with no ">>" the value takes every remaining word.
            for (;;) {
                const bool complete = eraseFirst(word, ">>");
                value += word;
                if (complete || next == words.size())
                    break;
                word = words[next++];
            }
        } else if (startsKey(word)) {
            --next; // read again as the next key
            value = "unknown";
        } else {
            value = word;
            // "--pos 1 -5 --out x" gives pos = "1 -5", since -5 starts no key.
            while (next < words.size() && !startsKey(words[next]))
                value += " " + words[next++];
        }
        parameters.insert({key, value});
    }
}

} // namespace quarno
