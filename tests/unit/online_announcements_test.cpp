// Announcements: the three requests against a local backend, the reading of
// its answers, and what the main window does with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/online/announcements.h"
#include "online_log_capture.h"
#include "online_test_support.h"

namespace tovrelle {
namespace {

using test::LocalServer;
using test::LogCapture;

// Backend::settings() gives this text to the client, and several tests then search the captured
// log for it. It belongs in the Authorization header and must not turn up in a log line.
const std::string SECRET = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string INSTALL_ID = "00112233445566778899aabbccddeeff";

// Copies of the parts the tests compare, because the httplib request is gone once its handler
// returns. A header that was not sent is stored as an empty string, so it fails the comparison
// instead of going unnoticed.
struct SeenRequest {
    std::string path;
    std::string body;
    std::string content_type;
    std::string authorization;
};

// The backend: records every request and answers the check with whatever
// the test set.
class Backend {
public:
    Backend() {
        for (const char* path : {ANNOUNCEMENT_CHECK_PATH, ANNOUNCEMENT_ACK_PATH, ANNOUNCEMENT_CLICK_PATH}) {
            // One handler serves the three paths, so an acknowledgement or a click gets the same
            // answer as a check. The recorded path is what tells them apart.
            server_.routes().Post(path, [this](const httplib::Request& request, httplib::Response& response) {
                // Handlers run on the server's threads while the test thread calls answer() and
                // requests(), so this one mutex guards the list, the answer and the status.
                std::lock_guard lock(mutex_);
                requests_.push_back({request.path, request.body, request.get_header_value("Content-Type"),
                                     request.get_header_value("Authorization")});
                response.status = status_;
                response.set_content(answer_, "application/json");
                arrived_.notify_all();
            });
        }
        // Reached through settings("/stalled"), whose prefix comes before the normal check path.
        // It records nothing and holds the request inside stall(), so the client sees a backend
        // that has accepted the request but stays silent.
        server_.routes().Post("/stalled/api/announce/check",
                              [this](const httplib::Request&, httplib::Response& response) {
                                  server_.stall();
                                  response.set_content("{}", "application/json");
                              });
    }

    // Body and status change under one lock, so a request cannot get the new body with the old
    // status. They stay in force for later requests, and leaving out the status sets it back to
    // 200.
    void answer(std::string body, int status = 200) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(body);
        status_ = status;
    }
    // Returns a copy, which a test may sort or read while the server is still adding requests.
    std::vector<SeenRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Acknowledgements and clicks are not waited for by their sender.
    std::vector<SeenRequest> wait_for_requests(size_t count) {
        std::unique_lock lock(mutex_);
        // The count is checked again at each wake-up, so requests that came before this call count
        // too. The wait has no time limit: ask for no more requests than the client was told to
        // send.
        arrived_.wait(lock, [&] { return requests_.size() >= count; });
        return requests_;
    }
    BackendSettings settings(const std::string& prefix = "") const {
        BackendSettings settings;
        settings.base_url = server_.url(prefix);
        settings.bearer_secret = BearerSecret(SECRET);
        return settings;
    }

private:
    LocalServer server_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<SeenRequest> requests_;
    // Until a test calls answer(), a check succeeds and finds no announcement, so tests about what
    // is sent need not set anything.
    std::string answer_ = "{\"announcement\": null}";
    int status_ = 200;
};

// True when one line of `log` is at debug level and its message starts with `message`.
bool logged_at_debug(const std::string& log, const std::string& message) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("[debug]") != std::string::npos && line.find("] " + message) != std::string::npos) return true;
    return false;
}

// Runs one check and waits for its one result.
std::optional<Announcement> check_once(AnnouncementClient& client, const std::string& lang = "en") {
    // The shared pointer makes the callback copyable, which a lambda owning a promise would not
    // be. It also keeps the promise alive if get() returns while set_value() is still finishing on
    // another thread.
    auto done = std::make_shared<std::promise<std::optional<Announcement>>>();
    auto result = done->get_future();
    client.check_announcement(INSTALL_ID, lang, [done](std::optional<Announcement> announcement) {
        done->set_value(std::move(announcement));
    });
    // Blocks until the callback has run, so a check that dropped its callback would hang here. A
    // second call of the callback would make set_value() throw.
    return result.get();
}

TEST(AnnouncementRequests, TheCheckSendsItsOneLineBodyWithTheSecretInTheAuthorizationHeaderOnly) {
    Backend backend;
    LogCapture log;
    {
        // The inner block destroys the client before the requests and the log are read, so nothing
        // is still under way when they are compared.
        AnnouncementClient client(backend.settings());
        EXPECT_FALSE(check_once(client, "fr").has_value());
    }
    const auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/announce/check");
    // The body is compared as exact text, with a space after each colon and comma and the keys in
    // this order. A compact JSON dump with the same content would fail.
    EXPECT_EQ(requests[0].body, "{\"app\": \"tovrelle\", \"install_id\": \"" + INSTALL_ID + "\", \"lang\": \"fr\"}");
    EXPECT_EQ(requests[0].content_type, "application/json; charset=utf-8");
    EXPECT_EQ(requests[0].authorization, "Bearer " + SECRET);
    EXPECT_EQ(log.text().find(SECRET), std::string::npos);
}

TEST(AnnouncementRequests, AcknowledgementAndClickSendTheAnnouncementIdUnescaped) {
    Backend backend;
    {
        AnnouncementClient client(backend.settings());
        client.ack_announcement(INSTALL_ID, "promo-\xC3\xA9t\xC3\xA9");
        client.click_announcement(INSTALL_ID, "promo-\xC3\xA9t\xC3\xA9");
        // The same click is sent twice on purpose: a repeated click is a request of its own and is
        // not merged with the first.
        client.click_announcement(INSTALL_ID, "promo-\xC3\xA9t\xC3\xA9");
        backend.wait_for_requests(3);
    }
    auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 3u);
    // Events may arrive in any order, so they are sorted by path before the comparison: "ack"
    // comes before "click". The two clicks are identical, so their own order does not matter.
    std::sort(requests.begin(), requests.end(),
              [](const SeenRequest& a, const SeenRequest& b) { return a.path < b.path; });
    const std::string body = "{\"app\": \"tovrelle\", \"install_id\": \"" + INSTALL_ID +
                             "\", \"id\": \"promo-\xC3\xA9t\xC3\xA9\"}";
    EXPECT_EQ(requests[0].path, "/api/announce/ack");
    EXPECT_EQ(requests[1].path, "/api/announce/click");
    EXPECT_EQ(requests[2].path, "/api/announce/click");
    for (const auto& request : requests) {
        EXPECT_EQ(request.body, body);
        EXPECT_EQ(request.content_type, "application/json; charset=utf-8");
        EXPECT_EQ(request.authorization, "Bearer " + SECRET);
    }
}

TEST(AnnouncementRequests, BodiesEscapeOnlyWhatJsonRequires) {
    // The quote and the backslash each gain a backslash: the five characters a"b\c become the
    // seven characters a\"b\\c.
    EXPECT_EQ(announcement_check_body("a\"b\\c", "pt-BR"),
              "{\"app\": \"tovrelle\", \"install_id\": \"a\\\"b\\\\c\", \"lang\": \"pt-BR\"}");
    // The three bytes E6 97 A5 are one UTF-8 character and pass through unchanged, while the
    // newline, a control character JSON does not allow inside a string, becomes a backslash and an
    // n.
    EXPECT_EQ(announcement_event_body("id", "\xE6\x97\xA5\n"),
              "{\"app\": \"tovrelle\", \"install_id\": \"id\", \"id\": \"\xE6\x97\xA5\\n\"}");
}

TEST(AnnouncementRequests, AFullRecordIsReadWithEveryField) {
    Backend backend;
    backend.answer(R"({"announcement": {"id": "a1", "title": "Maintenance", "body": "Ce soir \u00e0 22 h.",
                      "mode": "once", "style": "warning",
                      "link": {"url": "https://example.org/news", "label": "Read more"}}})");
    AnnouncementClient client(backend.settings());
    const auto announcement = check_once(client);
    ASSERT_TRUE(announcement.has_value());
    EXPECT_EQ(announcement->id, "a1");
    EXPECT_EQ(announcement->title, "Maintenance");
    EXPECT_EQ(announcement->body, "Ce soir \xC3\xA0 22 h.");
    EXPECT_TRUE(announcement->once());
    EXPECT_TRUE(announcement->warning());
    EXPECT_EQ(announcement->link_url, "https://example.org/news");
    EXPECT_EQ(announcement->link_label, "Read more");
}

TEST(AnnouncementRequests, FieldsOfTheWrongTypeReadAsAbsent) {
    Backend backend;
    // Each field but the body has a type it should not have. One bad field does not discard the
    // record: the text fields read as empty, the flags as false, and the body is kept.
    backend.answer(R"({"announcement": {"id": 7, "title": ["x"], "body": "Hello", "mode": true,
                      "style": {"warning": 1}, "link": {"url": 3, "label": null}}})");
    AnnouncementClient client(backend.settings());
    const auto announcement = check_once(client);
    ASSERT_TRUE(announcement.has_value());
    EXPECT_EQ(announcement->id, "");
    EXPECT_EQ(announcement->title, "");
    EXPECT_EQ(announcement->body, "Hello");
    EXPECT_FALSE(announcement->once());
    EXPECT_FALSE(announcement->warning());
    EXPECT_FALSE(announcement->has_link());
    EXPECT_EQ(announcement->link_label, "");

    // Here the link itself is a text instead of an object. The announcement still exists, merely
    // without a link, even though the text is a web address.
    const auto link_as_text = parse_announcement_answer(R"({"announcement": {"link": "https://example.org"}})");
    ASSERT_TRUE(link_as_text.has_value());
    EXPECT_FALSE(link_as_text->has_link());
}

TEST(AnnouncementRequests, AnswersWithoutAnAnnouncementObjectGiveNothing) {
    struct Case {
        const char* name;
        std::string body;
        int status;
        const char* logged;  // the debug line's start, or nullptr for none
    };
    // The first five answers are valid JSON with status 200 that hold no announcement object,
    // which is normal and logs nothing. The last two are failures and log one line; with status
    // 500 even a well-formed record is ignored.
    const std::vector<Case> cases = {
        {"null", R"({"announcement": null})", 200, nullptr},
        {"absent", R"({"other": 1})", 200, nullptr},
        {"a list", R"({"announcement": [{"id": "x"}]})", 200, nullptr},
        {"a text", R"({"announcement": "hello"})", 200, nullptr},
        {"an array answer", "[]", 200, nullptr},
        {"not JSON", "<html>busy</html>", 200, "Vérification de l'annonce impossible : "},
        {"an error status", R"({"announcement": {"id": "x", "body": "y"}})", 500,
         "Vérification de l'annonce impossible : "},
    };
    Backend backend;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend.answer(c.body, c.status);
        // A fresh capture for each case, so the line count below covers this case alone.
        LogCapture log;
        {
            AnnouncementClient client(backend.settings());
            EXPECT_FALSE(check_once(client).has_value());
        }
        const std::string text = log.text();
        if (c.logged) {
            EXPECT_TRUE(logged_at_debug(text, c.logged)) << text;
            // One newline means one log line: the reason given after the message must not spread
            // over several lines.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        EXPECT_EQ(text.find(SECRET), std::string::npos);
    }
}

TEST(AnnouncementRequests, ARefusedConnectionGivesNothingAndOneDebugLineForEachRequest) {
    BackendSettings settings;
    // Nothing listens on this port, so each connection is refused and no backend is needed.
    settings.base_url = "http://127.0.0.1:" + std::to_string(test::closed_local_port());
    settings.bearer_secret = BearerSecret(SECRET);
    LogCapture log;
    {
        AnnouncementClient client(settings);
        EXPECT_FALSE(check_once(client).has_value());
        // The client is destroyed right after this call. The three log lines expected below are
        // reached only if an event handed over before the destruction is still attempted.
        client.ack_announcement(INSTALL_ID, "a1");
    }
    {
        AnnouncementClient client(settings);
        // The click gets a client of its own, so that it too is the last thing asked before a
        // destruction.
        client.click_announcement(INSTALL_ID, "a1");
    }
    const std::string text = log.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_TRUE(logged_at_debug(text, "Vérification de l'annonce impossible : ")) << text;
    EXPECT_TRUE(logged_at_debug(text, "Accusé de lecture de l'annonce impossible : ")) << text;
    EXPECT_TRUE(logged_at_debug(text, "Clic sur l'annonce impossible : ")) << text;
    EXPECT_EQ(text.find(SECRET), std::string::npos);
}

TEST(AnnouncementRequests, WithoutBackendSettingsNothingIsSentAndTheCheckStillEnds) {
    Backend backend;
    BackendSettings unavailable;  // no deployment file
    LogCapture log;
    {
        AnnouncementClient client(unavailable);
        // That this call returns is part of the test: without settings the callback must still be
        // called, with nothing in it, or check_once() would wait for ever.
        EXPECT_FALSE(check_once(client).has_value());
        client.ack_announcement(INSTALL_ID, "a1");
        client.click_announcement(INSTALL_ID, "a1");
    }
    EXPECT_TRUE(backend.requests().empty());
    // Missing settings are a normal state and stay silent, unlike a refused connection, which logs
    // a line for each request.
    EXPECT_EQ(log.text(), "");
}

TEST(AnnouncementRequests, AnEventWithoutIdSendsNothing) {
    Backend backend;
    {
        // The settings are valid, so the empty id alone is what holds both events back.
        AnnouncementClient client(backend.settings());
        client.ack_announcement(INSTALL_ID, "");
        client.click_announcement(INSTALL_ID, "");
    }
    EXPECT_TRUE(backend.requests().empty());
}

TEST(AnnouncementRequests, DestroyingTheClientEndsACheckTheBackendNeverAnswers) {
    Backend backend;
    // Declared outside the block because the callback holds it by reference and may run while the
    // client is being destroyed.
    std::promise<std::optional<Announcement>> done;
    auto result = done.get_future();
    {
        AnnouncementClient client(backend.settings("/stalled"));
        client.check_announcement(INSTALL_ID, "en",
                                  [&done](std::optional<Announcement> announcement) {
                                      done.set_value(std::move(announcement));
                                  });
    }  // returns although the backend still holds the request
    // Destroying the client must have called the callback with an empty result; otherwise this
    // would wait for ever.
    EXPECT_FALSE(result.get().has_value());
}

TEST(AnnouncementLinks, OnlyWebAddressesAreOpenable) {
    // The scheme is compared without regard to case, but the rest is strict: a leading space, a
    // single slash or a missing scheme is refused. The last row starts like a web address and is
    // refused for the line break inside it.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.org/a?b=c", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"HtTp://example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:someone@example.org", false},
        {"ftp://example.org", false},
        {" https://example.org", false},
        {"https:/example.org", false},
        {"example.org", false},
        {"", false},
        {"https://example.org/\nfile:///etc", false},
    };
    for (const auto& [url, openable] : cases) EXPECT_EQ(is_openable_announcement_link(url), openable) << url;
}

// The defaults give a titled announcement without a link, so a row in the table below names just
// what it varies.
Announcement announcement_of(std::string id, std::string mode, std::string url = "", std::string title = "T") {
    Announcement a;
    a.id = std::move(id);
    a.mode = std::move(mode);
    a.link_url = std::move(url);
    a.title = std::move(title);
    a.body = "B";
    return a;
}

TEST(AnnouncementPlanning, WhatTheWindowDoesWithEachAnswer) {
    using Show = AnnouncementPlan::Show;
    // With this list "a1" counts as seen, while "a2", "a3" and "a4" are new.
    const Json seen = Json::array({"old", "a1"});
    struct Case {
        const char* name;
        std::optional<Announcement> announcement;
        Json seen;
        Show show;
        bool report_clicks, remember_seen, acknowledge;
    };
    // A link decides between dialog and message box. Clicks are reported when there is both a link
    // and an id, an id is remembered only in "once" mode, and what is shown is acknowledged if it
    // has an id. An empty id never counts as seen, even when the list holds an empty text. The
    // "ftp" row still gets a dialog: whether a link may be opened is not decided here.
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, seen, Show::nothing, false, false, false},
        {"once, already seen", announcement_of("a1", "once"), seen, Show::nothing, false, false, false},
        {"once, seen, with a link", announcement_of("a1", "once", "https://x"), seen, Show::nothing, false, false,
         false},
        {"once, new", announcement_of("a2", "once"), seen, Show::message_box, false, true, true},
        {"once, no seen list", announcement_of("a1", "once"), Json(), Show::message_box, false, true, true},
        {"once, seen list of another type", announcement_of("a1", "once"), Json("a1"), Show::message_box, false,
         true, true},
        {"every, seen id", announcement_of("a1", "every"), seen, Show::message_box, false, false, true},
        {"no mode, seen id", announcement_of("a1", ""), seen, Show::message_box, false, false, true},
        {"once without id", announcement_of("", "once"), Json::array({""}), Show::message_box, false, false, false},
        {"link with id", announcement_of("a3", "every", "https://x"), seen, Show::dialog, true, false, true},
        {"link without id", announcement_of("", "every", "https://x"), seen, Show::dialog, false, false, false},
        {"once link, new", announcement_of("a4", "once", "ftp://x"), seen, Show::dialog, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnnouncementPlan plan = plan_announcement(c.announcement, c.seen);
        EXPECT_EQ(plan.show, c.show);
        EXPECT_EQ(plan.report_clicks, c.report_clicks);
        EXPECT_EQ(plan.remember_seen, c.remember_seen);
        EXPECT_EQ(plan.acknowledge, c.acknowledge);
        // When nothing is shown, the title has no meaning and is not compared.
        if (c.show != Show::nothing) {
            EXPECT_EQ(plan.title, "T");
        }
    }
}

TEST(AnnouncementPlanning, AnUntitledAnnouncementTakesTheApplicationsName) {
    // The fallback title is needed in both forms: this line covers the message box, the next one
    // the dialog.
    EXPECT_EQ(plan_announcement(announcement_of("", "every", "", ""), Json()).title, "Tovrelle");
    EXPECT_EQ(plan_announcement(announcement_of("", "every", "https://x", ""), Json()).title, "Tovrelle");
}

TEST(AnnouncementPlanning, ASeenIdIsAddedOnce) {
    // A null value, as when nothing has been stored yet, starts a new list.
    const Json once = seen_announcements_with(Json(), "a1");
    EXPECT_EQ(once, Json::array({"a1"}));
    const Json twice = seen_announcements_with(once, "a1");
    EXPECT_EQ(twice, Json::array({"a1"}));
    EXPECT_EQ(seen_announcements_with(twice, "a2"), Json::array({"a1", "a2"}));
    // Entries of another type are kept and do not hide a match after them: the list with 1 and
    // "a1" comes back unchanged.
    EXPECT_EQ(seen_announcements_with(Json::array({1, "a1"}), "a1"), Json::array({1, "a1"}));
    // A stored value that is not a list is replaced by a new one, so the text "a1" becomes a list
    // holding "a1".
    EXPECT_EQ(seen_announcements_with(Json("a1"), "a1"), Json::array({"a1"}));
    EXPECT_EQ(seen_announcements_with(Json::object(), "a1"), Json::array({"a1"}));
}

TEST(AnnouncementPlanning, TextThatIsNotJsonIsAFailureNotAnAbsentAnnouncement) {
    EXPECT_ANY_THROW(parse_announcement_answer("{\"announcement\": "));
    EXPECT_ANY_THROW(parse_announcement_answer(""));
    // These two are complete JSON without an announcement object and so give nothing. The cut-off
    // text and the empty text above are not JSON and throw, which keeps a broken answer apart from
    // an absent announcement.
    EXPECT_FALSE(parse_announcement_answer("null").has_value());
    EXPECT_FALSE(parse_announcement_answer("\"text\"").has_value());
}

}  // namespace
}  // namespace tovrelle
