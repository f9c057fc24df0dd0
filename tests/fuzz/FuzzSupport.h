#ifndef QUARNO_FUZZSUPPORT_H
#define QUARNO_FUZZSUPPORT_H

// What every fuzz target shares: a scratch directory for the files a parser
// reads and writes, the cutting of one fuzz input into several files, caps
// on what a run may write, and the checks of the readers' promises about
// their outputs. A broken promise aborts, so libFuzzer keeps the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarno {}
using namespace quarno;

namespace fuzz {

// Separates the files of one input ("@@FILE@@"): the first part is the
// file the parser is given, the others are the files it may name.
extern const std::string_view kPartSeparator;

// Sets up the process once: the scratch directory (removed at exit), a cap
// of kMaxOutputBytes on every file written (a write past it fails with
// EFBIG instead of filling the disk) and a private copy of stderr for
// failure messages that survives libFuzzer's -close_fd_mask. Every target
// calls it first.
void setUp();

const uint64_t kMaxOutputBytes = 16u << 20;

// The scratch directory of this process, with a trailing "/".
const std::string& scratchDir();
// scratchDir() + name.
std::string scratchPath(const std::string& name);
// Removes everything below the scratch directory and makes the output
// subdirectories "out/" and "ref/" again: every run starts from the same
// state.
void resetScratch();

// Writes bytes to path, replacing it; aborts when it cannot.
void writeFile(const std::string& path, std::string_view bytes);

// The input cut at every kPartSeparator, at most maxParts parts (the last
// keeps any further separators).
std::vector<std::string_view> splitParts(const uint8_t* data, std::size_t size,
                                         std::size_t maxParts);

// The lines of text (a last line without its line end counts).
std::vector<std::string> splitLines(std::string_view text);
// The blank-separated words of text.
std::vector<std::string> blankWords(const std::string& text);

// Takes the first byte of the input as a small option word (0 for an empty
// input) and shortens the input by it.
uint8_t takeOptionByte(const uint8_t*& data, std::size_t& size);

// Whether path names a regular file inside the scratch directory (after
// resolving links and ".."): data files a descriptor names are only read
// when they are, so that a fuzzed name never reaches /dev/zero or a pipe.
bool isScratchFile(const std::string& path);

// Regular files directly in dir, by name.
std::vector<std::string> listFiles(const std::string& dir);

// The promises about outputs, checked after a reader ran:
// - after success, every header in dir opens as a QBT table whose data
//   file holds exactly rows * columns float32 values;
// - after failure, dir is empty (nothing of the run left behind).
void checkOutputsAfterSuccess(const std::string& dir, const char* reader);
void checkNothingLeft(const std::string& dir, const char* reader);

// Whether inputs that run into the open finding key ("<target>/<file>",
// listed in findings/open.txt) are to be passed over: true when the key is
// a word of QUARNO_FUZZ_SKIP, which smoke.sh and run-long.sh set from that
// list while fuzzing (not while replaying the findings). So a fuzzer is not
// stopped again and again by a fault already reported, and the check comes
// back by itself once the finding leaves the list.
bool skipOpenFinding(const std::string& key);

// With QUARNO_FUZZ_TRACE set in the environment, prints what on the saved
// stderr: lets one see what a single input does (tests/fuzz/README.md).
void trace(const std::string& what);

// Aborts unless the two directories hold files of the same names and bytes.
void compareDirectories(const std::string& a, const std::string& b, const char* reader);

// Prints "fuzz invariant broken: <what>" on the saved stderr and aborts.
[[noreturn]] void fail(const std::string& what);

} // namespace fuzz

#endif
