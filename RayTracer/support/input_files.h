#ifndef QUARNO_KALEIRO_INPUT_FILES_H
#define QUARNO_KALEIRO_INPUT_FILES_H

// The ray-tracer reads its inputs (parameter file, scene file, palettes,
// particle files) front to back as whole files. A directory cannot be read
// that way, and opening a pipe or a socket would wait for a writer that
// may never come: such a path is refused before it is opened.

#include <sys/types.h>

#include <string>
#include <vector>

#include "FileIdentity.h"

namespace quarno {

// The data files a job has opened, by identity, so that no output of the
// job replaces one of them, whatever its name or the links on the way: the
// readers build some names themselves (snapshot numbers, file parts,
// directories). A record is the record of the thread that made it (a job
// runs on one thread; jobs on other threads keep their own) until it goes,
// when the one it replaced is back.
class ReadFiles {
public:
    ReadFiles();
    ~ReadFiles();
    ReadFiles(const ReadFiles&) = delete;
    ReadFiles& operator=(const ReadFiles&) = delete;

    // The path under which the file that output leads to was read; "" when
    // output is none of them (or not there yet).
    std::string sameAs(const std::string& output) const;

    // Notes the file at path in the calling thread's record, if there is
    // one. The readers call it for every file they open.
    static void note(const std::string& path);

private:
    struct File {
        std::string path;
        dev_t device;
        ino_t inode;
    };
    std::vector<File> files_;
    ReadFiles* outer_;
};

} // namespace quarno

#endif
