// libcurl, loaded the first time the program goes online rather than when it
// starts: with the libraries it pulls in (TLS, Kerberos, LDAP, SSH...) it is
// the largest part of what the loader would otherwise map and relocate before
// the first window. The program is not linked with it; these definitions of
// the few functions it calls load the library once and hand each call on.
// They stay out of the program's dynamic symbol table (nothing linked refers
// to them), so libcurl's calls to itself never land here.
// The functions are defined here, so libcurl's type-checking macros must not
// stand in for them.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "platform/library_on_demand.h"

namespace {

struct CurlFunctions {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
    CURLU* (*url)() = nullptr;
    void (*url_cleanup)(CURLU*) = nullptr;
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
    CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int) = nullptr;
    void (*free)(void*) = nullptr;
    bool loaded = false;
};

using tovrelle::platform::bind_function;

// The library's functions; all empty (`loaded` false) when it cannot be
// loaded, and every call then fails as libcurl's own calls fail: the first,
// curl_easy_init, with the error the online services already report.
const CurlFunctions& curl() {
    // Loaded by the first call, once for every thread; the OpenSSL build
    // first, the one the program is built against.
    static const CurlFunctions functions = tovrelle::platform::load_functions<CurlFunctions>(
        {"libcurl.so.4", "libcurl-gnutls.so.4"}, [](void* library, CurlFunctions& functions) {
            return bind_function(library, "curl_global_init", functions.global_init) &&
                   bind_function(library, "curl_easy_init", functions.easy_init) &&
                   bind_function(library, "curl_easy_setopt", functions.easy_setopt) &&
                   bind_function(library, "curl_easy_getinfo", functions.easy_getinfo) &&
                   bind_function(library, "curl_easy_perform", functions.easy_perform) &&
                   bind_function(library, "curl_easy_cleanup", functions.easy_cleanup) &&
                   bind_function(library, "curl_easy_strerror", functions.easy_strerror) &&
                   bind_function(library, "curl_slist_append", functions.slist_append) &&
                   bind_function(library, "curl_slist_free_all", functions.slist_free_all) &&
                   bind_function(library, "curl_url", functions.url) &&
                   bind_function(library, "curl_url_cleanup", functions.url_cleanup) &&
                   bind_function(library, "curl_url_set", functions.url_set) &&
                   bind_function(library, "curl_url_get", functions.url_get) &&
                   bind_function(library, "curl_free", functions.free);
        });
    return functions;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    return curl().loaded ? curl().global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() { return curl().loaded ? curl().easy_init() : nullptr; }

// The value's type follows from the option's number, as in libcurl itself.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    if (!curl().loaded) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = curl().easy_setopt(handle, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = curl().easy_setopt(handle, option, va_arg(arguments, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using AnyFunction = void (*)();
        result = curl().easy_setopt(handle, option, va_arg(arguments, AnyFunction));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = curl().easy_setopt(handle, option, va_arg(arguments, curl_off_t));
    } else {
        result = curl().easy_setopt(handle, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

// Every piece of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    if (!curl().loaded) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    const CURLcode result = curl().easy_getinfo(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) { return curl().loaded ? curl().easy_perform(handle) : CURLE_FAILED_INIT; }

void curl_easy_cleanup(CURL* handle) {
    if (curl().loaded) curl().easy_cleanup(handle);
}

const char* curl_easy_strerror(CURLcode code) {
    return curl().loaded ? curl().easy_strerror(code) : "libcurl introuvable";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().loaded ? curl().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (curl().loaded) curl().slist_free_all(list);
}

CURLU* curl_url() { return curl().loaded ? curl().url() : nullptr; }

void curl_url_cleanup(CURLU* url) {
    if (curl().loaded) curl().url_cleanup(url);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags) {
    return curl().loaded ? curl().url_set(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned int flags) {
    return curl().loaded ? curl().url_get(url, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

void curl_free(void* pointer) {
    if (curl().loaded) curl().free(pointer);
}

}  // extern "C"
