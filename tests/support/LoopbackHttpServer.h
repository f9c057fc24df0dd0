/*
 * Plays back prepared HTTP responses from one background thread, which handles a single connection
 * at a time. For each connection it reads the request head, records it, looks the path up in a map
 * and writes the bytes found there. Tests fill the map and read the record from their own thread,
 * so one mutex guards both, while an atomic flag tells the loops to end.
 */
#ifndef QUARNO_LOOPBACKHTTPSERVER_H
#define QUARNO_LOOPBACKHTTPSERVER_H

// An HTTP/1.0 server on 127.0.0.1 (a port the system picks) for tests of
// remote inputs: canned responses by request path (anything else is a 404),
// and the raw text of every request kept so that a test can see which
// headers the client sent. Every connection is bounded in time and the
// serving thread is joined when the object goes.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

class LoopbackHttpServer {
public:
    LoopbackHttpServer()
    {
        listenFd_ = listenOnLoopback(16, port_);
        if (listenFd_ < 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        // Started last, so a throw above leaves no running thread behind; the destructor does not
        // run for an object whose constructor threw.
        thread_ = std::thread([this] { acceptLoop(); });
    }
    ~LoopbackHttpServer()
    {
        // The order matters: the flag ends the loop, the join waits for it, and only then is the
        // descriptor closed, since the thread polls it until it exits.
        stop_ = true;
        thread_.join();
        close(listenFd_);
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // The response is sent byte for byte, so it must hold the status line, headers and blank line
    // itself. A second call for the same path replaces the first.
    void serve(const std::string& path, const std::string& rawResponse)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        responses_[path] = rawResponse;
    }
    // Returns a copy taken under the lock. A request is recorded before its response is sent, so a
    // client that has received a response finds its request here.
    std::vector<std::string> requests() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    static std::string ok(const std::string& body)
    {
        return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    static std::string redirect(const std::string& location)
    {
        const std::string body = "<html>moved</html>";
        return "HTTP/1.0 302 Found\r\nLocation: " + location +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    static std::string notFound()
    {
        const std::string body = "<html>no such file</html>";
        return "HTTP/1.0 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }

    // The leading line break ties the match to the start of a header line, so
    // "Proxy-Authorization:" does not count. The match is case-sensitive.
    static bool hasAuthorization(const std::string& request)
    {
        return request.find("\r\nAuthorization:") != std::string::npos;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds ioLimit{2};

    void acceptLoop()
    {
        while (!stop_) {
            pollfd waiting{listenFd_, POLLIN, 0};
            // The 20 ms timeout lets an idle loop notice stop_ soon; a timeout and an error both
            // lead back to that check.
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            answer(fd);
            close(fd);
        }
    }

    // Reads the request head, records it, sends the canned response.
    void answer(int fd)
    {
        // One deadline covers both reading and sending, so a slow request leaves less time for its
        // response.
        const Clock::time_point deadline = Clock::now() + ioLimit;
        std::string request;
        char buffer[4096];
        // Reading stops at the blank line, without waiting for a body. A request cut off by the
        // peer, the size limit or the deadline is still recorded and looked up, even when empty.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
               !stop_ && Clock::now() < deadline) {
            pollfd waiting{fd, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        const size_t pathStart = request.find(' ');
        // For "GET /a.dat HTTP/1.0" the spaces are at 3 and 10, so the path is the 6 characters
        // from 4. Without any space, pathStart + 1 wraps to 0 and this search fails too, giving an
        // empty path.
        const size_t pathEnd = request.find(' ', pathStart + 1);
        const std::string path = pathStart == std::string::npos || pathEnd == std::string::npos
                                     ? std::string()
                                     : request.substr(pathStart + 1, pathEnd - pathStart - 1);
        std::string response;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            const auto found = responses_.find(path);
            // Copied under the lock, so that the sending below does not hold up serve() or
            // requests().
            response = found == responses_.end() ? notFound() : found->second;
        }
        size_t sent = 0;
        while (sent < response.size() && !stop_ && Clock::now() < deadline) {
            pollfd waiting{fd, POLLOUT, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            // send() may take fewer bytes than offered, hence the offset. MSG_NOSIGNAL turns a
            // closed peer into an error return instead of a SIGPIPE that could end the test
            // process.
            const ssize_t n =
                send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        shutdown(fd, SHUT_WR);
    }

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, std::string> responses_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace quarno_test

#endif
