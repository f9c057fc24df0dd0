#ifndef QUARNO_LOOPBACKFTPSERVER_H
#define QUARNO_LOOPBACKFTPSERVER_H

// An FTP server on 127.0.0.1 (a port the system picks) for tests of remote
// inputs: files served from memory by absolute path, passive data
// connections only, and every command line of every session kept so that a
// test can see what the client sent (USER and PASS included). It knows the
// commands a client needs for a plain download; anything else gets 502.
// Sessions are served one after another, each bounded in time, and the
// serving thread is joined when the object goes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackSocket.h"

namespace quarno {}
using namespace quarno;

namespace quarno_test {

class LoopbackFtpServer {
public:
    LoopbackFtpServer()
    {
        listenFd_ = listenOnLoopback(16, port_);
        if (listenFd_ < 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        thread_ = std::thread([this] { acceptLoop(); });
    }
    ~LoopbackFtpServer()
    {
        stop_ = true;
        thread_.join();
        close(listenFd_);
    }
    LoopbackFtpServer(const LoopbackFtpServer&) = delete;
    LoopbackFtpServer& operator=(const LoopbackFtpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const
    {
        return "ftp://127.0.0.1:" + std::to_string(port_) + path;
    }

    // path is absolute ("/dir/name"); its directories exist for CWD.
    void serve(const std::string& path, const std::string& bytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        files_[path] = File{bytes, bytes.size()};
    }
    // As when a link drops mid-transfer: SIZE and the 150 reply announce
    // every byte, the data connection closes after keepBytes of them and
    // the transfer ends with 426.
    void serveCutShort(const std::string& path, const std::string& bytes, size_t keepBytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        files_[path] = File{bytes, keepBytes < bytes.size() ? keepBytes : bytes.size()};
    }
    // Without this any USER and PASS log in, anonymous ones too; with it
    // every other pair gets 530.
    void requireLogin(const std::string& user, const std::string& password)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requiredUser_ = user;
        requiredPassword_ = password;
        loginRequired_ = true;
    }

    // Command lines without their line ends, in the order received.
    std::vector<std::string> commands() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }
    // commands() as one text, a line each, for searching.
    std::string dialogue() const
    {
        std::string text;
        for (const std::string& command : commands())
            text += command + "\n";
        return text;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds ioLimit{2};
    static constexpr std::chrono::milliseconds passiveReplyDelay{5};

    struct File {
        std::string bytes;
        size_t sentBytes = 0; // bytes.size() unless the transfer is cut short
    };

    // State of one control connection.
    struct Session {
        int fd = -1;
        Clock::time_point deadline;
        std::string pending; // received, not yet a whole line
        std::string cwd = "/";
        std::string user;
        bool loggedIn = false;
        int dataListenFd = -1; // the passive port, until a transfer takes it
        size_t restart = 0;    // REST offset for the next RETR
    };

    void acceptLoop()
    {
        while (!stop_) {
            pollfd waiting{listenFd_, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            setNoDelay(fd);
            Session session;
            session.fd = fd;
            session.deadline = Clock::now() + ioLimit;
            runSession(session);
            closeDataListener(session);
            close(fd);
        }
    }

    void runSession(Session& session)
    {
        if (!reply(session, "220 loopback test server ready"))
            return;
        std::string line;
        while (readLine(session, line)) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                commands_.push_back(line);
            }
            const size_t space = line.find(' ');
            std::string verb = line.substr(0, space);
            for (char& c : verb)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
            if (verb == "QUIT") {
                reply(session, "221 Goodbye");
                return;
            }
            if (!answer(session, verb, argument))
                return;
        }
    }

    // Answers one command; false when the session is to end.
    bool answer(Session& session, const std::string& verb, const std::string& argument)
    {
        if (verb == "USER") {
            session.user = argument;
            session.loggedIn = false;
            return reply(session, "331 Password required for " + argument);
        }
        if (verb == "PASS") {
            if (session.user.empty())
                return reply(session, "503 Login with USER first");
            bool accepted = true;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (loginRequired_)
                    accepted = session.user == requiredUser_ && argument == requiredPassword_;
            }
            session.loggedIn = accepted;
            return reply(session, accepted ? "230 Logged in" : "530 Login incorrect");
        }
        if (!session.loggedIn)
            return reply(session, "530 Please login with USER and PASS");

        if (verb == "PWD")
            return reply(session, "257 \"" + session.cwd + "\" is the current directory");
        if (verb == "CWD") {
            const std::string directory = absolutePath(session, argument);
            if (!isDirectory(directory))
                return reply(session, "550 " + argument + ": No such directory");
            session.cwd = directory;
            return reply(session, "250 Directory changed to " + directory);
        }
        if (verb == "TYPE")
            return reply(session, argument == "I" ? "200 Type set to I"
                                                  : "504 Only binary type is served");
        if (verb == "PASV" || verb == "EPSV") {
            closeDataListener(session);
            int dataPort = 0;
            session.dataListenFd = listenOnLoopback(1, dataPort);
            if (session.dataListenFd < 0)
                return reply(session, "425 Cannot open data connection");
            // When the reply is already there as libcurl 7.88 finishes
            // sending PASV or EPSV, it sets the data connection up and then
            // idles 200 ms before connecting it; a reply that comes a moment
            // later, as from any server not on this machine, goes the quick
            // way.
            std::this_thread::sleep_for(passiveReplyDelay);
            if (verb == "EPSV")
                return reply(session, "229 Entering Extended Passive Mode (|||" +
                                          std::to_string(dataPort) + "|)");
            return reply(session, "227 Entering Passive Mode (127,0,0,1," +
                                      std::to_string(dataPort / 256) + "," +
                                      std::to_string(dataPort % 256) + ")");
        }
        if (verb == "SIZE") {
            File file;
            if (!findFile(absolutePath(session, argument), file))
                return reply(session, "550 " + argument + ": No such file");
            return reply(session, "213 " + std::to_string(file.bytes.size()));
        }
        if (verb == "MDTM")
            return reply(session, "550 " + argument + ": No modification time");
        if (verb == "REST") {
            session.restart = static_cast<size_t>(std::strtoull(argument.c_str(), nullptr, 10));
            return reply(session, "350 Restarting at " + std::to_string(session.restart));
        }
        if (verb == "RETR")
            return retrieve(session, argument);
        return reply(session, "502 Command not implemented");
    }

    // 150, the bytes on the passive data connection, then 226 (426 when the
    // file is served cut short).
    bool retrieve(Session& session, const std::string& argument)
    {
        const size_t restart = session.restart;
        session.restart = 0;
        File file;
        if (!findFile(absolutePath(session, argument), file)) {
            closeDataListener(session);
            return reply(session, "550 " + argument + ": No such file");
        }
        if (session.dataListenFd < 0)
            return reply(session, "425 Use PASV or EPSV first");
        const size_t total = file.bytes.size();
        const size_t first = restart < total ? restart : total;
        const size_t end = file.sentBytes > first ? file.sentBytes : first;
        if (!reply(session, "150 Opening BINARY mode data connection for " + argument + " (" +
                                std::to_string(total - first) + " bytes)"))
            return false;
        const int dataFd = acceptData(session);
        closeDataListener(session);
        if (dataFd < 0)
            return reply(session, "425 Data connection not made");
        const bool sent = sendAll(dataFd, file.bytes.data() + first, end - first, session.deadline);
        close(dataFd);
        if (!sent || end < total)
            return reply(session, "426 Connection closed; transfer aborted");
        return reply(session, "226 Transfer complete");
    }

    int acceptData(Session& session)
    {
        while (!stop_ && Clock::now() < session.deadline) {
            pollfd waiting{session.dataListenFd, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            return accept4(session.dataListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        }
        return -1;
    }

    // Replies are small writes following unacknowledged ones; without this
    // each one can wait for the client's delayed acknowledgement.
    static void setNoDelay(int fd)
    {
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    static void closeDataListener(Session& session)
    {
        if (session.dataListenFd >= 0)
            close(session.dataListenFd);
        session.dataListenFd = -1;
    }

    static std::string absolutePath(const Session& session, const std::string& name)
    {
        if (!name.empty() && name[0] == '/')
            return name;
        return session.cwd == "/" ? "/" + name : session.cwd + "/" + name;
    }

    bool findFile(const std::string& path, File& file) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = files_.find(path);
        if (found == files_.end())
            return false;
        file = found->second;
        return true;
    }

    // A directory exists when a served file lies beneath it.
    bool isDirectory(const std::string& path) const
    {
        if (path == "/")
            return true;
        const std::string prefix = path.back() == '/' ? path : path + "/";
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : files_)
            if (entry.first.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }

    // The next line without its line end; false at the end of the session
    // (the client closed, the time ran out or the server is stopping).
    bool readLine(Session& session, std::string& line)
    {
        char buffer[4096];
        for (;;) {
            const size_t end = session.pending.find('\n');
            if (end != std::string::npos) {
                line = session.pending.substr(0, end);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                session.pending.erase(0, end + 1);
                return true;
            }
            if (stop_ || Clock::now() >= session.deadline || session.pending.size() > 65536)
                return false;
            pollfd waiting{session.fd, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const ssize_t n = recv(session.fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            session.pending.append(buffer, static_cast<size_t>(n));
        }
    }

    bool reply(Session& session, const std::string& text)
    {
        const std::string line = text + "\r\n";
        return sendAll(session.fd, line.data(), line.size(), session.deadline);
    }

    bool sendAll(int fd, const char* data, size_t size, Clock::time_point deadline)
    {
        size_t sent = 0;
        while (sent < size && !stop_ && Clock::now() < deadline) {
            pollfd waiting{fd, POLLOUT, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return sent == size;
    }

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    bool loginRequired_ = false;
    std::string requiredUser_;
    std::string requiredPassword_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

} // namespace quarno_test

#endif
