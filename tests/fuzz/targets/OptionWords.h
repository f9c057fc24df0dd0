#ifndef QUARNO_FUZZ_OPTIONWORDS_H
#define QUARNO_FUZZ_OPTIONWORDS_H

#include <string>
#include <vector>

namespace quarno {}
using namespace quarno;

namespace fuzz {

// Whether an importer argument list could make the option parser download
// something: any word that begins like a URL or a logical file name.
inline bool mayReachNetwork(const std::vector<std::string>& words)
{
    for (const std::string& word : words)
        for (const char* scheme : {"http", "ftp", "sftp", "lfn"})
            if (word.compare(0, std::char_traits<char>::length(scheme), scheme) == 0)
                return true;
    return false;
}

} // namespace fuzz

#endif
