#ifndef QUARNO_FUZZ_VIEWERTARGET_H
#define QUARNO_FUZZ_VIEWERTARGET_H

// What the viewer's, the utility program's and the interface's targets
// share: the side files of a viewer run written from the parts of one input,
// the "@/" spelling of the scratch directory in fuzzed paths, and the word
// lists of the command-line targets.
//
// The viewer's option parser opens the files its options name (the table
// and its header, a cycle file, a palette, a renderer parameter file). A
// fuzzed path is only allowed inside the scratch directory: "@/" in a word
// stands for it, and an input with any other "/" is passed over, so that a
// name never reaches /dev or a pipe.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"

namespace fuzz {

// The side files a viewer input may bring, in the order of its parts after
// the first: the table's header, a cycle file, a palette file and a renderer
// parameter file. The table's data file "t.bin" is always written (a few
// bytes): the parser only checks that it opens.
inline const std::vector<std::string>& viewerSideFiles()
{
    static const std::vector<std::string> names = {"t.bin.head", "c.txt", "p.txt", "k.par"};
    return names;
}

// Writes "t.bin" and the side files from parts[1...] into the scratch
// directory (after resetScratch).
inline void writeViewerSideFiles(const std::vector<std::string_view>& parts)
{
    writeFile(scratchPath("t.bin"), std::string(48, '\0'));
    for (std::size_t i = 1; i < parts.size() && i <= viewerSideFiles().size(); ++i)
        writeFile(scratchPath(viewerSideFiles()[i - 1]), parts[i]);
}

// text with every "@/" replaced by the scratch directory; false when a "/"
// is left that is not part of one (a path outside the scratch directory).
inline bool scratchPaths(std::string_view text, std::string& result)
{
    result.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '@' && i + 1 < text.size() && text[i + 1] == '/') {
            result += scratchDir();
            ++i;
        } else if (text[i] == '/') {
            return false;
        } else {
            result += text[i];
        }
    }
    return true;
}

} // namespace fuzz

#endif
