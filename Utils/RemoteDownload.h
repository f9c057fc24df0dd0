#ifndef QUARNO_REMOTEDOWNLOAD_H
#define QUARNO_REMOTEDOWNLOAD_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace quarno {

// Fetches an http or ftp URL into localFile, which must not exist yet (it is
// created exclusively and removed again when the transfer fails). userPwd is
// "user:password" or "nouser". Each success appends a record to
// "downloaded_Quarno_filelist" in the local file's directory. Credentials,
// whether given here or inside the URL, appear in no message and no record.
bool remoteDownloadFiles(std::string url, std::string userPwd, std::string localFile);

// The same into wanted when that name is free, else (a file of that name
// exists, or avoidWanted is set because the name is taken in another way,
// such as by the run's output) under a fresh name created exclusively in the
// same directory: "<dir>quarno-<digits>-<name>", which keeps the name's
// ending. local receives the path written. The same refusals and messages.
bool remoteDownloadFresh(const std::string& url, const std::string& userPwd,
                         const std::string& wanted, bool avoidWanted, std::string& local);

// Storing outputs under grid logical file names is not available: always
// refuses with a message.
bool remoteLfn(std::string dataFile, std::string storageElement, std::string virtualOrg,
               std::string lfn, bool flag);

// libcurl write callback form writing to a stdio stream.
size_t testWriteCurl(void* data, size_t size, size_t count, FILE* stream);

// The URL with any user information ("user:password@") replaced by "***@".
std::string redactUrl(const std::string& url);

} // namespace quarno

#endif
