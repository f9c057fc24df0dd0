#include "Display/ImageNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "StringUtils.h"

namespace quarno {

namespace {

std::string cutBefore(const std::string& text, const char* mark)
{
    const std::string::size_type at = text.find(mark);
    return at == std::string::npos ? text : text.substr(0, at);
}

// Where the file name part of a path begins: a directory such as
// "frames.pngs/" is where the user asked the files to go, never part of
// the name that an extension is cut from or a suffix added to.
std::string::size_type fileNameStart(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

} // namespace

std::string imageBaseName(const std::string& outputName)
{
    const std::string::size_type start = fileNameStart(outputName);
    return outputName.substr(0, start) +
           cutBefore(cutBefore(outputName.substr(start), ".png"), ".tga");
}

std::string frameNumberText(long long frame)
{
    std::string digits = std::to_string(frame);
    if (frame >= 0 && digits.size() < 7)
        digits.insert(0, 7 - digits.size(), '0');
    return digits;
}

std::string eyeName(const std::string& viewName, int eye)
{
    const char* suffix = eye == 0 ? "_r" : "_l";
    std::string name = viewName;
    const std::string::size_type at = name.find(".png", fileNameStart(name));
    if (at == std::string::npos)
        return name + suffix;
    return name.insert(at, suffix);
}

std::string pngFileName(const std::string& outputName, bool noDefault, int index)
{
    std::string directory = "./";
    std::string name = outputName;
    if (outputName.find('/') != std::string::npos) {
        directory = getDir(outputName);
        if (directory[0] != '/')
            directory.insert(0, "./");
        name = getName(outputName);
    }
    if (!noDefault)
        return directory + cutBefore(name, ".png") + std::to_string(index) + ".png";
    if (name.find(".png") != std::string::npos)
        return directory + name;
    return directory + name + ".png";
}

std::string cycleListName(const std::string& baseName, int cycleOffset)
{
    return getDir(baseName) + "QSCycleImage" + std::to_string(cycleOffset) + ".txt";
}

bool outputNameWritable(const std::string& outputName)
{
    const int probe =
        open(outputName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (probe >= 0) {
        // Remove only the file this check made, should the name have been
        // taken over meanwhile.
        struct stat made {}, now {};
        const bool known = fstat(probe, &made) == 0;
        close(probe);
        if (known && lstat(outputName.c_str(), &now) == 0 && now.st_dev == made.st_dev &&
            now.st_ino == made.st_ino)
            unlink(outputName.c_str());
        return true;
    }
    if (errno != EEXIST)
        return false;
    struct stat existing {};
    if (lstat(outputName.c_str(), &existing) != 0 || S_ISDIR(existing.st_mode))
        return false;
    if (S_ISREG(existing.st_mode))
        return faccessat(AT_FDCWD, outputName.c_str(), W_OK, AT_EACCESS) == 0;
    // The images go beside a link or device of that name, never through it.
    std::string directory = getDir(outputName);
    if (directory.empty())
        directory = ".";
    return faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace quarno
