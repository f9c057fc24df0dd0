#include "StringUtils.h"

#include <strings.h>

#include <cstdio>

namespace quarno {

std::string getDir(std::string path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string getName(std::string path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string getExt(std::string path)
{
    const std::string::size_type dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string trimRight(const std::string& text, const std::string& set)
{
    const std::string::size_type last = text.find_last_not_of(set);
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string trimLeft(const std::string& text, const std::string& set)
{
    const std::string::size_type first = text.find_first_not_of(set);
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string trim(const std::string& text, const std::string& set)
{
    return trimLeft(trimRight(text, set), set);
}

int iCompare(std::string a, std::string b)
{
    return strcasecmp(a.c_str(), b.c_str());
}

void findAndReplace(std::string& text, char from, char to)
{
    // One pass: searching again from the start after each replacement would
    // never end when from equals to.
    if (from == to)
        return;
    for (char& c : text)
        if (c == from)
            c = to;
}

std::string formatGeneral(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::vector<std::string> splitWords(const std::string& text)
{
    // White space as the standard streams see it in the C locale. Large
    // texts (whole limits files) are split too: no stream per call.
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

} // namespace quarno
