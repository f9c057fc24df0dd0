/*
 * Resolves an output path to the thing its links lead to, then creates, replaces or streams into
 * it by kind, and moves bytes and float arrays at explicit offsets. locateOutput decides the kind
 * first, and OutputFile, openOutputDirectly, moveOutput and removeOutput act on its answer. An
 * OutputFile goes through open, then write or writeAt, then commit; a failure on the way discards
 * the unfinished file and keeps the reason. Float reads are built on readAt, either on the calling
 * thread or split over several that share one descriptor.
 */
#include "FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ByteOrder.h"
#include "LargePages.h"
#include "RunSettings.h"
#include "RunShares.h"
#include "StringUtils.h"
#include "TempFile.h"

namespace quarno {

namespace {

// More links than this in a row is a loop (the kernel's own limit).
constexpr int kMaxLinkHops = 40;

std::string readLinkText(const std::string& path)
{
    std::vector<char> text(256);
    for (;;) {
        const ssize_t got = readlink(path.c_str(), text.data(), text.size());
        if (got < 0)
            return std::string();
        // readlink cuts a long text silently, so only a result shorter than the buffer is known to
        // be whole. A 300-character link fills the 256 bytes, the buffer doubles to 512, and the
        // second call returns 300.
        if (static_cast<std::size_t>(got) < text.size())
            return std::string(text.data(), static_cast<std::size_t>(got));
        text.resize(text.size() * 2);
    }
}

// Opens a device, pipe or socket where it is. A pipe or socket cannot be
// written at positions, and is refused for that before it is opened: opening
// a pipe waits for a reader.
int openSpecial(const std::string& target, OutputAccess access, std::string& reason)
{
    struct stat status;
    if (stat(target.c_str(), &status) != 0) {
        reason = std::strerror(errno);
        return -1;
    }
    if (access == OutputAccess::Seeking && !takesPositionedWrites(target)) {
        reason = "a pipe or socket cannot take data written at positions";
        return -1;
    }
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    // A character device can open for writing and still have no position; asking for the current
    // offset shows that without moving or writing anything.
    if (access == OutputAccess::Seeking && lseek(fd, 0, SEEK_CUR) < 0) {
        close(fd);
        reason = "the device cannot take data written at positions";
        return -1;
    }
    return fd;
}

} // namespace

bool takesPositionedWrites(const std::string& target)
{
    // A target that stat cannot find counts as able, since the output created there will be a
    // regular file.
    struct stat status;
    return stat(target.c_str(), &status) != 0 ||
           !(S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

bool writeInOrder(int fd, const void* data, std::size_t size)
{
    const char* in = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, in, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // A write of zero bytes sets no errno, so one is supplied here; callers build their
            // message from it.
            if (put == 0)
                errno = EIO;
            return false;
        }
        in += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The links are walked one at a time because a link to nothing must still yield the name of the
// file to create. On failure errno is left for the caller to report.
bool locateOutput(const std::string& path, OutputPlace& place)
{
    place = OutputPlace();
    std::string current = path;
    // Hop 0 looks at the path itself, so 40 links can be followed and the thing after them still
    // examined; a 41st link ends in ELOOP.
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0) {
            // Only ENOENT means nothing is there yet. Other errors, such as a directory that may
            // not be searched, leave the kind unknown and must not pass as Missing.
            if (errno != ENOENT)
                return false;
            place.kind = OutputKind::Missing;
            place.target = current;
            return true;
        }
        if (!S_ISLNK(status.st_mode)) {
            place.target = current;
            place.kind = S_ISREG(status.st_mode)   ? OutputKind::Regular
                         : S_ISDIR(status.st_mode) ? OutputKind::Directory
                                                   : OutputKind::Special;
            return true;
        }
        const std::string link = readLinkText(current);
        if (link.empty())
            return false;
        place.viaLink = true;
        // A relative link counts from the directory holding the link, not the working directory:
        // /data/out leading to runs/a becomes /data/runs/a. No separator is added here, so getDir
        // has to end its result with the slash.
        current = link[0] == '/' ? link : getDir(current) + link;
    }
    errno = ELOOP;
    return false;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::fail(const std::string& why)
{
    // The reason is stored before the clean-up, whose close and unlink may change errno. The file
    // is closed afterwards, so a further write fails with EBADF and replaces this reason.
    reason_ = why;
    discard();
    return false;
}

bool OutputFile::failErrno() { return fail(std::strerror(errno ? errno : EIO)); }

bool OutputFile::open(const std::string& path, OutputAccess access)
{
    // Opening again drops an earlier output that was not committed.
    discard();
    reason_.clear();
    inPlace_ = false;
    keepMode_ = false;
    OutputPlace place;
    if (!locateOutput(path, place))
        return failErrno();
    target_ = place.target;
    if (place.kind == OutputKind::Directory)
        return fail("it is a directory");
    if (place.kind == OutputKind::Special) {
        fd_ = openSpecial(target_, access, reason_);
        // temporary_ stays empty for a device or pipe, which is how commit knows not to rename and
        // discard knows not to unlink.
        inPlace_ = fd_ >= 0;
        return inPlace_;
    }
    struct stat old;
    if (place.kind == OutputKind::Regular && stat(target_.c_str(), &old) == 0) {
        // The rename puts a new inode in the old file's place, so the old permission bits are
        // carried over by hand; fchmod applies them without the umask.
        keepMode_ = true;
        mode_ = old.st_mode & 07777;
    }
    // A short name: a long output name cannot push it past the name limit.
    fd_ = openTempFile(getDir(target_), ".quarno-", ".part", 0666, temporary_);
    if (fd_ < 0) {
        // No file was made, so discard must find no name to unlink.
        temporary_.clear();
        return failErrno();
    }
    if (keepMode_ && fchmod(fd_, static_cast<mode_t>(mode_)) != 0)
        return failErrno();
    return true;
}

bool OutputFile::write(const void* data, std::size_t size)
{
    if (fd_ < 0)
        return fail(std::strerror(EBADF));
    return writeInOrder(fd_, data, size) || failErrno();
}

bool OutputFile::writeAt(const void* data, std::size_t size, uint64_t offset)
{
    if (fd_ < 0)
        return fail(std::strerror(EBADF));
    // The free writeAt returns false without setting errno when pwrite moves nothing. Clearing it
    // first keeps a stale error out of the message; failErrno turns 0 into EIO.
    errno = 0;
    return quarno::writeAt(fd_, data, size, static_cast<off_t>(offset)) || failErrno();
}

bool OutputFile::commit()
{
    if (fd_ < 0)
        return fail(std::strerror(EBADF));
    const int fd = fd_;
    // The descriptor is given up before close, even if close fails: otherwise discard would close
    // the same number again, which another thread may have been handed by then.
    fd_ = -1;
    if (close(fd) != 0)
        return failErrno();
    // Both names are in one directory, so the rename swaps the file in one step. If it fails,
    // temporary_ is still set and discard removes the fresh file.
    if (!temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0)
        return failErrno();
    temporary_.clear();
    return true;
}

// May be called repeatedly, since each resource is forgotten once released. Bytes already sent to
// a device or pipe stay sent.
void OutputFile::discard()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        unlink(temporary_.c_str());
    temporary_.clear();
}

int openOutputDirectly(const std::string& path, OutputAccess access, std::string& reason,
                       ExistingFile existing)
{
    OutputPlace place;
    if (!locateOutput(path, place)) {
        reason = std::strerror(errno);
        return -1;
    }
    if (place.kind == OutputKind::Directory) {
        reason = "it is a directory";
        return -1;
    }
    if (place.kind == OutputKind::Special)
        return openSpecial(place.target, access, reason);
    // O_EXCL also fails on a symbolic link, even one to nothing, so the open below uses the
    // resolved target rather than the caller's path.
    const int onExisting = existing == ExistingFile::Truncate ? O_TRUNC : O_EXCL;
    const int fd = open(place.target.c_str(), O_WRONLY | O_CREAT | onExisting | O_CLOEXEC, 0666);
    if (fd < 0)
        reason = std::strerror(errno);
    return fd;
}

bool moveOutput(const std::string& from, const std::string& to, std::string& reason)
{
    OutputPlace place;
    if (!locateOutput(to, place)) {
        reason = std::strerror(errno);
        return false;
    }
    if (place.kind == OutputKind::Directory) {
        reason = "it is a directory";
        return false;
    }
    if (place.kind != OutputKind::Special) {
        // rename does not cross file systems: from has to be on the one that holds the target, or
        // this fails with EXDEV.
        if (std::rename(from.c_str(), place.target.c_str()) == 0)
            return true;
        reason = std::strerror(errno);
        return false;
    }
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const int out = openSpecial(place.target, OutputAccess::InOrder, reason);
    bool copied = out >= 0;
    std::vector<char> block(1 << 20);
    while (copied) {
        const ssize_t got = read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Zero is the end of the source and completes the copy; a negative result is a read
            // error.
            copied = got == 0;
            break;
        }
        copied = writeInOrder(out, block.data(), static_cast<std::size_t>(got));
    }
    if (!copied && reason.empty())
        reason = std::strerror(errno ? errno : EIO);
    close(in);
    // A failed close counts as a failed copy, but must not replace the reason of an earlier
    // failure.
    if (out >= 0 && close(out) != 0 && copied) {
        copied = false;
        reason = std::strerror(errno);
    }
    // The source goes only after the last close succeeded, so a failed copy leaves the data
    // intact.
    if (copied)
        unlink(from.c_str());
    return copied;
}

void removeOutput(const std::string& path)
{
    OutputPlace place;
    if (locateOutput(path, place) && place.kind == OutputKind::Regular)
        unlink(place.target.c_str());
}

bool writeTextFile(const std::string& path, const std::string& content)
{
    OutputFile file;
    // When write or commit is not reached or fails, the unfinished file is gone by the time file
    // is destroyed, and the old content stands.
    return file.open(path) && file.write(content.data(), content.size()) && file.commit();
}

// pread leaves the descriptor's own position alone, so several threads can read through one
// descriptor. An error after some bytes arrived still gives -1, not the partial count.
ssize_t readAt(int fd, void* buffer, std::size_t size, off_t offset)
{
    char* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, out + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool writeAt(int fd, const void* buffer, std::size_t size, off_t offset)
{
    const char* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = pwrite(fd, in + done, size - done, offset + static_cast<off_t>(done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (put == 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

namespace {

// readFloatsAt on the calling thread alone.
ssize_t readFloatsHere(int fd, float* out, std::size_t count, off_t offset, bool swap)
{
    const std::size_t kBounceValues = 32768; // 128 KiB: stays in the L2 cache
    // Below 262144 values (1 MiB) the data is read straight into out and swapped there.
    if (count < 8 * kBounceValues) {
        const ssize_t got = readAt(fd, out, count * 4, offset);
        if (got < 0)
            return -1;
        if (swap)
            swapFloatsInPlace(out, static_cast<std::size_t>(got) / 4);
        // Bytes of an incomplete last value are not counted: 10 bytes before the end of the file
        // give 2 values.
        return got / 4;
    }
    // On the stack: this runs on the threads of a read in pieces, and the
    // first allocation on a thread makes it a heap of its own, whose mapping
    // calls queue behind those of every other job of the process.
    alignas(64) float bounce[kBounceValues];
    touchPages(bounce, sizeof bounce);
    std::size_t done = 0;
    while (done < count) {
        // A read of 300000 values makes nine full rounds of 32768 and a last one of 5088.
        const std::size_t want = std::min(kBounceValues, count - done);
        const ssize_t got = readAt(fd, bounce, want * 4, offset + static_cast<off_t>(done * 4));
        if (got < 0)
            return -1;
        const std::size_t values = static_cast<std::size_t>(got) / 4;
        copyFloatsStreaming(out + done, bounce, values, swap);
        done += values;
        if (values < want)
            break;
    }
    return static_cast<ssize_t>(done);
}

} // namespace

ssize_t readFloatsAt(int fd, float* out, std::size_t count, off_t offset, bool swap)
{
    // One thread copies from the page cache at a few GB/s, a fraction of
    // what the memory moves: reads of tens of megabytes are cut into
    // pieces read side by side.
    return readFloatsInPieces(fd, out, count, offset, swap, std::size_t(8) << 20);
}

ssize_t readFloatsInPieces(int fd, float* out, std::size_t count, off_t offset, bool swap,
                           std::size_t valuesPerReader)
{
    const std::size_t kMostReaders = 8;
    // At least 1 as the divisor keeps a zero valuesPerReader from dividing by zero. With the
    // 8388608 values readFloatsAt passes, cutting starts at 16777216 values, or 64 MiB.
    const std::size_t byWork = count / std::max<std::size_t>(valuesPerReader, 1);
    // The CPU count is asked for only when the read is long enough to cut:
    // a chunked reader makes many short reads, each would pay the call.
    if (byWork < 2)
        return readFloatsHere(fd, out, count, offset, swap);
    const std::size_t readers = std::min<std::size_t>({kMostReaders, availableCpus(), byWork});
    if (readers < 2)
        return readFloatsHere(fd, out, count, offset, swap);
    // Rounded up so the pieces cover everything: 10 values for 4 readers give a share of 3, starts
    // 0, 3, 6, 9 and lengths 3, 3, 3, 1. With 9 values for 8 readers the share is 2 and the last
    // three pieces are empty; the clamp in firstOf keeps their lengths from wrapping below zero.
    const std::size_t share = (count + readers - 1) / readers;
    const auto firstOf = [&](std::size_t r) { return std::min(count, r * share); };
    const auto lengthOf = [&](std::size_t r) { return std::min(share, count - firstOf(r)); };
    std::vector<ssize_t> got(readers);
    runShares(static_cast<unsigned>(readers), [&](unsigned r) {
        // Each reader writes its own slot of got and its own stretch of out, so no lock is needed.
        got[r] = readFloatsHere(fd, out + firstOf(r), lengthOf(r),
                                offset + static_cast<off_t>(firstOf(r) * 4), swap);
    });
    // What one read from the start would have given: the values up to the
    // first piece that came short, or -1 when a piece before it failed.
    std::size_t done = 0;
    // The order of the pieces matters: with three pieces of 100 returning 100, 40 and -1, the
    // result is 140, because a single read would have stopped before reaching the failure.
    for (std::size_t r = 0; r < readers; ++r) {
        if (got[r] < 0)
            return -1;
        done += static_cast<std::size_t>(got[r]);
        if (static_cast<std::size_t>(got[r]) < lengthOf(r))
            break;
    }
    return static_cast<ssize_t>(done);
}

} // namespace quarno
