/*
 * Listens on a loopback port picked by the system and, on its own thread, accepts one connection,
 * reads one request, sends a fixed JSON answer and closes. The constructor returns with the port
 * known and the socket listening, so base_url() can be used at once. The captured request passes
 * from the thread to the test through a promise and its future, and request() waits on that
 * future. The destructor shuts the listening socket down and joins the thread.
 */
#pragma once
// A one-request HTTP server on 127.0.0.1 that keeps the request exactly as
// it arrived (header block and body bytes), for tests that compare a body
// byte for byte: the library server parses multipart bodies into parts and
// keeps no raw copy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <future>
#include <string>
#include <thread>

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
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in address is still zero, which lets the system pick a free one; getsockname
        // below reads it back.
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, answer_body = std::move(answer_body), status] {
            request_.set_value(serve_one(answer_body, status));
        });
        // The promise exists before the thread starts, so the future may be taken even after the
        // value is set.
        captured_ = request_.get_future();
    }
    ~RawCaptureServer() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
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
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 30000) <= 0) return request;
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) return request;
        std::string received;
        char buffer[65536];
        std::size_t head_end = std::string::npos;
        std::size_t wanted = 0;
        while (true) {
            pollfd readable{connection, POLLIN, 0};
            if (poll(&readable, 1, 30000) <= 0) break;
            const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            received.append(buffer, static_cast<std::size_t>(count));
            if (head_end == std::string::npos) {
                head_end = received.find("\r\n\r\n");
                if (head_end == std::string::npos) continue;
                // header() reads request.head, so the head must be stored before Content-Length is
                // looked up.
                request.head = received.substr(0, head_end);
                const std::string length = request.header("Content-Length");
                // Without a Content-Length the body counts as empty and reading stops at the blank
                // line.
                wanted = length.empty() ? 0 : std::stoul(length);
            }
            // The 4 is the length of the blank-line separator. The body may arrive over several
            // reads, or together with the head.
            if (received.size() >= head_end + 4 + wanted) break;
        }
        if (head_end != std::string::npos) request.body = received.substr(head_end + 4, wanted);
        const std::string answer = "HTTP/1.1 " + std::to_string(status) +
                                   " Answer\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(answer_body.size()) + "\r\nConnection: close\r\n\r\n" + answer_body;
        // Without MSG_NOSIGNAL, a client that has already hung up would end the test process with
        // SIGPIPE.
        send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        close(connection);
        return request;
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::promise<RawRequest> request_;
    std::future<RawRequest> captured_;
};

}  // namespace tovrelle::test
