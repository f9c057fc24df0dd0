#include "Options/Parfile.h"

#include <fstream>
#include <utility>

#include "Record/OptionValues.h"
#include "FileIdentity.h"

namespace quarno {

Parfile::Parfile(const std::string& path)
{
    // A pipe would keep the reading waiting for ever, a directory or device
    // holds no lines: only a regular file is a parameter file.
    if (!unreadableInputKind(path, InputKinds::RegularOnly).empty())
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return;
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t sign = line.find('=');
        if (sign == std::string::npos)
            continue;
        values.emplace(line.substr(0, sign), line.substr(sign + 1)); // first line wins
    }
    // getline stops at the end of the file or at a read error; only the
    // first is a file read whole (a directory opens, but cannot be read).
    if (in.bad() || !in.eof())
        return;
    values_ = std::move(values);
    valid_ = true;
}

bool Parfile::param_present(const std::string& key) const { return values_.count(key) != 0; }

void Parfile::cleanEnd(std::string& text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
}

template <>
std::string Parfile::find<std::string>(const std::string& key, const std::string& fallback) const
{
    const auto entry = values_.find(key);
    if (entry == values_.end())
        return fallback;
    std::string value = entry->second;
    cleanEnd(value);
    return value;
}

namespace {

template <typename T>
T findNumber(const std::map<std::string, std::string>& values, const std::string& key,
             const T& fallback)
{
    const auto entry = values.find(key);
    T number = fallback;
    if (entry != values.end())
        extractNumber(entry->second, number);
    return number;
}

} // namespace

template <>
int Parfile::find<int>(const std::string& key, const int& fallback) const
{
    return findNumber(values_, key, fallback);
}

template <>
float Parfile::find<float>(const std::string& key, const float& fallback) const
{
    return findNumber(values_, key, fallback);
}

template <>
double Parfile::find<double>(const std::string& key, const double& fallback) const
{
    return findNumber(values_, key, fallback);
}

} // namespace quarno
