#ifndef QUARNO_FIFODRAIN_H
#define QUARNO_FIFODRAIN_H

// A named pipe made in a test directory with a reader thread that drains it,
// so that a program or function writing into the pipe does not wait for a
// reader. finish() returns what came through, and releases a reader still
// waiting for a writer that never came (a refused output), so that a test
// never hangs on it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace quarno {}
using namespace quarno;

namespace quarno_test {

class FifoDrain {
public:
    explicit FifoDrain(std::string path) : path_(std::move(path))
    {
        made_ = mkfifo(path_.c_str(), 0600) == 0;
        if (made_)
            thread_ = std::thread([this] { drain(); });
    }
    ~FifoDrain() { finish(); }
    FifoDrain(const FifoDrain&) = delete;
    FifoDrain& operator=(const FifoDrain&) = delete;

    bool made() const { return made_; }

    // Waits for the writer to close the pipe and returns what it wrote.
    std::string finish()
    {
        if (!thread_.joinable())
            return got_;
        // A reader still waiting in open() is let go by a writer that
        // writes nothing; until the reader has reached open(), that open
        // fails, and is tried again.
        while (!done_) {
            const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
        return got_;
    }

private:
    void drain()
    {
        const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char block[4096];
            ssize_t got;
            while ((got = read(fd, block, sizeof block)) > 0)
                got_.append(block, static_cast<std::size_t>(got));
            close(fd);
        }
        done_ = true;
    }

    std::string path_;
    bool made_ = false;
    std::atomic<bool> done_{false};
    std::string got_;
    std::thread thread_;
};

} // namespace quarno_test

#endif
