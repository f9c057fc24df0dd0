#ifndef QUARNO_PARFILE_H
#define QUARNO_PARFILE_H

// The viewer's own parameter file: key=value lines, read whole once and then
// answered by key. A line whose first character is "#" is a comment, a line
// without "=" is passed over; the key is everything before the first "=" and
// the value everything after it, blanks included on both sides; the first
// line of a key wins. A carriage return before a line end is dropped, so a
// file written with CR LF reads as with LF. Keys are matched exactly.
// Prints nothing: the callers word their own messages.
//
// (The ray-tracer's parameter file has a grammar of its own, with trimmed
// keys and "#" comments anywhere; its keys are read with its own parser.)

#include <map>
#include <string>

namespace quarno {

class Parfile {
public:
    explicit Parfile(const std::string& path);

    // True when the file is a regular file that could be opened and read to
    // its end (an empty file too); false leaves no key.
    bool valid() const { return valid_; }
    bool param_present(const std::string& key) const;

    // T = std::string: the value without its trailing blanks and tabs.
    // T = int, float or double: the untrimmed value read by formatted stream
    // extraction (leading blanks skipped, the longest prefix of the type, 0
    // for a value that does not begin with a number). An absent key, and a
    // present one whose value holds no character but blanks, give fallback.
    template <typename T>
    T find(const std::string& key, const T& fallback) const;

    // Removes blanks and tabs from the end of text.
    static void cleanEnd(std::string& text);

private:
    std::map<std::string, std::string> values_;
    bool valid_ = false;
};

template <>
std::string Parfile::find<std::string>(const std::string& key, const std::string& fallback) const;
template <>
int Parfile::find<int>(const std::string& key, const int& fallback) const;
template <>
float Parfile::find<float>(const std::string& key, const float& fallback) const;
template <>
double Parfile::find<double>(const std::string& key, const double& fallback) const;

} // namespace quarno

#endif
