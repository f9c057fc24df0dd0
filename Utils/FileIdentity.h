#ifndef QUARNO_FILEIDENTITY_H
#define QUARNO_FILEIDENTITY_H

#include <string>

namespace quarno {

// True when both paths exist and name one file (the same device and inode),
// links and relative paths resolved by the system: how the importer and the
// filters tell that an output would overwrite one of their inputs.
bool sameFile(const std::string& a, const std::string& b);

} // namespace quarno

#endif
