/*
 * Asks what kind of input bars the reading of path, where empty text means none, and words the
 * refusal by role.
 */
#include "Series/InputKind.h"

#include <ostream>

#include "FileIdentity.h"

namespace quarno {

bool checkInputKind(const std::string& path, const std::string& role, std::ostream& errors)
{
    const std::string kind = unreadableInputKind(path, InputKinds::RegularOnly);
    if (kind.empty())
        return true;
    errors << "Cannot read the " << role << " " << path << ": it is " << kind << std::endl;
    return false;
}

} // namespace quarno
