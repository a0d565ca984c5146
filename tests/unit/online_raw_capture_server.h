#pragma once
// A one-request HTTP server on 127.0.0.1 that keeps the request exactly as
// it arrived (header block and body bytes), for tests that compare a body
// byte for byte: the library server parses multipart bodies into parts and
// keeps no raw copy.
#include <atomic>
#include <cctype>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "loopback_socket.h"

namespace tovrelle::test {

struct RawRequest {
    std::string head;  // request line and headers, up to the blank line
    std::string body;
    // The value of a header, matched without regard to case; empty when absent.
    std::string header(const std::string& name) const {
        // The copies are lower-cased for the search only. Their length does not change, so
        // positions found in them also fit head, and the value keeps its original case.
        std::string lower_head = head, lower_name = name + ":";
        for (auto& c : lower_head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto& c : lower_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The leading line break ties the match to the start of a header line, so the request line
        // or the end of a longer header name cannot match.
        const auto at = lower_head.find("\r\n" + lower_name);
        if (at == std::string::npos) return {};
        auto start = at + 2 + lower_name.size();
        while (start < head.size() && head[start] == ' ') ++start;
        // The last header has no line break after it, as head stops before the blank line. find
        // then gives npos, and substr takes everything to the end.
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

class RawCaptureServer {
public:
    explicit RawCaptureServer(std::string answer_body, int status = 200) {
        listener_ = testing::open_loopback_socket();
        listen(listener_, 4);
        port_ = testing::local_port(listener_);
        thread_ = std::thread([this, answer_body = std::move(answer_body), status] {
            request_.set_value(serve_one(answer_body, status));
        });
        captured_ = request_.get_future();
    }
    ~RawCaptureServer() {
        stopping_ = true;
        thread_.join();
        testing::close_socket(listener_);
    }
    RawCaptureServer(const RawCaptureServer&) = delete;
    RawCaptureServer& operator=(const RawCaptureServer&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Waits for the request (at most 30 s; empty when none came).
    RawRequest request() {
        if (captured_.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return {};
        // get() empties the future, so call request() once per server.
        return captured_.get();
    }

private:
    RawRequest serve_one(const std::string& answer_body, int status) {
        RawRequest request;
        // Short waits, so that a test that sends nothing ends without delay.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!testing::wait_readable(listener_, 50))
            if (stopping_ || std::chrono::steady_clock::now() >= deadline) return request;
        const testing::SocketHandle connection = accept(listener_, nullptr, nullptr);
        if (connection == testing::NO_SOCKET) return request;
        std::string received;
        char buffer[65536];
        std::size_t head_end = std::string::npos;
        std::size_t wanted = 0;
        while (true) {
            if (!testing::wait_readable(connection, 30000)) break;
            const long count = testing::receive_some(connection, buffer, sizeof buffer);
            if (count <= 0) break;
            received.append(buffer, static_cast<std::size_t>(count));
            if (head_end == std::string::npos) {
                head_end = received.find("\r\n\r\n");
                if (head_end == std::string::npos) continue;
                request.head = received.substr(0, head_end);
                const std::string length = request.header("Content-Length");
                wanted = length.empty() ? 0 : std::stoul(length);
            }
            if (received.size() >= head_end + 4 + wanted) break;
        }
        if (head_end != std::string::npos) request.body = received.substr(head_end + 4, wanted);
        const std::string answer = "HTTP/1.1 " + std::to_string(status) +
                                   " Answer\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(answer_body.size()) + "\r\nConnection: close\r\n\r\n" + answer_body;
        testing::send_text(connection, answer);
        testing::close_socket(connection);
        return request;
    }

    testing::SocketHandle listener_ = testing::NO_SOCKET;
    std::atomic<bool> stopping_{false};
    int port_ = 0;
    std::thread thread_;
    std::promise<RawRequest> request_;
    std::future<RawRequest> captured_;
};

}  // namespace tovrelle::test
