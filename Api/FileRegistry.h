#ifndef QUARNO_API_FILEREGISTRY_H
#define QUARNO_API_FILEREGISTRY_H

// The files that a family's records made the interface create: list files
// written by the set-up functions, tables written by the runners. Each
// record's Clean (QF_Init too) removes what that record registered, and
// only that: a host running jobs on several records never has one job's
// files removed by another record's Clean.

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

namespace quarno {

class FileRegistry {
public:
    // Remembers path (absolute) as a file that owner's work created. The
    // same path may be registered more than once; it is removed once.
    void add(const void* owner, const std::string& path);
    // Removes every file owner registered, first to last, and forgets them.
    // A file already gone is passed over. Links, devices, pipes and
    // directories are never removed (a link's regular target is).
    void removeFilesOf(const void* owner);
    // owner's registered paths in order (for tests and diagnostics).
    std::vector<std::string> filesOf(const void* owner) const;

private:
    struct Entry {
        const void* owner;
        std::string path;
    };
    std::vector<Entry> entries;
};

// The process's registries of the import and filter families. Changes to
// them never overlap (one lock for all, made safe across fork).
FileRegistry& importFiles();
FileRegistry& filterFiles();
// The view family's cycle files and ray-tracer parameter files.
FileRegistry& viewFiles();
// The temporary files of a process-mode job's child, registered to its job
// by the parent before the fork: a child killed before it removes them
// leaves them to the QA_Wait that collects it.
FileRegistry& childFiles();

// path made absolute against the current working directory, so that a
// later change of directory does not change the file a name stands for.
// "" when the working directory cannot be read.
std::string absolutePath(const std::string& path);

// What stood at a path before a run: tells afterwards whether the run put a
// file there (a new one, or one that replaced the old).
class FileSnapshot {
public:
    explicit FileSnapshot(const std::string& path);
    bool createdSince() const;

private:
    std::string path;
    bool existed = false;
    struct stat before {};
};

} // namespace quarno

#endif
