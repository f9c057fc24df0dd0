#ifndef QUARNO_UTILITYFILES_H
#define QUARNO_UTILITYFILES_H

// Internal to the utility program: the two ways a utility writes its output.
// Both leave nothing of a failed run: a cycle file gets all of a run's lines
// or none of them, a rewritten file is the old one or the whole new one.

#include <string>

namespace quarno {

// Lines appended to a cycle file, which earlier runs (and other utilities)
// may have filled: the file is opened for appending and created when
// missing, never truncated. Lines are buffered and written in large blocks.
// When a write fails, or the appender is destroyed before finish(), the
// file is cut back to its size before the run (removed when the run
// created it).
class CycleFileAppender {
public:
    CycleFileAppender() = default;
    ~CycleFileAppender();
    CycleFileAppender(const CycleFileAppender&) = delete;
    CycleFileAppender& operator=(const CycleFileAppender&) = delete;

    // false when the file cannot be opened; reason() says why.
    bool open(const std::string& path);
    // Appends text and a newline. A failed block write is kept for finish().
    void addLine(const std::string& text);
    // Writes what is buffered and closes the file; false (the run undone)
    // when any write failed.
    bool finish();
    const std::string& reason() const { return reason_; }

private:
    bool flushBuffer();
    void undo();

    int fd_ = -1;
    bool created_ = false;
    long long sizeBefore_ = 0;
    bool failed_ = false;
    std::string buffer_;
    std::string path_;
    std::string reason_;
};

// A file written anew as a whole (a script, a column of text): the text goes
// to a fresh file beside the target that commit() renames onto it, so the
// old file stays until the new one is complete. A link stays a link (the
// file it leads to is replaced) and an existing file keeps its mode bits;
// a new one gets 0666 less the umask. Destroyed uncommitted, the fresh file
// goes.
class ReplacedFile {
public:
    ReplacedFile() = default;
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // false when no fresh file can be made beside path; reason() says why.
    bool open(const std::string& path);
    // Buffered; a failure is kept for commit().
    void write(const std::string& text);
    // Writes what is buffered and puts the file in place; false when any
    // write, the close or the rename failed (the old file then stays).
    bool commit();
    const std::string& reason() const { return reason_; }

private:
    bool flushBuffer();

    int fd_ = -1;
    bool failed_ = false;
    std::string buffer_;
    std::string target_;
    std::string temporary_;
    std::string reason_;
};

} // namespace quarno

#endif
