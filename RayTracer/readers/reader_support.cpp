/*
 * Wraps file operations so that a failure or a short file cannot pass unnoticed. The stream
 * functions move or test the read position of one bifstream, whereas SharedReadFile passes an
 * offset with each read and so keeps no position that threads could disturb. The huge page advice
 * is separate and reports nothing.
 */
#include "readers/reader_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>

#include "support/input_files.h"

namespace quarno {
namespace reader_detail {

void openOrFail(bifstream& file, const std::string& name, bool swap, const char* unit,
                const std::string& message)
{
    const std::string kind = unreadableInputKind(name);
    if (!kind.empty())
        VELMAR_FAIL(unit, message + ": it is " + kind);
    file.open(name.c_str(), swap);
    if (!file)
        VELMAR_FAIL(unit, message);
    ReadFiles::note(name);
}

void failShortFile(const bifstream& file, const char* unit, const std::string& what)
{
    VELMAR_FAIL(unit, "'" + file.filename() + "' ends before the end of " + what);
}

void seekChecked(bifstream& file, int64 offset, const char* unit, const std::string& what)
{
    // An earlier read past the end leaves the fail bit set, and seekg does nothing on a failed
    // stream.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    if (!file)
        VELMAR_FAIL(unit, "Cannot move to byte " + std::to_string(offset) + " of '" +
                              file.filename() + "' for " + what);
}

int64 fileSize(bifstream& file, const char* unit)
{
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    if (!file || size < 0)
        VELMAR_FAIL(unit, "Cannot find the size of '" + file.filename() + "'");
    return static_cast<int64>(size);
}

void checkRoom(bifstream& file, int64 offset, std::uint64_t count, std::uint64_t bytesEach,
               const char* unit, const std::string& what)
{
    const std::streampos kept = file.tellg();
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // Cleared so that the position can be restored even if the seek to the end failed; size is
    // then -1 and is refused below.
    file.clear();
    file.seekg(kept);
    if (size < 0 || !file)
        VELMAR_FAIL(unit, "Cannot find the size of '" + file.filename() + "'");
    // Compared by division, so that no product of header counts overflows.
    const std::uint64_t end = std::uint64_t(size), from = std::uint64_t(offset);
    const std::uint64_t room = end > from ? end - from : 0;
    // With 100 bytes in the file and offset 40, room is 60: seven 8-byte elements pass, eight are
    // refused. A negative offset wraps to a huge from, hence its own test.
    if (offset < 0 || (bytesEach > 0 && count > room / bytesEach))
        failShortFile(file, unit, what);
}

SharedReadFile::SharedReadFile(const std::string& name, const char* unit, const std::string& what)
    : fd_(::open(name.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (fd_ < 0)
        VELMAR_FAIL(unit, "Cannot open '" + name + "' for " + what);
}

SharedReadFile::~SharedReadFile() { ::close(fd_); }

bool SharedReadFile::readAt(void* data, std::size_t bytes, int64 offset) const
{
    char* at = static_cast<char*>(data);
    while (bytes > 0) {
        // pread may deliver less than asked, so the loop continues from where it stopped. An
        // interrupted call is repeated; 0 means end of file.
        const ssize_t got = ::pread(fd_, at, bytes, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        bytes -= std::size_t(got);
        offset += got;
    }
    return true;
}

void adviseHugePages(const void* data, tsize bytes)
{
    // Smaller arrays would not fill a huge page once aligned.
    constexpr std::uintptr_t kPage = 4096, kHuge = std::uintptr_t(2) << 20;
    if (bytes < 2 * kHuge)
        return;
    // madvise needs a page-aligned start. Rounding start up and end down keeps the advice to pages
    // wholly inside the array: address 5000 becomes 8192 as a start and 4096 as an end.
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPage - 1);
#ifdef MADV_HUGEPAGE
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)start;
    (void)end;
#endif
}

} // namespace reader_detail
} // namespace quarno
