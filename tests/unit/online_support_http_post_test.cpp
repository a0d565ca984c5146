// The POST of the backend requests: every status comes back with its body,
// no redirect is followed, and transport failures keep their kinds.
#include <gtest/gtest.h>

#include "core/online/http_client.h"
#include "online_test_support.h"

namespace tovrelle {
namespace {

using online::HttpFailure;
using online::HttpRequest;
using online::http_post;

class HttpPost : public ::testing::Test {
protected:
    // The test framework builds a new fixture for every test, so routes added by one test do not
    // exist in another.
    test::LocalServer server_;
};

// A 429 has to come back as an ordinary answer with its body. An exception here would lose the
// error_code that the caller reads from that body.
TEST_F(HttpPost, SendsTheBodyAndHeadersAndReturnsAnErrorStatusWithItsBody) {
    std::string seen_body, seen_type, seen_custom;
    server_.routes().Post("/echo", [&](const httplib::Request& request, httplib::Response& response) {
        seen_body = request.body;
        seen_type = request.get_header_value("Content-Type");
        seen_custom = request.get_header_value("X-Test");
        response.status = 429;
        response.set_content("{\"error_code\": \"rate_limited\"}", "application/json");
    });
    HttpRequest request;
    request.url = server_.url("/echo");
    request.headers = {"Content-Type: text/plain", "X-Test: yes"};
    // The length is needed because of the zero byte: a, \0, b, \r, \n and c make 6 bytes, and
    // without it the string would end after "a". The body must arrive with the zero byte and the
    // line break unchanged.
    const std::string body("a\0b\r\nc", 6);
    const auto answer = http_post(request, body);
    EXPECT_EQ(answer.status, 429);
    EXPECT_EQ(answer.body, "{\"error_code\": \"rate_limited\"}");
    EXPECT_EQ(seen_body, body);
    EXPECT_EQ(seen_type, "text/plain");
    EXPECT_EQ(seen_custom, "yes");
}

// Status 307 tells a client to repeat the same method, so a client that followed it would reach
// the POST route of /target and raise the counter.
TEST_F(HttpPost, ARedirectIsReturnedNotFollowed) {
    int followed = 0;
    server_.routes().Post("/moved", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(server_.url("/target"), 307);
    });
    server_.routes().Post("/target", [&](const httplib::Request&, httplib::Response& response) {
        ++followed;
        response.set_content("{}", "application/json");
    });
    HttpRequest request;
    request.url = server_.url("/moved");
    EXPECT_EQ(http_post(request, "x").status, 307);
    EXPECT_EQ(followed, 0);
}

TEST_F(HttpPost, TransportFailuresKeepTheirKinds) {
    server_.routes().Post("/stalled", [this](const httplib::Request&, httplib::Response& response) {
        server_.stall();
        response.set_content("{}", "application/json");
    });
    // The flag is set before the request starts, so that row has to end as cancelled well before
    // its limit of 5 seconds.
    std::atomic<bool> cancelled{true};
    // A null cancel pointer stands for a request that nobody can cancel.
    struct Row {
        std::string url;
        int timeout;
        const std::atomic<bool>* cancel;
        HttpFailure::Kind kind;
    };
    // The kind depends on where the request fails. A closed local port gives no_connection and a
    // silent server gives timed_out. Plain http to a host that is not loopback, or a scheme other
    // than http, gives refused_address, so example.invalid must not be reported as a failed
    // connection.
    const std::vector<Row> rows = {
        {"http://127.0.0.1:" + std::to_string(test::closed_local_port()) + "/x", 5, nullptr,
         HttpFailure::Kind::no_connection},
        {server_.url("/stalled"), 1, nullptr, HttpFailure::Kind::timed_out},
        {server_.url("/stalled"), 5, &cancelled, HttpFailure::Kind::cancelled},
        {"http://example.invalid/x", 5, nullptr, HttpFailure::Kind::refused_address},
        {"ftp://127.0.0.1/x", 5, nullptr, HttpFailure::Kind::refused_address},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        HttpRequest request;
        request.url = row.url;
        request.timeout_seconds = row.timeout;
        request.cancel_requested = row.cancel;
        try {
            http_post(request, "body");
            // Without this line a call that simply returned would pass the row unchecked.
            ADD_FAILURE() << "no failure";
        } catch (const HttpFailure& failure) {
            EXPECT_EQ(failure.kind(), row.kind) << failure.what();
        }
    }
}

TEST_F(HttpPost, AnAnswerLargerThanAnyReportAnswerIsRefused) {
    // The body is 5 * 1024 * 1024 = 5,242,880 bytes. Going over the size limit is reported as
    // write_failed, and the caller gets no shortened body.
    server_.routes().Post("/huge", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(5u * 1024u * 1024u, 'x'), "text/plain");
    });
    HttpRequest request;
    request.url = server_.url("/huge");
    try {
        http_post(request, "x");
        ADD_FAILURE() << "no failure";
    } catch (const HttpFailure& failure) {
        EXPECT_EQ(failure.kind(), HttpFailure::Kind::write_failed);
    }
}

}  // namespace
}  // namespace tovrelle
