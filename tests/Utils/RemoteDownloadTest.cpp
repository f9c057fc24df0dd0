#include "RemoteDownload.h"

#include "LoopbackFtpServer.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quarno {}
using namespace quarno;

using quarno_test::LoopbackFtpServer;
using quarno_test::LoopbackHttpServer;
using quarno_test::ScratchDir;
using quarno_test::fileExists;
using quarno_test::readFile;
using quarno_test::writeFile;

namespace {

using Clock = std::chrono::steady_clock;

// A port on 127.0.0.1 that refuses connections for as long as the object
// lives: bound but never listening. A port released again could be taken
// by a server of a test running beside this one.
class ClosedPort {
public:
    ClosedPort()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind a port on 127.0.0.1");
        port_ = ntohs(address.sin_port);
    }
    ~ClosedPort() { close(fd_); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

struct Outcome {
    bool ok;
    std::string out;
    std::string err;
};

Outcome download(const std::string& url, const std::string& userPwd, const std::string& local)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = remoteDownloadFiles(url, userPwd, local);
    Outcome outcome{ok, "", ""};
    outcome.err = testing::internal::GetCapturedStderr();
    outcome.out = testing::internal::GetCapturedStdout();
    return outcome;
}

// Runs body in a child process (for a working directory or a resource limit
// of its own) and returns its exit code, or -1 when it did not end in time.
int runInChild(const std::function<int()>& body, const std::string& outputFile = "/dev/null")
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        std::fflush(nullptr);
        _exit(code);
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string escapeRegex(const std::string& text)
{
    static const std::string special = R"(\^$.|?*+()[]{})";
    std::string escaped;
    for (char c : text) {
        if (special.find(c) != std::string::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// ctime's text: "Wed Jun 30 21:49:08 1993\n".
const std::string ctimePattern =
    R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n)";

std::string recordPattern(const std::string& url, const std::string& local)
{
    return "Remote file: " + escapeRegex(url) + " Local file: " + escapeRegex(local) +
           " Date: " + ctimePattern + "\n";
}

bool fullMatch(const std::string& text, const std::string& pattern)
{
    return std::regex_match(text, std::regex(pattern));
}

// The first line of text that starts with head, without its line end.
std::string lineStartingWith(const std::string& text, const std::string& head)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, head.size(), head) == 0)
            return text.substr(start, end - start);
        start = end + 1;
    }
    return std::string();
}

size_t countLinesStartingWith(const std::string& text, const std::string& head)
{
    size_t count = 0;
    for (size_t start = 0; start < text.size();) {
        if (text.compare(start, head.size(), head) == 0)
            ++count;
        const size_t end = text.find('\n', start);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

bool hasAuthorization(const std::string& request)
{
    return request.find("\r\nAuthorization:") != std::string::npos;
}

// Bytes of every value, line ends and a NUL among them: the copy must be exact.
std::string binaryBody(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    return body;
}

const char* const logName = "downloaded_Quarno_filelist";

} // namespace

TEST(RemoteDownload, RedactUrlHidesUserInformationOnly)
{
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"http://host/file", "http://host/file"},
        {"http://user:pass@host/file", "http://***@host/file"},
        {"ftp://user@host:21/dir/file", "ftp://***@host:21/dir/file"},
        {"http://user:p@ss@host/file", "http://***@host/file"},
        {"http://user:p?w#x@host/file", "http://***@host/file"},
        {"http://u:p@host", "http://***@host"},
        {"http://host/path/a@b", "http://host/path/a@b"},
        {"u:p@host/file?next=http://x", "***@host/file?next=http://x"},
        {"host/file?next=http://u:p@x/y", "host/file?next=http://u:p@x/y"},
        {"", ""},
        {"sftp://carol:pw@host/f", "sftp://***@host/f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(redactUrl(c.url), c.expected);
    }
}

TEST(RemoteDownload, RefusedSchemesPrintOneLineAndCreateNothing)
{
    ScratchDir scratch;
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"sftp://host/data.bin",
         "Invalid sft::// request. Quarno LIGHT model cannot access file sftp://host/data.bin\n"},
        {"sftp://carol:pw@host/data.bin",
         "Invalid sft::// request. Quarno LIGHT model cannot access file "
         "sftp://***@host/data.bin\n"},
        {"lfn://grid/vo/data.bin",
         "Invalid lfn file lfn://grid/vo/data.bin Quarno is not compiled with GLITE option.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const Outcome outcome = download(c.url, "nouser", scratch.file("data.bin"));
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.err, c.expected);
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_TRUE(scratch.entries().empty());
}

TEST(RemoteDownload, CapitalSchemeIsNotRefusedButTried)
{
    ScratchDir scratch;
    const ClosedPort closedPort;
    const std::string url = "SFTP://127.0.0.1:" + std::to_string(closedPort.port()) + "/f";
    const Outcome outcome = download(url, "nouser", scratch.file("f"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err.find("Invalid sft"), std::string::npos) << outcome.err;
    EXPECT_NE(lineStartingWith(outcome.err, "Error: ["), "") << outcome.err;
    EXPECT_TRUE(scratch.entries().empty());
}

TEST(RemoteDownload, RemoteLfnAlwaysRefuses)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(remoteLfn("out.qbt", "se.example", "vo", "lfn:/grid/vo/out.qbt", true));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Invalid lfn file lfn:/grid/vo/out.qbt Quarno is not compiled with GLITE option.\n");
}

TEST(RemoteDownload, StoresExactBodyAndLogsEveryDownload)
{
    const std::string body = binaryBody(70000);
    LoopbackHttpServer http;
    http.serve("/data.bin", LoopbackHttpServer::ok(body));
    http.serve("/empty", LoopbackHttpServer::ok(""));
    LoopbackFtpServer ftp;
    ftp.serve("/data.bin", body);
    ftp.serve("/pub/empty", "");

    struct Case {
        const char* name;
        std::string url;
        std::string emptyUrl;
        std::string trace; // a request line of the library's trace
    };
    const Case cases[] = {
        {"http", http.url("/data.bin"), http.url("/empty"), "GET /data.bin"},
        {"ftp", ftp.url("/data.bin"), ftp.url("/pub/empty"), "RETR data.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const Outcome first = download(c.url, "nouser", scratch.file("a.bin"));
        ASSERT_TRUE(first.ok) << first.err;
        EXPECT_TRUE(readFile(scratch.file("a.bin")) == body);
        EXPECT_TRUE(fullMatch(first.out, "Downloaded file " + escapeRegex(c.url) +
                                             " in local file " +
                                             escapeRegex(scratch.file("a.bin")) + " Date: " +
                                             ctimePattern + "\n"))
            << first.out;
        // Without credentials the library's trace is on.
        EXPECT_NE(first.err.find(c.trace), std::string::npos) << first.err;

        const Outcome second = download(c.emptyUrl, "nouser", scratch.file("b.bin"));
        ASSERT_TRUE(second.ok) << second.err;
        EXPECT_TRUE(fileExists(scratch.file("b.bin")));
        EXPECT_EQ(readFile(scratch.file("b.bin")), "");

        const std::string log = readFile(scratch.file(logName));
        EXPECT_TRUE(fullMatch(log, recordPattern(c.url, scratch.file("a.bin")) +
                                       recordPattern(c.emptyUrl, scratch.file("b.bin"))))
            << log;
        EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"a.bin", "b.bin", logName}));
    }
    // Without credentials the ftp client logs in anonymously.
    EXPECT_NE(ftp.dialogue().find("USER anonymous\n"), std::string::npos) << ftp.dialogue();
}

TEST(RemoteDownload, BareFileNameLogsInWorkingDirectory)
{
    ScratchDir scratch;
    LoopbackHttpServer server;
    server.serve("/data", LoopbackHttpServer::ok("bare body"));
    const std::string url = server.url("/data");
    // chdir only in a child, so that other tests keep their directory.
    const int code = runInChild([&] {
        if (chdir(scratch.path().c_str()) != 0)
            return 2;
        return remoteDownloadFiles(url, "nouser", "bare.dat") ? 0 : 1;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"bare.dat", logName}));
    EXPECT_EQ(readFile(scratch.file("bare.dat")), "bare body");
    const std::string log = readFile(scratch.file(logName));
    EXPECT_TRUE(fullMatch(log, recordPattern(url, "bare.dat"))) << log;
}

TEST(RemoteDownload, FollowsRedirectToItsTarget)
{
    ScratchDir scratch;
    LoopbackHttpServer server;
    server.serve("/start", LoopbackHttpServer::redirect("/next"));
    server.serve("/next", LoopbackHttpServer::redirect(server.url("/data")));
    server.serve("/data", LoopbackHttpServer::ok("target body"));
    const Outcome outcome = download(server.url("/start"), "nouser", scratch.file("out"));
    ASSERT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(readFile(scratch.file("out")), "target body");
    EXPECT_EQ(server.requests().size(), 3u);
    // The record names the URL that was asked for.
    EXPECT_TRUE(fullMatch(readFile(scratch.file(logName)),
                          recordPattern(server.url("/start"), scratch.file("out"))));
}

TEST(RemoteDownload, FailedTransfersReportAndLeaveNothing)
{
    ScratchDir scratch;
    ScratchDir elsewhere;
    const std::string secret = elsewhere.file("secret");
    writeFile(secret, "local secret");
    LoopbackHttpServer server;
    server.serve("/tofile", LoopbackHttpServer::redirect("file://" + secret));
    server.serve("/loop", LoopbackHttpServer::redirect("/loop"));
    const ClosedPort closedPort;
    const std::string closed = "127.0.0.1:" + std::to_string(closedPort.port());
    // libcurl would follow https by default; only http and ftp are allowed,
    // so this fails before any connection is tried.
    server.serve("/tohttps", LoopbackHttpServer::redirect("https://" + closed + "/data"));
    const std::string refusedUrl = "http://" + closed + "/data";

    LoopbackFtpServer ftp;
    // Makes /pub a directory, so that /pub/missing fails on the file itself.
    ftp.serve("/pub/data", "ftp body");
    ftp.serveCutShort("/pub/cut", binaryBody(50000), 20000);
    LoopbackFtpServer locked;
    locked.requireLogin("alice", "s3cret");
    locked.serve("/data", "locked body");

    // libcurl result codes: 22 HTTP error, 1 unsupported protocol, 47 too
    // many redirects, 7 could not connect, 78 remote file not found, 9
    // remote directory refused, 18 partial file, 67 login denied.
    struct Case {
        const char* name;
        std::string url;
        int code;
        std::string userPwd = "nouser";
    };
    const Case cases[] = {
        {"404", server.url("/missing"), 22},
        {"redirect to file", server.url("/tofile"), 1},
        {"redirect to https", server.url("/tohttps"), 1},
        {"redirect loop", server.url("/loop"), 47},
        {"connection refused", refusedUrl, 7},
        {"ftp missing file", ftp.url("/pub/missing"), 78},
        {"ftp missing directory", ftp.url("/nodir/data"), 9},
        {"ftp transfer cut short", ftp.url("/pub/cut"), 18},
        {"ftp wrong password", locked.url("/data"), 67, "alice:wr0ng"},
        {"ftp unknown user", locked.url("/data"), 67, "mallory:s3cret"},
        {"ftp anonymous refused", locked.url("/data"), 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = download(c.url, c.userPwd, scratch.file("out"));
        EXPECT_FALSE(outcome.ok);
        const std::string line = lineStartingWith(outcome.err, "Error: [");
        const std::string head = "Error: [" + std::to_string(c.code) + "] - ";
        const std::string tail = " Cannot open or access  file " + c.url;
        EXPECT_EQ(line.rfind(head, 0), 0u) << outcome.err;
        ASSERT_GT(line.size(), head.size() + tail.size()) << "no reason text: " << line;
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
        // Reported once; with credentials the trace is off, so that line is
        // all there is, and the password is not in it.
        EXPECT_EQ(countLinesStartingWith(outcome.err, "Error: ["), 1u) << outcome.err;
        if (c.userPwd != "nouser") {
            EXPECT_EQ(outcome.err, line + "\n");
            const std::string password = c.userPwd.substr(c.userPwd.find(':') + 1);
            EXPECT_EQ(outcome.err.find(password), std::string::npos);
        }
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(scratch.entries().empty());
    }
    EXPECT_EQ(readFile(secret), "local secret");
    // The refused logins were refused at PASS, nothing was retrieved.
    EXPECT_NE(locked.dialogue().find("PASS wr0ng\n"), std::string::npos) << locked.dialogue();
    EXPECT_EQ(locked.dialogue().find("RETR"), std::string::npos) << locked.dialogue();
}

TEST(RemoteDownload, FailedWriteFailsTransferAndRemovesPartialFile)
{
    ScratchDir scratch;
    ScratchDir logs;
    LoopbackHttpServer server;
    server.serve("/big", LoopbackHttpServer::ok(binaryBody(300000)));
    const std::string url = server.url("/big");
    const std::string local = scratch.file("big");
    // A file size limit stands in for a full disk.
    const int code = runInChild(
        [&] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{10000, 10000};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 2;
            return remoteDownloadFiles(url, "nouser", local) ? 1 : 0;
        },
        logs.file("stderr"));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(scratch.entries().empty());
    // 23: the writer refused the data.
    EXPECT_NE(lineStartingWith(readFile(logs.file("stderr")), "Error: [23] - "), "")
        << readFile(logs.file("stderr"));
}

TEST(RemoteDownload, ExistingLocalPathIsNeverOverwritten)
{
    ScratchDir scratch;
    LoopbackHttpServer server;
    server.serve("/data", LoopbackHttpServer::ok("remote body"));
    const std::string target = scratch.file("target");
    writeFile(target, "precious");
    writeFile(scratch.file("existing"), "user data");
    ASSERT_EQ(symlink(target.c_str(), scratch.file("link").c_str()), 0);
    ASSERT_EQ(symlink(scratch.file("nowhere").c_str(), scratch.file("dangling").c_str()), 0);

    for (const std::string name : {"existing", "link", "dangling", "missing/out"}) {
        SCOPED_TRACE(name);
        const std::string local = scratch.file(name);
        const Outcome outcome = download(server.url("/data"), "nouser", local);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.err, "Cannot create local file " + local + "\n");
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_EQ(readFile(scratch.file("existing")), "user data");
    EXPECT_EQ(scratch.entries(),
              (std::vector<std::string>{"dangling", "existing", "link", "target"}));
}

TEST(RemoteDownload, UnwritableLogWarnsButDownloadSucceeds)
{
    ScratchDir scratch;
    LoopbackHttpServer server;
    server.serve("/data", LoopbackHttpServer::ok("remote body"));
    const std::string target = scratch.file("target");
    writeFile(target, "precious");
    ASSERT_EQ(symlink(target.c_str(), scratch.file(logName).c_str()), 0);

    const Outcome outcome = download(server.url("/data"), "alice:s3cret", scratch.file("out"));
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(readFile(scratch.file("out")), "remote body");
    EXPECT_EQ(outcome.err.rfind("Warning: cannot write download log " + scratch.file(logName), 0),
              0u)
        << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1);
    EXPECT_EQ(outcome.out.rfind("Downloaded file ", 0), 0u);
    EXPECT_EQ(readFile(target), "precious");
}

TEST(RemoteDownload, CredentialsReachServerButNoOutput)
{
    ScratchDir scratch;
    LoopbackHttpServer http;
    http.serve("/data", LoopbackHttpServer::ok("private body"));
    const std::string httpHost = "127.0.0.1:" + std::to_string(http.port());
    LoopbackFtpServer ftp;
    ftp.serve("/data", "private body");
    const std::string ftpHost = "127.0.0.1:" + std::to_string(ftp.port());
    const auto lastHttpRequest = [&] {
        const std::vector<std::string> requests = http.requests();
        return requests.empty() ? std::string() : requests.back();
    };
    const auto ftpDialogue = [&] { return ftp.dialogue(); };

    struct Case {
        const char* name;
        std::string url;
        std::string userPwd;
        std::string shownUrl;
        std::function<std::string()> received; // what the server was sent
        std::vector<std::string> sent;          // all of it must be there
        std::vector<std::string> secrets;
    };
    const Case cases[] = {
        {"credentials argument", "http://" + httpHost + "/data", "alice:s3cret",
         "http://" + httpHost + "/data", lastHttpRequest,
         {"Authorization: Basic YWxpY2U6czNjcmV0"}, {"s3cret", "alice"}},
        {"user information in URL", "http://bob:pw@" + httpHost + "/data", "nouser",
         "http://***@" + httpHost + "/data", lastHttpRequest, {"Authorization: Basic Ym9iOnB3"},
         {"bob", ":pw"}},
        {"ftp credentials argument", "ftp://" + ftpHost + "/data", "carol:f7pass",
         "ftp://" + ftpHost + "/data", ftpDialogue, {"USER carol\n", "PASS f7pass\n"},
         {"f7pass", "carol"}},
        {"ftp user information in URL", "ftp://dave:pw2@" + ftpHost + "/data", "nouser",
         "ftp://***@" + ftpHost + "/data", ftpDialogue, {"USER dave\n", "PASS pw2\n"},
         {"dave", "pw2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string local = scratch.file(c.name);

        const Outcome success = download(c.url, c.userPwd, local);
        ASSERT_TRUE(success.ok);
        EXPECT_EQ(readFile(local), "private body");
        const std::string received = c.received();
        for (const std::string& expected : c.sent)
            EXPECT_NE(received.find(expected), std::string::npos) << received;
        // With credentials in play the library's trace stays off.
        EXPECT_EQ(success.err, "");
        EXPECT_EQ(success.out.rfind("Downloaded file " + c.shownUrl + " in local file ", 0), 0u)
            << success.out;

        const std::string missingUrl = c.url.substr(0, c.url.size() - 4) + "missing";
        const Outcome failure = download(missingUrl, c.userPwd, local + ".2");
        EXPECT_FALSE(failure.ok);
        EXPECT_NE(failure.err.find(" Cannot open or access  file " + c.shownUrl.substr(
                                       0, c.shownUrl.size() - 4) + "missing"),
                  std::string::npos)
            << failure.err;
        EXPECT_FALSE(fileExists(local + ".2"));

        const std::string log = readFile(scratch.file(logName));
        EXPECT_NE(log.find("Remote file: " + c.shownUrl + " Local file: " + local), std::string::npos);
        for (const std::string& secret : c.secrets) {
            SCOPED_TRACE(secret);
            for (const std::string& text : {success.out, success.err, failure.out, failure.err, log})
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }
    EXPECT_EQ(http.requests().size(), 4u);
}

TEST(RemoteDownload, CredentialsAreNotSentToAnotherServerOnRedirect)
{
    ScratchDir scratch;
    LoopbackHttpServer first;
    LoopbackHttpServer second;
    first.serve("/start", LoopbackHttpServer::redirect(second.url("/data")));
    second.serve("/data", LoopbackHttpServer::ok("moved body"));
    const Outcome outcome = download(first.url("/start"), "alice:s3cret", scratch.file("out"));
    ASSERT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(readFile(scratch.file("out")), "moved body");
    ASSERT_EQ(first.requests().size(), 1u);
    ASSERT_EQ(second.requests().size(), 1u);
    EXPECT_TRUE(hasAuthorization(first.requests()[0]));
    EXPECT_FALSE(hasAuthorization(second.requests()[0])) << second.requests()[0];
}

TEST(RemoteDownload, TestWriteCurlReportsEverythingWritten)
{
    ScratchDir scratch;
    const char data[] = "abcdefgh";
    FILE* writable = std::fopen(scratch.file("w").c_str(), "wb");
    ASSERT_NE(writable, nullptr);
    EXPECT_EQ(testWriteCurl(const_cast<char*>(data), 2, 4, writable), 8u);
    ASSERT_EQ(std::fclose(writable), 0);
    EXPECT_EQ(readFile(scratch.file("w")), "abcdefgh");

    // Whatever the stream accepted: a read-only stream takes nothing.
    writeFile(scratch.file("r"), "");
    FILE* readOnly = std::fopen(scratch.file("r").c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(testWriteCurl(const_cast<char*>(data), 1, 8, readOnly), 8u);
    std::fclose(readOnly);
    EXPECT_EQ(readFile(scratch.file("r")), "");
}
