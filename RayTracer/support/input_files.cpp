/*
 * Keeps a per-thread chain of records, linked through outer_, and compares files by device and
 * inode, so links and different spellings of a path still match.
 */
#include "support/input_files.h"

#include <sys/stat.h>

namespace quarno {

namespace {

thread_local ReadFiles* threadRecord = nullptr;

} // namespace

ReadFiles::ReadFiles() : outer_(threadRecord) { threadRecord = this; }

// Records must go in reverse order of creation, or threadRecord could point to a destroyed one.
ReadFiles::~ReadFiles() { threadRecord = outer_; }

std::string ReadFiles::sameAs(const std::string& output) const
{
    struct stat st;
    if (stat(output.c_str(), &st) != 0)
        return std::string();
    for (const File& file : files_)
        if (file.device == st.st_dev && file.inode == st.st_ino)
            return file.path;
    return std::string();
}

void ReadFiles::note(const std::string& path)
{
    struct stat st;
    if (threadRecord && stat(path.c_str(), &st) == 0)
        threadRecord->files_.push_back(File{path, st.st_dev, st.st_ino});
}

} // namespace quarno
