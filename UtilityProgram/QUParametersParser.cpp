/*
 * Splits an option text into words and walks them once, left to right, to fill the map that the
 * getter and printSelf read. The constructor does all the work, so the map is complete once the
 * object exists. The trim helpers keep no state.
 */
#include "QUParametersParser.h"

#include <cctype>
#include <iostream>
#include <vector>

namespace quarno {

namespace {

// A dash followed by anything but a digit (a lone dash too) starts an
// option; "-5" is a value.
bool startsOption(const std::string& word)
{
    return !word.empty() && word[0] == '-' &&
           !(word.size() > 1 && std::isdigit(static_cast<unsigned char>(word[1])));
}

} // namespace

QUParametersParser::QUParametersParser(std::string text)
{
    const std::vector<std::string> words = splitWords(trim(text, " "));
    std::size_t next = 0;
    // Only the first word can end the parse here, because the value loop below stops at nothing
    // but an option or the end. A leading "-5" passes this test and becomes an option named "5".
    while (next < words.size() && !words[next].empty() && words[next][0] == '-') {
        std::string name = words[next++].substr(1);
        if (!name.empty() && name[0] == '-')
            name.erase(0, 1);
        std::string value = "unknown";
        if (next < words.size() && !startsOption(words[next])) {
            value = words[next++];
            // Joins the further words: "--shift -5 3" gives "-5 3" under "shift".
            while (next < words.size() && !startsOption(words[next]))
                value += " " + words[next++];
        }
        // insert leaves an existing entry alone, which keeps the first value of a repeated option.
        parameters.insert({name, value});
    }
}

void QUParametersParser::printSelf() const { printSelf(std::cout); }

void QUParametersParser::printSelf(std::ostream& out) const
{
    out << "Printing parameters..." << '\n';
    for (const auto& entry : parameters)
        out << entry.first << ": " << entry.second << '\n';
    out.flush();
}

std::string QUParametersParser::trimRight(const std::string& text, const std::string& chars)
{
    const std::string::size_type last = text.find_last_not_of(chars);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string QUParametersParser::trimLeft(const std::string& text, const std::string& chars)
{
    const std::string::size_type first = text.find_first_not_of(chars);
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string QUParametersParser::trim(const std::string& text, const std::string& chars)
{
    return trimLeft(trimRight(text, chars), chars);
}

} // namespace quarno
