#pragma once
// Announcements from the maker's backend: asked for once at start-up, shown
// once or at every start, acknowledged, and clicks on their link reported.
// Nothing here may hinder the start: every failure ends as "no announcement"
// with one debug line in the "tovrelle.announce" log.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/base/json.h"
#include "core/online/backend_settings.h"

namespace tovrelle {

inline constexpr int ANNOUNCEMENT_HTTP_TIMEOUT_SECONDS = 8;
inline constexpr const char* ANNOUNCEMENT_CHECK_PATH = "/api/announce/check";
inline constexpr const char* ANNOUNCEMENT_ACK_PATH = "/api/announce/ack";
inline constexpr const char* ANNOUNCEMENT_CLICK_PATH = "/api/announce/click";

struct Announcement {
    std::string id;
    std::string title;
    std::string body;
    std::string mode;   // "once", anything else behaves as "every"
    std::string style;  // "warning", anything else is information
    std::string link_url;
    std::string link_label;

    bool once() const { return mode == "once"; }
    bool warning() const { return style == "warning"; }
    bool has_link() const { return !link_url.empty(); }
};

// The answer to a check: the announcement when `announcement` is an object.
// Values of the wrong type read as absent. Throws on text that is not JSON.
std::optional<Announcement> parse_announcement_answer(const std::string& body);

// One-line JSON bodies of the three requests, keys in the documented order.
std::string announcement_check_body(const std::string& install_id, const std::string& lang);
std::string announcement_event_body(const std::string& install_id, const std::string& announcement_id);

// Only http:// and https:// addresses (any letter case) are ever opened.
bool is_openable_announcement_link(const std::string& url);

// What the main window does with a check's result.
struct AnnouncementPlan {
    enum class Show { nothing, dialog, message_box } show = Show::nothing;
    std::string title;       // the application's name when the announcement has none
    bool report_clicks = false;  // the dialog's link button reports clicks
    bool remember_seen = false;  // add the id to seen_announcements and save
    bool acknowledge = false;
};
AnnouncementPlan plan_announcement(const std::optional<Announcement>& announcement, const Json& seen_announcements);
// `seen` (a list, or anything else for none) with `id` added once.
Json seen_announcements_with(const Json& seen, const std::string& id);

// Runs the requests, each on a short-lived thread of its own that touches no
// window and no settings. Destroying the client cancels what is under way and
// joins every thread, so none outlives the window that owns the client.
class AnnouncementClient {
public:
    using CheckDone = std::function<void(std::optional<Announcement>)>;
    explicit AnnouncementClient(BackendSettings backend);
    ~AnnouncementClient();
    AnnouncementClient(const AnnouncementClient&) = delete;
    AnnouncementClient& operator=(const AnnouncementClient&) = delete;

    // `on_done` is called exactly once, from the worker: with the
    // announcement, or with nothing (none, a failure, or settings unavailable).
    void check_announcement(const std::string& install_id, const std::string& lang, CheckDone on_done);
    void ack_announcement(const std::string& install_id, const std::string& announcement_id);
    void click_announcement(const std::string& install_id, const std::string& announcement_id);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovrelle
