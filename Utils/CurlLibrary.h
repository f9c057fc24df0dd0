#ifndef QUARNO_CURLLIBRARY_H
#define QUARNO_CURLLIBRARY_H

// libcurl, loaded on first use. Only runs that fetch a URL need it, and
// loading it with its TLS, Kerberos and LDAP libraries costs more at every
// program start than a small table import takes; so no program links it and
// the first transfer loads it with dlopen.

#include <curl/curl.h>

namespace quarno {

// The libcurl functions the programs call. Loaded once per process and
// never unloaded; the table does not change after it is made, so threads
// may share it.
struct CurlLibrary {
    CURLcode (*globalInit)(long flags);
    void (*globalCleanup)();
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL* curl);
    void (*easyCleanup)(CURL* curl);
    const char* (*easyStrerror)(CURLcode code);
    // curl_global_init's result, made once by the first caller of curlLibrary.
    CURLcode initResult;
};

// The loaded library, curl_global_init already called; nullptr when it
// cannot be loaded, with the loader's reason in why (when given).
const CurlLibrary* curlLibrary(const char** why = nullptr);

} // namespace quarno

#endif
