#ifndef QUARNO_UTILITYFILES_H
#define QUARNO_UTILITYFILES_H

// Internal to the utility program: how the utilities read their input files
// and write their outputs. An output never replaces an input, and a failed
// run leaves an output of the same name as it was: a cycle file holds all of
// a run's lines or none of them, a rewritten file is the old one or the
// whole new one.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "FileIO.h"

namespace quarno {

// The most lines one run appends to a cycle file: far more frames than any
// animation has, and a bound that keeps a mistyped count from filling the
// disk.
constexpr int64_t kMaxCycleLines = 10000000;

// false after one line on err when output names the same file (device and
// inode, links followed) as one of inputs; inputs that do not exist are
// left out.
bool checkOutputIsNoInput(const std::string& output, const std::vector<std::string>& inputs,
                          std::ostream& err);

// Text written anew as a whole through OutputFile: to a fresh file beside
// the target that commit() renames onto it (a link stays a link, an old
// file keeps its mode bits until then), or in place into a device or pipe.
// Written in large blocks; the first failure is kept for commit(), and
// destroyed uncommitted the fresh file goes.
class ReplacedFile {
public:
    // false when the path cannot take the output; reason() says why.
    bool open(const std::string& path);
    void write(const std::string& text);
    // Writes what is buffered and puts the file in place; false when any
    // write, the close or the rename failed (the old file then stays).
    bool commit();
    // True for a device or pipe written where it is.
    bool inPlace() const { return file_.inPlace(); }
    // The file the output lands in (links followed).
    const std::string& target() const { return file_.target(); }
    const std::string& reason() const { return reason_; }

private:
    bool flushBuffer();

    OutputFile file_;
    bool failed_ = false;
    std::string buffer_;
    std::string reason_;
};

// Lines appended to a cycle file, which earlier runs (and other utilities)
// may have filled: the file is never truncated, every run adds its lines
// after those already there, and one that does not exist is created. The
// old lines and the new ones go to a fresh file that finish() renames onto
// the cycle file, so a run that fails or is cut short leaves the old file
// as it was, without a part of a line; a device or pipe is written in place.
class CycleFileAppender {
public:
    // false when the file cannot be opened or its old lines read; reason()
    // says why.
    bool open(const std::string& path);
    // Appends text and a newline.
    void addLine(const std::string& text);
    // Writes what is buffered and puts the file in place; false when
    // anything failed (the old file then stays).
    bool finish();
    const std::string& reason() const { return reason_.empty() ? file_.reason() : reason_; }

private:
    bool copyOldLines();

    ReplacedFile file_;
    std::string reason_;
};

// The bytes of an input file, whole. A directory, a pipe or a socket is
// refused (a pipe would keep the run waiting for a writer). false with
// reason set on failure.
bool readInputFile(const std::string& path, std::string& content, std::string& reason);

} // namespace quarno

#endif
