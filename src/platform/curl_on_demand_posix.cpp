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
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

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

template <typename Function>
bool bind(void* library, const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(::dlsym(library, name));
    return slot != nullptr;
}

// The library's functions; all empty (`loaded` false) when it cannot be
// loaded, and every call then fails as libcurl's own calls fail: the first,
// curl_easy_init, with the error the online services already report.
const CurlFunctions& curl() {
    static CurlFunctions functions;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = nullptr;
        // The OpenSSL build first, the one the program is built against.
        for (const char* name : {"libcurl.so.4", "libcurl-gnutls.so.4"})
            if ((library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
        if (!library) return;
        CurlFunctions found;
        const bool complete =
            bind(library, "curl_global_init", found.global_init) && bind(library, "curl_easy_init", found.easy_init) &&
            bind(library, "curl_easy_setopt", found.easy_setopt) &&
            bind(library, "curl_easy_getinfo", found.easy_getinfo) &&
            bind(library, "curl_easy_perform", found.easy_perform) &&
            bind(library, "curl_easy_cleanup", found.easy_cleanup) &&
            bind(library, "curl_easy_strerror", found.easy_strerror) &&
            bind(library, "curl_slist_append", found.slist_append) &&
            bind(library, "curl_slist_free_all", found.slist_free_all) && bind(library, "curl_url", found.url) &&
            bind(library, "curl_url_cleanup", found.url_cleanup) && bind(library, "curl_url_set", found.url_set) &&
            bind(library, "curl_url_get", found.url_get) && bind(library, "curl_free", found.free);
        if (!complete) return;
        found.loaded = true;
        functions = found;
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
