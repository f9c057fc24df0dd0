#include "RemoteDownload.h"

#include "CurlLibrary.h"
#include "StringUtils.h"
#include "TempFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

namespace quarno {

namespace {

const char* const logName = "downloaded_Quarno_filelist";

// Whole-transfer and ftp-command limits, in seconds: generous because remote
// inputs can be very large archives behind slow links.
constexpr long transferTimeout = 45000;
constexpr long ftpResponseTimeout = 44000;
constexpr long maxRedirects = 20;

bool startsWith(const std::string& text, const char* head)
{
    return text.compare(0, std::strlen(head), head) == 0;
}

// A stream on a descriptor of a file this run created; the file goes again
// when no stream can be made.
FILE* streamOnNewFile(int fd, const std::string& path)
{
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        close(fd);
        unlink(path.c_str());
    }
    return stream;
}

// Opened exclusively and never through a link, so a user's file (or a link
// planted at the path) is never truncated or written through.
FILE* openLocalStream(const std::string& path)
{
    return streamOnNewFile(
        open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666), path);
}

// The same at wanted when it is free and not to be avoided, else at a fresh
// exclusive name beside it; local receives the name.
FILE* openFreshStream(const std::string& wanted, bool avoidWanted, std::string& local)
{
    if (!avoidWanted) {
        local = wanted;
        const int fd =
            open(wanted.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return streamOnNewFile(fd, wanted);
    }
    const int fd = openTempFile(getDir(wanted), "quarno-", "-" + getName(wanted), 0666, local);
    return streamOnNewFile(fd, local);
}

// Returns only what the stream accepted, so a full disk fails the transfer
// instead of leaving a silently truncated copy.
size_t writeToStream(char* data, size_t size, size_t count, void* stream)
{
    return std::fwrite(data, 1, size * count, static_cast<FILE*>(stream));
}

// libcurl writes its failure text to errorBuffer (CURL_ERROR_SIZE bytes),
// one per transfer, so that downloads of runs on other threads keep theirs.
CURLcode setTransferOptions(const CurlLibrary& lib, CURL* curl, const std::string& url,
                            const std::string& userPwd, FILE* stream, char* errorBuffer)
{
    CURLcode code = CURLE_OK;
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK)
            code = lib.easySetopt(curl, option, value);
    };
    // The trace prints the request, credentials included, so it stays off
    // whenever credentials are in play, from either source.
    const bool hasCredentials = userPwd != "nouser" || redactUrl(url) != url;
    set(CURLOPT_VERBOSE, hasCredentials ? 0L : 1L);
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_HEADER, 0L);
    if (userPwd != "nouser")
        set(CURLOPT_USERPWD, userPwd.c_str());
    set(CURLOPT_FTP_USE_EPSV, 0L);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    // A server may redirect, but not to a local file or another protocol,
    // and credentials are only ever sent to the host they were given for.
    set(CURLOPT_MAXREDIRS, maxRedirects);
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,ftp");
    set(CURLOPT_UNRESTRICTED_AUTH, 0L);
    // An error page is not data.
    set(CURLOPT_FAILONERROR, 1L);
    set(CURLOPT_WRITEFUNCTION, &writeToStream);
    set(CURLOPT_WRITEDATA, stream);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_TIMEOUT, transferTimeout);
    set(CURLOPT_FTP_RESPONSE_TIMEOUT, ftpResponseTimeout);
    return code;
}

// ctime's fixed form, with its own line end.
std::string currentTimeText()
{
    const std::time_t now = std::time(nullptr);
    char text[64];
    if (!ctime_r(&now, text))
        return "\n";
    return text;
}

// One write with O_APPEND, so records of concurrent programs do not mix; a
// link at the log's name is not followed.
bool appendRecord(const std::string& logPath, const std::string& record)
{
    const int fd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                        0666);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = write(fd, record.data() + done, record.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    const bool closed = close(fd) == 0;
    return done == record.size() && closed;
}

} // namespace

std::string redactUrl(const std::string& url)
{
    // The authority starts after "scheme://"; without a scheme libcurl
    // guesses one and reads user information from the very start.
    size_t start = 0;
    const size_t separator = url.find("://");
    if (separator != std::string::npos && separator > 0 &&
        std::isalpha(static_cast<unsigned char>(url[0]))) {
        bool isScheme = true;
        for (size_t i = 1; i < separator; ++i) {
            const unsigned char c = static_cast<unsigned char>(url[i]);
            if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
                isScheme = false;
        }
        if (isScheme)
            start = separator + 3;
    }
    // Only "/" ends the authority here, not "?" or "#": a password holding
    // those would otherwise escape; redacting too much is harmless.
    size_t end = url.find('/', start);
    if (end == std::string::npos)
        end = url.size();
    if (end == start)
        return url;
    // The last "@" so that a password holding an "@" is covered entirely.
    const size_t at = url.rfind('@', end - 1);
    if (at == std::string::npos || at < start)
        return url;
    return url.substr(0, start) + "***" + url.substr(at);
}

namespace {

// The refusals that come before any local file is made; true when the URL
// may be fetched.
bool acceptUrl(const std::string& url)
{
    const std::string shownUrl = redactUrl(url);
    if (startsWith(url, "sftp://")) {
        std::cerr << "Invalid sft::// request. Quarno LIGHT model cannot access file " << shownUrl
                  << std::endl;
        return false;
    }
    if (startsWith(url, "lfn://")) {
        std::cerr << "Invalid lfn file " << shownUrl << " Quarno is not compiled with GLITE option."
                  << std::endl;
        return false;
    }
    return true;
}

// Fetches url into the new file localFile, open as stream (closed here); the
// file goes again when the transfer fails.
bool fetchInto(const std::string& url, const std::string& userPwd,
               const std::string& localFile, FILE* stream)
{
    const std::string shownUrl = redactUrl(url);
    const char* loadFailure = "";
    const CurlLibrary* lib = curlLibrary(&loadFailure);
    CURL* curl = lib ? lib->easyInit() : nullptr;
    if (!curl) {
        std::fclose(stream);
        unlink(localFile.c_str());
        if (!lib)
            std::cerr << "Error: [" << static_cast<int>(CURLE_FAILED_INIT) << "] - "
                      << loadFailure << " Cannot open or access  file " << shownUrl << std::endl;
        return false;
    }

    // libcurl writes the buffer only on failure.
    char errorBuffer[CURL_ERROR_SIZE];
    errorBuffer[0] = '\0';
    CURLcode code = setTransferOptions(*lib, curl, url, userPwd, stream, errorBuffer);
    if (code == CURLE_OK)
        code = lib->easyPerform(curl);
    lib->easyCleanup(curl);
    const bool closed = std::fclose(stream) == 0;
    const int closeError = errno;

    if (code != CURLE_OK) {
        unlink(localFile.c_str());
        const char* reason = errorBuffer[0] ? errorBuffer : lib->easyStrerror(code);
        std::cerr << "Error: [" << static_cast<int>(code) << "] - " << reason
                  << " Cannot open or access  file " << shownUrl << std::endl;
        return false;
    }
    if (!closed) {
        unlink(localFile.c_str());
        std::cerr << "Cannot write local file " << localFile << ": " << std::strerror(closeError)
                  << std::endl;
        return false;
    }

    const std::string timeText = currentTimeText();
    const std::string logPath = getDir(localFile) + logName;
    const std::string record =
        "Remote file: " + shownUrl + " Local file: " + localFile + " Date: " + timeText + "\n";
    if (!appendRecord(logPath, record))
        std::cerr << "Warning: cannot write download log " << logPath << std::endl;
    std::cout << "Downloaded file " << shownUrl << " in local file " << localFile
              << " Date: " << timeText << std::endl;
    return true;
}

} // namespace

bool remoteDownloadFiles(std::string url, std::string userPwd, std::string localFile)
{
    if (!acceptUrl(url))
        return false;
    FILE* stream = openLocalStream(localFile);
    if (!stream) {
        std::cerr << "Cannot create local file " << localFile << std::endl;
        return false;
    }
    return fetchInto(url, userPwd, localFile, stream);
}

bool remoteDownloadFresh(const std::string& url, const std::string& userPwd,
                         const std::string& wanted, bool avoidWanted, std::string& local)
{
    if (!acceptUrl(url))
        return false;
    FILE* stream = openFreshStream(wanted, avoidWanted, local);
    if (!stream) {
        std::cerr << "Cannot create local file " << local << ": " << std::strerror(errno)
                  << std::endl;
        return false;
    }
    return fetchInto(url, userPwd, local, stream);
}

bool remoteLfn(std::string /*dataFile*/, std::string /*storageElement*/,
               std::string /*virtualOrg*/, std::string lfn, bool /*flag*/)
{
    std::cerr << "Invalid lfn file " << lfn << " Quarno is not compiled with GLITE option."
              << std::endl;
    return false;
}

size_t testWriteCurl(void* data, size_t size, size_t count, FILE* stream)
{
    std::fwrite(data, size, count, stream);
    return size * count;
}

} // namespace quarno
