#include "CurlLibrary.h"

#include <dlfcn.h>

#include <string>

namespace quarno {

namespace {

// The run-time name of libcurl 4, whose interface the programs are built
// against.
const char* const kCurlName = "libcurl.so.4";

struct LoadedCurl {
    CurlLibrary functions{};
    bool loaded = false;
    std::string why;
};

template <typename Function>
bool bind(void* handle, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

LoadedCurl loadCurl()
{
    LoadedCurl curl;
    // Local: libcurl's names must not stand in for the ones the importer
    // gives CFITSIO, which lead back here.
    void* handle = dlopen(kCurlName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        curl.why = reason ? reason : std::string("cannot load ") + kCurlName;
        return curl;
    }
    CurlLibrary& f = curl.functions;
    if (!bind(handle, "curl_global_init", f.globalInit) ||
        !bind(handle, "curl_global_cleanup", f.globalCleanup) ||
        !bind(handle, "curl_easy_init", f.easyInit) ||
        !bind(handle, "curl_easy_setopt", f.easySetopt) ||
        !bind(handle, "curl_easy_perform", f.easyPerform) ||
        !bind(handle, "curl_easy_cleanup", f.easyCleanup) ||
        !bind(handle, "curl_easy_strerror", f.easyStrerror)) {
        curl.why = std::string(kCurlName) + " lacks a function the programs call";
        return curl;
    }
    // Once per process, before any transfer: libcurl's global set-up is not
    // safe to run on two threads at once.
    f.initResult = f.globalInit(CURL_GLOBAL_DEFAULT);
    curl.loaded = true;
    return curl;
}

} // namespace

const CurlLibrary* curlLibrary(const char** why)
{
    // Made once, under the lock of a local static's initialisation.
    static const LoadedCurl curl = loadCurl();
    if (!curl.loaded && why)
        *why = curl.why.c_str();
    return curl.loaded ? &curl.functions : nullptr;
}

} // namespace quarno
