/*
 * Builds file names from a random number, a local time stamp and a caller's suffix. The drawing
 * and the creating function both take their numbers from one generator that the process shares
 * under a lock, seeded at its first draw. A name that is only drawn is not checked against the
 * disk, while creation lets an exclusive open decide whether the name is free and tries again with
 * a new number if it is not.
 */
#include "TemporaryNames.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <random>

#include "FileRegistry.h"

namespace quarno {

const char* const kMinuteStamp = "%Y%m%d%H%M";
const char* const kSecondStamp = "%Y%m%d%H%M%S";

namespace {

// The interface's own generator: drawn under a lock by any thread. After a
// fork the child starts a sequence of its own, or parent and child would
// draw the same names.
class NameNumbers {
public:
    static NameNumbers& instance()
    {
        static NameNumbers numbers;
        return numbers;
    }

    unsigned long draw()
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!seeded) {
            std::random_device device;
            generator.seed((static_cast<unsigned long long>(device()) << 32) ^ device() ^
                           static_cast<unsigned long long>(getpid()));
            seeded = true;
        }
        // The same range as rand(): the names keep their familiar length.
        return static_cast<unsigned long>(generator() & 0x7fffffffu);
    }

private:
    NameNumbers() { pthread_atfork(lockBeforeFork, unlockAfterFork, reseedInChild); }

    // The forking thread holds the lock across the fork, so no other thread can be half-way
    // through a draw when the generator is copied. The child's one thread descends from the thread
    // that locked, so it can unlock its copy.
    static void lockBeforeFork() { instance().lock.lock(); }
    static void unlockAfterFork() { instance().lock.unlock(); }
    static void reseedInChild()
    {
        instance().seeded = false;
        instance().lock.unlock();
    }

    std::mutex lock;
    std::mt19937_64 generator;
    bool seeded = false;
};

unsigned long drawNameNumber() { return NameNumbers::instance().draw(); }

} // namespace

std::string temporaryName(unsigned long number, long long when, const char* stampFormat,
                          const std::string& suffix)
{
    const std::time_t time = static_cast<std::time_t>(when);
    std::tm local{};
    localtime_r(&time, &local);
    char stamp[80];
    // On a 0 return strftime leaves the buffer's contents unspecified, so the stamp is made empty.
    if (std::strftime(stamp, sizeof stamp, stampFormat, &local) == 0)
        stamp[0] = '\0';
    return ".QS_" + std::to_string(number) + stamp + suffix;
}

std::string drawTemporaryName(const char* stampFormat, const std::string& suffix)
{
    return temporaryName(drawNameNumber(), std::time(nullptr), stampFormat, suffix);
}

std::string createTemporaryFile(const char* stampFormat, const std::string& suffix)
{
    const int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string path = absolutePath(
            temporaryName(drawNameNumber(), std::time(nullptr), stampFormat, suffix));
        if (path.empty())
            return path;
        const int fd =
            open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return path;
        }
        // Only a taken name is worth another number; other errors end the loop at once with errno
        // still describing them.
        if (errno != EEXIST)
            return std::string();
    }
    errno = EEXIST;
    return std::string();
}

} // namespace quarno
