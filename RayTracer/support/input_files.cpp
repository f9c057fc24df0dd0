#include "support/input_files.h"

#include <sys/stat.h>

namespace quarno {

std::string unreadableInputKind(const std::string& path)
{
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return std::string();
    if (S_ISDIR(st.st_mode))
        return "it is a directory";
    if (S_ISFIFO(st.st_mode))
        return "it is a pipe";
    if (S_ISSOCK(st.st_mode))
        return "it is a socket";
    return std::string();
}

} // namespace quarno
