// The libcurl functions CFITSIO's network drivers call, for the importer
// program, which links CFITSIO from its archive and no libcurl: each one
// loads libcurl on first use (see CurlLibrary.h) and passes the call on, so
// a FITS name that CFITSIO reads as a URL still works, while a run that
// fetches nothing never loads libcurl. Only the importer program is built
// with this file; everything else gets these names from libcurl itself.

#include <cstdarg>

#include "CurlLibrary.h"

using quarno::CurlLibrary;
using quarno::curlLibrary;

extern "C" {

CURLcode curl_global_init(long flags)
{
    const CurlLibrary* lib = curlLibrary();
    return lib ? lib->globalInit(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup(void)
{
    if (const CurlLibrary* lib = curlLibrary())
        lib->globalCleanup();
}

CURL* curl_easy_init(void)
{
    const CurlLibrary* lib = curlLibrary();
    return lib ? lib->easyInit() : nullptr;
}

// curl.h makes curl_easy_setopt a type-checking macro; the parentheses name
// the function itself. Every option takes one argument, whose type its
// number's range gives (CURLOPTTYPE_*), so it is read as that type.
CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...)
{
    const CurlLibrary* lib = curlLibrary();
    if (!lib)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        code = lib->easySetopt(curl, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        code = lib->easySetopt(curl, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        code = lib->easySetopt(curl, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        code = lib->easySetopt(curl, option, va_arg(arguments, curl_off_t));
    else
        code = lib->easySetopt(curl, option, va_arg(arguments, void*));
    va_end(arguments);
    return code;
}

CURLcode curl_easy_perform(CURL* curl)
{
    const CurlLibrary* lib = curlLibrary();
    return lib ? lib->easyPerform(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl)
{
    if (const CurlLibrary* lib = curlLibrary())
        lib->easyCleanup(curl);
}

} // extern "C"
