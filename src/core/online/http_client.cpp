#include "core/online/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/online/updater_release.h"

namespace tovrelle {

namespace {

struct AddressParts {
    std::string scheme;  // lower case; empty when the address does not parse
    std::string host;    // lower case, an IPv6 address in brackets
};

AddressParts address_parts(const std::string& address) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return {};
    auto part = [&](CURLUPart which) {
        char* text = nullptr;
        if (curl_url_get(url.get(), which, &text, 0) != CURLUE_OK || !text) return std::string();
        std::string value(text);
        curl_free(text);
        return to_lower_ascii(value);
    };
    return {part(CURLUPART_SCHEME), part(CURLUPART_HOST)};
}

bool is_loopback_host(const std::string& host) {
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

}  // namespace

bool is_allowed_update_address(const std::string& address) {
    const AddressParts parts = address_parts(address);
    if (parts.scheme == "https") return true;
    return parts.scheme == "http" && is_loopback_host(parts.host);
}

namespace online {
namespace {

struct Transfer {
    CURL* handle = nullptr;
    const BodySink* sink = nullptr;
    const std::atomic<bool>* cancel_requested = nullptr;
    bool connected = false;
    bool refused = false;
    std::string refused_url;
    bool sink_refused = false;
    // The stall watch: the library's own low-speed check averages over
    // several seconds, so bytes just sent (a report's body) would hide a
    // server that stopped answering for that much longer than the time-out.
    std::chrono::seconds stall_limit{0};
    std::chrono::steady_clock::time_point last_activity{};
    curl_off_t last_down = -1;
    curl_off_t last_up = -1;
    bool stalled = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    const auto total = announced > 0 ? static_cast<std::uint64_t>(announced) : 0;
    if (!(*transfer->sink)(std::string_view(data, length), total)) {
        transfer->sink_refused = true;
        return 0;
    }
    return length;
}

// `reference` (a redirect's Location) made absolute against `base`; the
// text as it is when it does not read as an address.
std::string resolved_address(const std::string& base, const std::string& reference) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return reference;
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return reference;
    std::string absolute(text);
    curl_free(text);
    return absolute;
}

// Every header line of every answer of a GET, redirects included: a
// redirect's target is held to the address rule before the library follows
// it, so nothing is ever sent, not even a connection made, to an address
// the rule refuses, and the failure names that address.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 300 || status >= 400) return length;
    constexpr std::string_view NAME = "location:";
    const std::string_view line(data, length);
    if (line.size() <= NAME.size() || to_lower_ascii(std::string(line.substr(0, NAME.size()))) != NAME) return length;
    const std::string reference = trim_blanks(std::string(line.substr(NAME.size())));
    if (reference.empty()) return length;
    char* effective = nullptr;
    curl_easy_getinfo(transfer->handle, CURLINFO_EFFECTIVE_URL, &effective);
    const std::string target = resolved_address(effective ? effective : "", reference);
    if (is_allowed_update_address(target)) return length;
    transfer->refused = true;
    transfer->refused_url = target;
    return 0;
}

// Runs before each request is sent, redirects included: the moment the
// address of every hop can be held to the rule, and proof that the
// connection was made (a time-out after it is a stalled answer).
int before_request(void* user, char*, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->connected = true;
    transfer->last_activity = std::chrono::steady_clock::now();
    char* effective = nullptr;
    curl_easy_getinfo(transfer->handle, CURLINFO_EFFECTIVE_URL, &effective);
    const std::string url = effective ? effective : "";
    if (!is_allowed_update_address(url)) {
        transfer->refused = true;
        transfer->refused_url = url;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->cancel_requested && transfer->cancel_requested->load()) return 1;
    if (!transfer->connected) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (down != transfer->last_down || up != transfer->last_up) {
        transfer->last_down = down;
        transfer->last_up = up;
        transfer->last_activity = now;
        return 0;
    }
    if (transfer->stall_limit.count() > 0 && now - transfer->last_activity >= transfer->stall_limit) {
        transfer->stalled = true;
        return 1;
    }
    return 0;
}

void initialise_library_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}


using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// What every request shares: the address rule, verified TLS, http(s) only,
// the connect and stall time-outs, cancelling. The headers are handed to the
// library and never logged: the backend's carry the bearer secret.
void configure_common(CURL* h, const HttpRequest& request, Transfer& transfer, curl_slist* headers,
                      char* error_text) {
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Zero would mean "no limit" to the library: a request always has one.
    const long timeout = std::max(1L, static_cast<long>(request.timeout_seconds));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeout);
    transfer.stall_limit = std::chrono::seconds(timeout);
    // A read that brings less than one byte a second over the time-out is a
    // stalled answer; a slow but moving download goes on.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeout);
    // A server on this computer is never reached through a proxy (which
    // could not see it anyway); other addresses follow the user's proxy settings.
    if (is_loopback_host(address_parts(request.url).host))
        curl_easy_setopt(h, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    if (request.buffer_size > 0) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, request.buffer_size);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &before_request);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
}

HeaderList header_list(const HttpRequest& request) {
    HeaderList headers(nullptr, &curl_slist_free_all);
    for (const auto& header : request.headers) headers.reset(curl_slist_append(headers.release(), header.c_str()));
    return headers;
}

CurlHandle new_handle(const HttpRequest& request) {
    if (!is_allowed_update_address(request.url))
        throw HttpFailure(HttpFailure::Kind::refused_address, "adresse refusée : " + request.url, 0, request.url);
    initialise_library_once();
    CurlHandle handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) throw HttpFailure(HttpFailure::Kind::no_connection, "curl_easy_init a échoué");
    return handle;
}

[[noreturn]] void throw_failure(CURL* h, CURLcode code, const Transfer& transfer, const char* error_text) {
    const std::string detail = std::string(curl_easy_strerror(code)) + (error_text[0] ? std::string(" : ") + error_text : "");
    using Kind = HttpFailure::Kind;
    switch (code) {
        case CURLE_HTTP_RETURNED_ERROR: {
            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            throw HttpFailure(Kind::http_status, detail, status);
        }
        case CURLE_OPERATION_TIMEDOUT:
            throw HttpFailure(transfer.connected ? Kind::timed_out : Kind::no_connection, detail);
        case CURLE_PARTIAL_FILE:
            throw HttpFailure(Kind::incomplete, detail);
        case CURLE_WRITE_ERROR:
            if (transfer.refused)
                throw HttpFailure(Kind::refused_address, "redirection refusée : " + transfer.refused_url, 0,
                                  transfer.refused_url);
            throw HttpFailure(transfer.sink_refused ? Kind::write_failed : Kind::no_connection, detail);
        case CURLE_ABORTED_BY_CALLBACK:
            if (transfer.stalled) throw HttpFailure(Kind::timed_out, "aucune donnée reçue dans le délai");
            if (transfer.refused)
                throw HttpFailure(Kind::refused_address, "redirection refusée : " + transfer.refused_url, 0,
                                  transfer.refused_url);
            throw HttpFailure(Kind::cancelled, detail);
        case CURLE_UNSUPPORTED_PROTOCOL:
            throw HttpFailure(Kind::refused_address, detail);
        default:
            throw HttpFailure(Kind::no_connection, detail);
    }
}

// One request's handle, headers and transfer state, set up as every request
// is. The library keeps pointers into it: it stays where it was made.
struct Exchange {
    CurlHandle handle;
    HeaderList headers;
    Transfer transfer;
    char error_text[CURL_ERROR_SIZE] = {};

    Exchange(const HttpRequest& request, const BodySink& sink, const char* extra_header = nullptr)
        : handle(new_handle(request)), headers(header_list(request)) {
        if (extra_header) headers.reset(curl_slist_append(headers.release(), extra_header));
        transfer.handle = handle.get();
        transfer.sink = &sink;
        transfer.cancel_requested = request.cancel_requested;
        configure_common(handle.get(), request, transfer, headers.get(), error_text);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    void perform() {
        const CURLcode code = curl_easy_perform(handle.get());
        if (code != CURLE_OK) throw_failure(handle.get(), code, transfer, error_text);
    }
};

// An answer to a POST is a short JSON text; anything longer is not one.
constexpr std::size_t MAX_POST_ANSWER_BYTES = 4u * 1024u * 1024u;

}  // namespace

void http_get(const HttpRequest& request, const BodySink& sink) {
    Exchange exchange(request, sink);
    CURL* h = exchange.handle.get();
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange.transfer);
    exchange.perform();
}

HttpResponse http_post(const HttpRequest& request, const std::string& body) {
    HttpResponse response;
    const BodySink collect = [&response](std::string_view chunk, std::uint64_t) {
        if (response.body.size() + chunk.size() > MAX_POST_ANSWER_BYTES) return false;
        response.body.append(chunk);
        return true;
    };
    // The body goes at once: no "Expect: 100-continue" pause before it.
    Exchange exchange(request, collect, "Expect:");
    CURL* h = exchange.handle.get();
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    exchange.perform();
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace online
}  // namespace tovrelle
