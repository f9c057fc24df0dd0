#ifndef QUARNO_FILEIO_H
#define QUARNO_FILEIO_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarno {

// Every output of the programs (tables, headers, text, lists, VOTables,
// history) reaches its file through the functions below, so that three rules
// hold everywhere:
// - a path that names a device, a pipe or a socket is written in place, and
//   never renamed over, truncated or removed: with /dev/null as an output a
//   run must not destroy /dev/null;
// - a path that is a symbolic link stays a link: the file it leads to is
//   written (created when missing) instead;
// - a directory is never an output.

// What an output path leads to once its symbolic links are followed.
enum class OutputKind {
    Missing,   // nothing there yet (or a link to nothing): created
    Regular,   // an ordinary file: replaced
    Directory, // refused
    Special,   // a device, pipe or socket: written in place
};

struct OutputPlace {
    OutputKind kind = OutputKind::Missing;
    // The file actually written: the path with its links followed (the path
    // itself when it is no link).
    std::string target;
    bool viaLink = false;
};

// Follows the links of path (the last component, as often as it is a link).
// false with errno set when that cannot be done (a loop, no permission).
bool locateOutput(const std::string& path, OutputPlace& place);

// How an output is written: front to back, or at positions (table data),
// which a pipe cannot take.
enum class OutputAccess { InOrder, Seeking };

// false for a pipe or socket at target (links followed), which cannot take
// data written at positions; true for anything else, a device included
// (whether a device can seek shows only once it is open).
bool takesPositionedWrites(const std::string& target);

// An output file being written. A new or regular output is written to a
// fresh hidden file beside its target that commit() renames onto the target,
// so the old file stays whole until the new one is complete and a link at
// the path stays a link. A device or pipe is written in place (refused for
// Seeking when it cannot seek). Destroyed uncommitted, the fresh file goes;
// nothing that existed before is ever removed.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // false when the path cannot take the output; reason() says why.
    bool open(const std::string& path, OutputAccess access = OutputAccess::InOrder);
    // Appends (each call continues where the last one ended).
    bool write(const void* data, std::size_t size);
    bool writeAt(const void* data, std::size_t size, uint64_t offset);
    // Closes the file and puts it in place.
    bool commit();
    // Closes the file and removes the fresh file, if any.
    void discard();

    int fd() const { return fd_; }
    // True for a device or pipe written where it is.
    bool inPlace() const { return inPlace_; }
    // The file the output lands in (links followed).
    const std::string& target() const { return target_; }
    // Why the last call failed, for "Cannot write <path>: <reason>".
    const std::string& reason() const { return reason_; }

private:
    bool fail(const std::string& why);
    bool failErrno();

    int fd_ = -1;
    bool inPlace_ = false;
    bool keepMode_ = false;
    unsigned mode_ = 0;
    std::string target_;
    std::string temporary_;
    std::string reason_;
};

// How openOutputDirectly treats a regular file already in the output's
// place (or at a link's target).
enum class ExistingFile {
    Truncate,  // written over
    Refuse,    // fails with EEXIST: the caller's run removed the old output, so
               // a file found there now is someone else's and stays untouched
};

// Opens an output for writing where it is (no fresh file, no rename): a
// device or pipe in place, a link's target, a new file, or a regular file
// as existing says. For writers that own no old file: the callers' run has
// removed the old output of that name already. -1 with reason set on failure.
int openOutputDirectly(const std::string& path, OutputAccess access, std::string& reason,
                       ExistingFile existing = ExistingFile::Truncate);

// Gives the finished regular file from the output path to: renamed onto the
// file to leads to (a link stays a link), or copied in order into a device
// or pipe, which stays, and from removed. Refused for a directory. false
// with reason set on failure (from is then left in place).
bool moveOutput(const std::string& from, const std::string& to, std::string& reason);

// Removes what a failed run wrote at path: the regular file its links lead
// to. The link itself, a device, a pipe or a directory is never removed.
void removeOutput(const std::string& path);

// Replaces path's content as a whole through an OutputFile. false on any
// failure (no message: callers report).
bool writeTextFile(const std::string& path, const std::string& content);

// Positioned transfers that loop until all bytes moved. readAt returns the
// number of bytes read (less than size only at end of file), or -1 on error;
// writeAt returns false on any error.
ssize_t readAt(int fd, void* buffer, std::size_t size, off_t offset);
bool writeAt(int fd, const void* buffer, std::size_t size, off_t offset);
// Writes at the descriptor's position, looping until all bytes moved (the
// only way into a pipe); false on any error.
bool writeInOrder(int fd, const void* buffer, std::size_t size);

// Reads count float32 values at byte offset, reversing their bytes when swap
// is set. Returns the number of values read (fewer only at end of file) or -1.
// Large reads go through a small cached buffer: the kernel's copy into a huge
// destination array is several times slower than this two-step copy. Reads
// of tens of megabytes are read in pieces on several threads; values past
// a short end may then be overwritten too.
ssize_t readFloatsAt(int fd, float* out, std::size_t count, off_t offset, bool swap);
// readFloatsAt with a piece of at least valuesPerReader values per thread.
ssize_t readFloatsInPieces(int fd, float* out, std::size_t count, off_t offset, bool swap,
                           std::size_t valuesPerReader);

} // namespace quarno

#endif
