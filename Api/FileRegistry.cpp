/*
 * Keeps lists of created files by owner, and tells whether a run put a file at a path. Owners are
 * compared by address only and never dereferenced. Each access to a registry's entries goes
 * through lockRegistries, which holds one process-wide mutex and sets up the fork handlers before
 * it first locks. Paths are stored as given, so callers make them absolute first, for instance
 * with absolutePath.
 */
#include "FileRegistry.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "FileIO.h"

namespace quarno {

namespace {

// The mutex is not recursive: a thread that holds it must not call a registry method or fork, as
// the fork handler would lock it again.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

// A fork while another thread changes a registry would leave the child with
// the lock held for ever: the fork waits for the change to end.
void lockBeforeFork() { registryLock().lock(); }
// Runs in both parent and child. The child's only thread is the copy of the one that took the lock
// before the fork, so each process releases its own copy.
void unlockAfterFork() { registryLock().unlock(); }

std::unique_lock<std::mutex> lockRegistries()
{
    static std::once_flag forkHandlers;
    // Registered once, since a second set of handlers would lock the mutex twice in one fork and
    // hang.
    std::call_once(forkHandlers,
                   [] { pthread_atfork(lockBeforeFork, unlockAfterFork, unlockAfterFork); });
    return std::unique_lock<std::mutex>(registryLock());
}

} // namespace

void FileRegistry::add(const void* owner, const std::string& path)
{
    const auto lock = lockRegistries();
    entries.push_back({owner, path});
}

void FileRegistry::removeFilesOf(const void* owner)
{
    // The owner's paths are moved out under the lock and the files removed after it is released,
    // so slow disk work does not hold up other threads or a fork. The entries are already gone by
    // then, so a second call for this owner does not take them again.
    std::vector<std::string> doomed;
    {
        const auto lock = lockRegistries();
        std::vector<Entry> kept;
        for (Entry& entry : entries) {
            if (entry.owner == owner)
                doomed.push_back(std::move(entry.path));
            else
                kept.push_back(std::move(entry));
        }
        entries.swap(kept);
    }
    for (const std::string& path : doomed)
        removeOutput(path);
}

// Returns copies, so the caller can walk them without the lock while other threads change the
// registry.
std::vector<std::string> FileRegistry::filesOf(const void* owner) const
{
    const auto lock = lockRegistries();
    std::vector<std::string> paths;
    for (const Entry& entry : entries)
        if (entry.owner == owner)
            paths.push_back(entry.path);
    return paths;
}

// Each family has its own registry, made on first use. Removing an owner's files from one leaves
// what the same owner registered in another.
FileRegistry& importFiles()
{
    static FileRegistry registry;
    return registry;
}

FileRegistry& filterFiles()
{
    static FileRegistry registry;
    return registry;
}

FileRegistry& viewFiles()
{
    static FileRegistry registry;
    return registry;
}

FileRegistry& childFiles()
{
    static FileRegistry registry;
    return registry;
}

std::string absolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    // PATH_MAX is only a first size: the buffer doubles while getcwd reports ERANGE, and any other
    // error gives "".
    std::vector<char> buffer(PATH_MAX);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    std::string directory = buffer.data();
    // The root directory already ends in a slash, so "a" becomes "/a" there and not "//a". Parts
    // such as ".." are kept as written.
    if (directory.empty() || directory.back() != '/')
        directory += '/';
    return directory + path;
}

FileSnapshot::FileSnapshot(const std::string& path) : path(path)
{
    // When stat fails, existed stays false and createdSince never reads before.
    existed = stat(path.c_str(), &before) == 0;
}

bool FileSnapshot::createdSince() const
{
    struct stat after;
    if (stat(path.c_str(), &after) != 0 || !S_ISREG(after.st_mode))
        return false;
    // With nothing there before, any regular file now counts as created. The device is compared
    // below along with the inode because inode numbers are unique only within one device.
    if (!existed)
        return true;
    // Outputs are written beside their target and renamed over it: a new
    // inode. A file changed in place shows a new modification time.
    return after.st_ino != before.st_ino || after.st_dev != before.st_dev ||
           after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
           after.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
}

} // namespace quarno
