#ifndef QUARNO_REMOTEDOWNLOAD_H
#define QUARNO_REMOTEDOWNLOAD_H

#include <cstddef>
#include <cstdio>
#include <string>

// Fetches an http or ftp URL into localFile, which must not exist yet (it is
// created exclusively and removed again when the transfer fails). userPwd is
// "user:password" or "nouser". Each success appends a record to
// "downloaded_Quarno_filelist" in the local file's directory. Credentials,
// whether given here or inside the URL, appear in no message and no record.
bool remoteDownloadFiles(std::string url, std::string userPwd, std::string localFile);

// Storing outputs under grid logical file names is not available: always
// refuses with a message.
bool remoteLfn(std::string dataFile, std::string storageElement, std::string virtualOrg,
               std::string lfn, bool flag);

// libcurl write callback form writing to a stdio stream.
size_t testWriteCurl(void* data, size_t size, size_t count, FILE* stream);

// The URL with any user information ("user:password@") replaced by "***@".
std::string redactUrl(const std::string& url);

#endif
