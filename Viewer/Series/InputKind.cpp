#include "Series/InputKind.h"

#include <sys/stat.h>

#include <ostream>

namespace quarno {

std::string nonRegularKind(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return "";
    if (S_ISDIR(status.st_mode))
        return "a directory";
    if (S_ISFIFO(status.st_mode))
        return "a named pipe";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    return "a device";
}

bool checkInputKind(const std::string& path, const std::string& role, std::ostream& errors)
{
    const std::string kind = nonRegularKind(path);
    if (kind.empty())
        return true;
    errors << "Cannot read the " << role << " " << path << ": it is " << kind << std::endl;
    return false;
}

} // namespace quarno
