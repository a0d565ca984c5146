#pragma once
// The one HTTP client (libcurl) of the updater and the backend requests: certificates and host
// names always verified, http and https only, every address (redirects
// included) held to the updater's address rule. Failures come out as
// HttpFailure kinds; the callers turn them into their own translated messages.
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovrelle::online {

struct HttpRequest {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    // Time allowed to connect, and for the answer to stall (no byte for
    // that long) once connected.
    int timeout_seconds = 10;
    // Bytes asked of each read (0: the library's default).
    long buffer_size = 0;
    // Polled while the transfer runs, a stalled one included.
    const std::atomic<bool>* cancel_requested = nullptr;
};

// Receives the body in chunks with the announced size (0 when the server
// announced none). Returning false stops the transfer as a write failure.
using BodySink = std::function<bool(std::string_view chunk, std::uint64_t announced_size)>;

class HttpFailure : public std::runtime_error {
public:
    enum class Kind {
        no_connection,    // name, refusal, connect time-out, TLS and other transport failures
        timed_out,        // connected, then nothing arrived in time
        http_status,      // an error status (status())
        incomplete,       // the connection ended before the announced size
        write_failed,     // the sink refused a chunk
        cancelled,        // cancel_requested was set
        refused_address,  // the address or a redirect broke the address rule
    };
    HttpFailure(Kind kind, const std::string& detail, long status = 0, std::string address = {})
        : std::runtime_error(detail), kind_(kind), status_(status), address_(std::move(address)) {}
    Kind kind() const { return kind_; }
    long status() const { return status_; }
    // For refused_address: the address that broke the rule, a redirect's
    // target when that was the one refused (empty when not known).
    const std::string& address() const { return address_; }

private:
    Kind kind_;
    long status_;
    std::string address_;
};

// Sends the GET, following redirects, and feeds the body to `sink`.
// Throws HttpFailure.
void http_get(const HttpRequest& request, const BodySink& sink);

struct HttpResponse {
    long status = 0;
    std::string body;
};
// Sends a POST of `body` (its Content-Type among request.headers). Follows no
// redirect. An answer of any status is returned with its body (capped); only
// transport failures, a refused address and cancelling throw HttpFailure.
HttpResponse http_post(const HttpRequest& request, const std::string& body);

}  // namespace tovrelle::online
