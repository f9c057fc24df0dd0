#ifndef QUARNO_TESTSUPPORT_H
#define QUARNO_TESTSUPPORT_H

// Small helpers shared by the test programs: a private scratch directory,
// whole-file reads and writes, and a listing of what a run left behind.

#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

namespace quarno_test {

// A fresh directory under /tmp, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir()
    {
        char pattern[] = "/tmp/quarno_test_XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    // Removes the tree in process: a shell per scratch directory would cost
    // more than most tests. Links are removed, never followed.
    ~ScratchDir()
    {
        nftw(
            path_.c_str(),
            [](const char* path, const struct stat*, int, FTW*) {
                std::remove(path);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Sorted names of the entries in the directory, "." and ".." excluded.
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// Sorted names of the entries in a directory, "." and ".." excluded; none
// when it cannot be opened.
inline std::vector<std::string> directoryEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> ScratchDir::entries() const { return directoryEntries(path_); }

// The whole file, or nothing when it cannot be opened. Copied in blocks: the
// sanitizer build compiles test code without optimisation, where a copy one
// character at a time costs seconds on the larger tables.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    if (in)
        content << in.rdbuf();
    return content.str();
}

inline void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Float32 values as raw little-endian bytes, and back.
inline std::string floatBytes(const std::vector<float>& values)
{
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4);
}

inline std::vector<float> bytesToFloats(const std::string& bytes)
{
    std::vector<float> values(bytes.size() / 4);
    std::copy(bytes.begin(), bytes.begin() + values.size() * 4,
              reinterpret_cast<char*>(values.data()));
    return values;
}

// Bit patterns, so that NaN payloads and the sign of zero are compared too.
inline uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline std::vector<uint32_t> bitsOf(const std::vector<float>& values)
{
    std::vector<uint32_t> bits;
    bits.reserve(values.size());
    for (float value : values)
        bits.push_back(bitsOf(value));
    return bits;
}

// Values as a raw data file stores them: width bytes each (float32 or
// float64), in the given byte order.
inline std::string rawBytes(const std::vector<double>& values, std::size_t width, bool bigEndian)
{
    std::string bytes;
    for (const double value : values) {
        char slot[8];
        if (width == 8) {
            std::memcpy(slot, &value, 8);
        } else {
            const float narrow = static_cast<float>(value);
            std::memcpy(slot, &narrow, 4);
        }
        if (bigEndian)
            std::reverse(slot, slot + width);
        bytes.append(slot, width);
    }
    return bytes;
}

// The text with every "@" replaced by dir: case tables name files in a
// scratch directory that exists only once the case runs.
inline std::string expandDir(std::string text, const std::string& dir)
{
    for (std::size_t at = text.find('@'); at != std::string::npos;
         at = text.find('@', at + dir.size()))
        text.replace(at, 1, dir);
    return text;
}

} // namespace quarno_test

#endif
