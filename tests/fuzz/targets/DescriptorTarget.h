#ifndef QUARNO_FUZZ_DESCRIPTORTARGET_H
#define QUARNO_FUZZ_DESCRIPTORTARGET_H

// Descriptor readers on "<descriptor>@@FILE@@<f1>@@FILE@@<f2>...": the
// descriptor is written as "descriptor.txt" in the scratch directory and the
// following parts as the data files "f1" to "f4" beside it. readData runs
// only when every data file named is one of the scratch directory's
// regular files: remote names and other local files are not followed.

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace quarno {}
using namespace quarno;

namespace fuzz {

const std::size_t kMaxDataFiles = 4;

// Writes the descriptor and data files; returns the descriptor's path.
inline std::string writeDescriptorFiles(const uint8_t* data, size_t size)
{
    const auto parts = splitParts(data, size, 1 + kMaxDataFiles);
    resetScratch();
    const std::string descriptor = scratchPath("descriptor.txt");
    writeFile(descriptor, parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i)
        writeFile(scratchPath("f" + std::to_string(i)), parts[i]);
    return descriptor;
}

// Whether readData may follow the data files a descriptor named.
inline bool mayFollow(const std::vector<std::string>& files)
{
    for (const std::string& file : files)
        if (!isScratchFile(file))
            return false;
    return true;
}

} // namespace fuzz

#endif
