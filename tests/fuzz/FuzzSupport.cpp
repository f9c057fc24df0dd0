/*
 * Keeps one scratch directory per process and checks what a reader left in it. setUp fills the
 * shared paths and the report descriptor before the rest can work. resetScratch then brings back
 * empty "out/" and "ref/", writeFile puts the cut-up input in place, and the check functions look
 * at the outputs by listing a directory. A broken check ends in fail, which reports, deletes the
 * directory and aborts.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "QbtHeader.h"

namespace quarno {}
using namespace quarno;

namespace fuzz {

const std::string_view kPartSeparator = "@@FILE@@";

namespace {

// Empty until setUp has made the directory; setUp and removeScratch both use that as their test.
std::string gScratch;     // with trailing "/"
std::string gScratchReal; // the same, links resolved
// Plain stderr until setUp puts its duplicate here, so fail can report from the start.
int gReportFd = 2;

// May run more than once, since fail, the exit handler and the sanitizer callback all lead here; a
// later run finds nothing to delete. The error_code overload keeps a failed removal from throwing
// during shutdown.
void removeScratch()
{
    if (gScratch.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(gScratch, error);
}

// Rows and column count of a QBT header; false when it has no column count
// or row line. Its names are not checked: the writers write the names they
// are given, an empty one included, which no reader reads back as a word.
bool readHeaderCounts(const std::string& path, uint64_t& rows, uint64_t& columns)
{
    std::ifstream in(path);
    const QbtHeaderParse parse = parseQbtHeader(in);
    // Other parse faults are let through, and rows and columns stay untouched when the result is
    // false.
    if (!in.is_open() || parse.fault == QbtHeaderFault::ColumnCount ||
        parse.fault == QbtHeaderFault::RowLine)
        return false;
    rows = parse.header.rows;
    columns = parse.header.columns;
    return true;
}

} // namespace

void setUp()
{
    if (!gScratch.empty())
        return;
    // Failure messages must reach the terminal even when libFuzzer closes
    // stderr for the runs (-close_fd_mask=2): it does so after this.
    const int copy = fcntl(2, F_DUPFD_CLOEXEC, 10);
    // If the duplication fails, messages keep going to descriptor 2.
    if (copy >= 0)
        gReportFd = copy;

    // An empty TMPDIR counts as unset; otherwise the pattern would start at the root directory.
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quarno-fuzz-XXXXXX";
    // mkdtemp overwrites the X characters in place, so it needs a writable buffer with its own
    // terminating zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        fail("cannot create a scratch directory from " + pattern);
    gScratch = std::string(name.data()) + "/";
    char real[PATH_MAX];
    if (!realpath(name.data(), real))
        fail("cannot resolve the scratch directory " + gScratch);
    // The trailing "/" matters to the prefix test in isScratchFile: without it a sibling whose
    // name merely begins with this directory's name would pass.
    gScratchReal = std::string(real) + "/";
    // Gone at a normal exit, after a sanitizer report and after a broken
    // invariant; only a timeout or a signal libFuzzer handles leaves it
    // behind (the scripts run the targets in a $TMPDIR of their own).
    std::atexit(removeScratch);
    __sanitizer_set_death_callback(removeScratch);

    // A fuzzed row count must not fill the disk: writes past the cap fail
    // like a full disk, which the readers report and clean up after.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    // Only the soft limit is changed, and only downwards: a stricter limit already set by the
    // caller stays.
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 &&
        (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kMaxOutputBytes)) {
        limit.rlim_cur = kMaxOutputBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    resetScratch();
}

const std::string& scratchDir() { return gScratch; }

std::string scratchPath(const std::string& name) { return gScratch + name; }

// Needs setUp first, as the paths are built on gScratch. Removal errors are not reported here, but
// an "out" or "ref" that could not be removed makes mkdir fail, so a run does not start on stale
// outputs.
void resetScratch()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(gScratch, error))
        std::filesystem::remove_all(entry.path(), error);
    for (const char* sub : {"out", "ref"})
        if (mkdir((gScratch + sub).c_str(), 0700) != 0)
            fail("cannot create " + gScratch + sub);
}

void writeFile(const std::string& path, std::string_view bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot create " + path + ": " + std::strerror(errno));
    // write may take only part of the bytes, so the loop goes on from done. A return of 0 counts
    // as failure, which rules out an endless loop. Empty input skips the loop and leaves an empty
    // file.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) {
            close(fd);
            fail("cannot write " + path);
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (close(fd) != 0)
        fail("cannot close " + path);
}

// The parts are views into data and must not outlive it. There is at least one part, even for
// empty input. With maxParts 2, "a@@FILE@@b@@FILE@@c" gives "a" and "b@@FILE@@c": after the first
// cut 1 + 1 < 2 is false, and the rest is taken whole.
std::vector<std::string_view> splitParts(const uint8_t* data, std::size_t size,
                                         std::size_t maxParts)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (parts.size() + 1 < maxParts) {
        const std::size_t at = text.find(kPartSeparator, start);
        if (at == std::string_view::npos)
            break;
        parts.push_back(text.substr(start, at - start));
        start = at + kPartSeparator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

// "a\n" gives "a" and an empty line, and empty text gives one empty line. A "\r" stays part of its
// line.
std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

std::vector<std::string> blankWords(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Both arguments are references, so the caller's later splitParts sees only what follows the
// option byte.
uint8_t takeOptionByte(const uint8_t*& data, std::size_t& size)
{
    if (size == 0)
        return 0;
    const uint8_t option = data[0];
    ++data;
    --size;
    return option;
}

// realpath fails for a path that does not exist, which gives false. Comparing resolved paths is
// what stops a link or ".." from leading out of the directory.
bool isScratchFile(const std::string& path)
{
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real))
        return false;
    struct stat status;
    return std::string(real).compare(0, gScratchReal.size(), gScratchReal) == 0 &&
           stat(real, &status) == 0 && S_ISREG(status.st_mode);
}

// Lists each entry whatever its type, in no fixed order. A directory that cannot be opened gives
// an empty list instead of an exception.
std::vector<std::string> listFiles(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        names.push_back(entry.path().filename().string());
    return names;
}

void checkOutputsAfterSuccess(const std::string& dir, const char* reader)
{
    const std::string suffix = ".head";
    const std::vector<std::string> names = listFiles(dir);
    // The strict ">" means a file called just ".head" is no header, as it would have no data file
    // name in front.
    const auto isHeader = [&](const std::string& name) {
        return name.size() > suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    for (const std::string& name : names) {
        // Every file is a header or the data file of one: no temporary
        // file or headerless table may stay after a success.
        if (!isHeader(name)) {
            if (std::find(names.begin(), names.end(), name + suffix) == names.end())
                fail(std::string(reader) + " reported success but left " + dir + name +
                     " without a header");
            continue;
        }
        const std::string header = dir + name;
        // "out/t.bin.head" gives "out/t.bin". dir has to end in "/", as the names are simply
        // appended.
        const std::string data = header.substr(0, header.size() - suffix.size());
        uint64_t rows = 0, columns = 0;
        if (!readHeaderCounts(header, rows, columns))
            fail(std::string(reader) + " reported success but wrote the malformed header " +
                 header);
        struct stat status;
        if (stat(data.c_str(), &status) != 0)
            fail(std::string(reader) + " reported success but wrote the header " + header +
                 " without its data file");
        // In 64 bits, 2^62 rows of one column would wrap to 0 bytes and match an empty file; 128
        // bits keep the real product. An ordinary table of 10 rows and 3 columns expects 120
        // bytes.
        const unsigned __int128 expected =
            static_cast<unsigned __int128>(rows) * columns * sizeof(float);
        if (expected != static_cast<uint64_t>(status.st_size))
            fail(std::string(reader) + " reported success but " + data + " holds " +
                 std::to_string(status.st_size) + " bytes for " + std::to_string(rows) +
                 " rows of " + std::to_string(columns) + " columns");
    }
}

void checkNothingLeft(const std::string& dir, const char* reader)
{
    const std::vector<std::string> left = listFiles(dir);
    if (!left.empty())
        fail(std::string(reader) + " failed but left " + dir + left.front() + " behind");
}

// Both lists are sorted because directory order may differ between equal directories. Once the
// names agree, one list serves to open the files on both sides.
void compareDirectories(const std::string& a, const std::string& b, const char* reader)
{
    std::vector<std::string> namesA = listFiles(a), namesB = listFiles(b);
    std::sort(namesA.begin(), namesA.end());
    std::sort(namesB.begin(), namesB.end());
    if (namesA != namesB)
        fail(std::string(reader) + " wrote other files with the fuzzed tuning than with its own");
    for (const std::string& name : namesA) {
        std::ifstream fileA(a + name, std::ios::binary), fileB(b + name, std::ios::binary);
        const std::string bytesA((std::istreambuf_iterator<char>(fileA)),
                                 std::istreambuf_iterator<char>());
        const std::string bytesB((std::istreambuf_iterator<char>(fileB)),
                                 std::istreambuf_iterator<char>());
        if (bytesA != bytesB)
            fail(std::string(reader) + " wrote " + name +
                 " differently with the fuzzed tuning than with its own");
    }
}

// Whole words are compared, so a key that is only the beginning of a listed one does not match.
bool skipOpenFinding(const std::string& key)
{
    const char* list = std::getenv("QUARNO_FUZZ_SKIP");
    if (!list)
        return false;
    std::istringstream words(list);
    std::string word;
    while (words >> word)
        if (word == key)
            return true;
    return false;
}

void trace(const std::string& what)
{
    // The environment is looked up once, on the first call; later changes to it have no effect.
    static const bool enabled = std::getenv("QUARNO_FUZZ_TRACE") != nullptr;
    if (!enabled)
        return;
    const std::string line = "fuzz trace: " + what + "\n";
    const ssize_t ignored = write(gReportFd, line.data(), line.size());
    (void)ignored;
}

void fail(const std::string& what)
{
    const std::string line = "fuzz invariant broken: " + what + "\n";
    const ssize_t ignored = write(gReportFd, line.data(), line.size());
    (void)ignored;
    // abort does not run atexit handlers, so the directory has to be removed by hand here.
    removeScratch();
    std::abort();
}

} // namespace fuzz
