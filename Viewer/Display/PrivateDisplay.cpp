#include "Display/PrivateDisplay.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace quarno {

namespace {

// How long a starting server may take to say that it accepts clients, and
// how long a stopping one may take to go.
constexpr int kStartMilliseconds = 20000;
constexpr int kStopMilliseconds = 5000;
// The descriptor on which the server reports its display number.
constexpr int kNumberDescriptor = 3;


long long nowMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void pauseMilliseconds(int milliseconds)
{
    timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Waits for the child to end, at most milliseconds; true once it is reaped
// (its wait status in status, when given).
bool reapWithin(pid_t child, int milliseconds, int* status = nullptr)
{
    const long long deadline = nowMilliseconds() + milliseconds;
    for (;;) {
        const pid_t done = waitpid(child, status, WNOHANG);
        if (done == child || (done < 0 && errno == ECHILD))
            return true;
        if (nowMilliseconds() >= deadline)
            return false;
        pauseMilliseconds(10);
    }
}

void stopServer(pid_t server)
{
    kill(server, SIGTERM);
    if (!reapWithin(server, kStopMilliseconds)) {
        kill(server, SIGKILL);
        while (waitpid(server, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

// Reads the display number that Xvfb writes once it accepts clients. Empty
// when the pipe closes first or the time runs out.
std::string readDisplayNumber(int pipe, long long deadline)
{
    std::string number;
    for (;;) {
        const long long left = deadline - nowMilliseconds();
        if (left <= 0)
            return "";
        pollfd wait{pipe, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return "";
        char byte = 0;
        const ssize_t got = read(pipe, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return "";
        if (byte == '\n')
            return number;
        if (byte < '0' || byte > '9' || number.size() > 9)
            return "";
        number += byte;
    }
}

// Launches "Xvfb -displayfd" and returns without waiting for it: the
// server picks a free display number itself (its lock file /tmp/.X<n>-lock
// is created exclusively), so two runs never share one, and writes it to
// the pipe whose read end goes to numberPipe once it accepts clients.
// Everything the child runs after fork is async-signal-safe: the process
// may have other threads.
pid_t launchServer(int& numberPipe, std::string& failure)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        failure = std::strerror(errno);
        return -1;
    }
    // Above the descriptors the child rearranges, so that dup2 always
    // copies it (and so clears its close-on-exec flag).
    const int writeEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    close(ends[1]);
    const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (writeEnd < 0 || nowhere < 0) {
        failure = std::strerror(errno);
        close(ends[0]);
        if (writeEnd >= 0)
            close(writeEnd);
        if (nowhere >= 0)
            close(nowhere);
        return -1;
    }
    char program[] = "Xvfb";
    char displayFd[] = "-displayfd";
    char descriptor[] = "3";
    char screen[] = "-screen";
    char screenNumber[] = "0";
    char geometry[] = "1280x1024x24";
    char noListen[] = "-nolisten";
    char tcp[] = "tcp";
    // Without it the server resets whenever its last client leaves, and
    // turns away the next view's window while it does.
    char noReset[] = "-noreset";
    char* const argv[] = {program,  displayFd, descriptor, screen,  screenNumber,
                          geometry, noListen,  tcp,        noReset, nullptr};
    const pid_t parent = getpid();

    const pid_t child = fork();
    if (child == 0) {
        // The server goes with the thread that started it, even when that
        // process is killed before it could stop the server.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(126);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (dup2(nowhere, 0) < 0 || dup2(nowhere, 1) < 0 || dup2(nowhere, 2) < 0 ||
            dup2(writeEnd, kNumberDescriptor) < 0 || chdir("/") != 0)
            _exit(126);
        execvp(program, argv);
        _exit(127);
    }
    const int forkErrno = errno;
    close(writeEnd);
    close(nowhere);
    if (child < 0) {
        close(ends[0]);
        failure = std::strerror(forkErrno);
        return -1;
    }

    numberPipe = ends[0];
    return child;
}

// Waits for a launched server to answer; its display name goes to name.
// The child on success; -1 with the server stopped otherwise.
pid_t awaitServer(pid_t child, int numberPipe, long long deadline, std::string& name,
                  std::string& failure)
{
    const std::string number = readDisplayNumber(numberPipe, deadline);
    close(numberPipe);
    if (!number.empty()) {
        name = ":" + number;
        // The number comes when the server listens; the first client may
        // still be turned away for a moment on a loaded machine.
        for (;;) {
            if (Display* display = XOpenDisplay(name.c_str())) {
                XCloseDisplay(display);
                return child;
            }
            if (nowMilliseconds() >= deadline)
                break;
            pauseMilliseconds(20);
        }
        failure = "Xvfb on display " + name + " does not answer";
        stopServer(child);
        return -1;
    }
    // The pipe closed before a number came: the server ended at its start.
    int status = 0;
    if (nowMilliseconds() < deadline && reapWithin(child, kStopMilliseconds, &status)) {
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
            failure = "Xvfb could not be run (is the package xvfb installed?)";
        else
            failure = "Xvfb ended as it started";
        return -1;
    }
    failure = "Xvfb did not start within " + std::to_string(kStartMilliseconds / 1000) + " s";
    stopServer(child);
    return -1;
}

} // namespace

std::unique_ptr<DisplaySession> DisplaySession::open(std::ostream& errors)
{
    PendingDisplay pending;
    if (!pending.wait(errors))
        return nullptr;
    return std::move(pending.session_);
}

PendingDisplay::~PendingDisplay() { stop(); }

void PendingDisplay::start()
{
    if (started_)
        return;
    started_ = true;
    owner_ = getpid();
    // Read only: the process environment is never written.
    const char* user = std::getenv("DISPLAY");
    if (user && *user) {
        std::unique_ptr<DisplaySession> session(new DisplaySession(user, -1));
        if (session->keeper_) {
            session_ = std::move(session);
            return;
        }
    }
    server_ = launchServer(numberPipe_, failure_);
    deadline_ = nowMilliseconds() + kStartMilliseconds;
}

DisplaySession* PendingDisplay::wait(std::ostream& errors)
{
    start();
    if (session_ || failed_)
        return session_.get();
    failed_ = true;
    if (server_ < 0) {
        errors << "No X display to render in: " << failure_ << std::endl;
        return nullptr;
    }
    std::string name;
    const pid_t server = awaitServer(server_, numberPipe_, deadline_, name, failure_);
    server_ = -1;
    numberPipe_ = -1;
    if (server < 0) {
        errors << "No X display to render in: " << failure_ << std::endl;
        return nullptr;
    }
    // The session stops the server from here on.
    std::unique_ptr<DisplaySession> session(new DisplaySession(name, server));
    if (!session->keeper_) {
        errors << "No X display to render in: Xvfb on display " << name << " does not answer"
               << std::endl;
        return nullptr;
    }
    failed_ = false;
    session_ = std::move(session);
    return session_.get();
}

void PendingDisplay::stop()
{
    session_.reset();
    // A forked child's copy leaves the server to the process that started it.
    if (server_ > 0 && getpid() == owner_) {
        close(numberPipe_);
        stopServer(server_);
    }
    server_ = -1;
    numberPipe_ = -1;
    started_ = false;
    failed_ = false;
}

DisplaySession::DisplaySession(std::string name, pid_t server)
    : name_(std::move(name)), keeper_(XOpenDisplay(name_.c_str())), server_(server),
      owner_(getpid())
{
}

DisplaySession::~DisplaySession()
{
    // A forked child's copy leaves the connection and the server to the
    // process that opened them.
    if (getpid() != owner_)
        return;
    if (keeper_)
        XCloseDisplay(static_cast<Display*>(keeper_));
    if (server_ > 0)
        stopServer(server_);
}

DisplayConnection::~DisplayConnection() { close(); }

bool DisplayConnection::open(const std::string& name)
{
    close();
    display_ = XOpenDisplay(name.c_str());
    return display_ != nullptr;
}

void DisplayConnection::close()
{
    if (display_)
        XCloseDisplay(static_cast<Display*>(display_));
    display_ = nullptr;
}

} // namespace quarno
