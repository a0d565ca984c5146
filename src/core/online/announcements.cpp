/*
 * Asks the backend for an announcement, decides how to present it, and reports acknowledgements
 * and link clicks. The parsing, body and planning functions keep no state; the client does the
 * network work on threads held in its Impl, which share the settings and the cancel flag. A check
 * runs from check_announcement() through post() and parse_announcement_answer() to the callback.
 * plan_announcement() turns such a result and the list of seen ids into flags, and
 * seen_announcements_with() extends that list.
 */
#include "core/online/announcements.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/app/app_info.h"
#include "core/base/json_text.h"
#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/online/http_client.h"
#include "platform/threads.h"

namespace tovrelle {
namespace {

// A check answer that cannot be read at all: logged as a failed check, like
// a network failure, rather than as an unexpected one.
class UnreadableAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A missing member and one of another type both read as empty: an id sent as the number 7 gives
// "", and the announcement then counts as having no id.
std::string text_member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

}  // namespace

std::optional<Announcement> parse_announcement_answer(const std::string& body) {
    const Json answer = parse_json_text(body);
    if (answer.is_discarded()) throw UnreadableAnswer("la réponse n'est pas du JSON");
    // Valid JSON of another shape, such as a list or a null "announcement", is the ordinary "none"
    // answer and raises nothing.
    if (!answer.is_object()) return std::nullopt;
    const auto record = answer.find("announcement");
    if (record == answer.end() || !record->is_object()) return std::nullopt;

    Announcement announcement;
    announcement.id = text_member(*record, "id");
    announcement.title = text_member(*record, "title");
    announcement.body = text_member(*record, "body");
    announcement.mode = text_member(*record, "mode");
    announcement.style = text_member(*record, "style");
    // Without a link object link_url stays empty, which later makes the plan a message box instead
    // of a dialog.
    const auto link = record->find("link");
    if (link != record->end() && link->is_object()) {
        announcement.link_url = text_member(*link, "url");
        announcement.link_label = text_member(*link, "label");
    }
    return announcement;
}

std::string announcement_check_body(const std::string& install_id, const std::string& lang) {
    return dump_json_line(Json{{"app", BACKEND_APP_ID}, {"install_id", install_id}, {"lang", lang}});
}

// Acknowledgements and clicks send the same body; the request path alone tells them apart.
std::string announcement_event_body(const std::string& install_id, const std::string& announcement_id) {
    return dump_json_line(Json{{"app", BACKEND_APP_ID}, {"install_id", install_id}, {"id", announcement_id}});
}

bool is_openable_announcement_link(const std::string& url) {
    const std::string lowered = to_lower_ascii(url);
    const bool web = lowered.rfind("http://", 0) == 0 || lowered.rfind("https://", 0) == 0;
    // A control character would let the address say something else to the
    // browser than what the dialog shows.
    const bool clean = std::none_of(url.begin(), url.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be -61 and pass for a control
        // character; the cast makes it 195.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
    return web && clean;
}

AnnouncementPlan plan_announcement(const std::optional<Announcement>& announcement, const Json& seen_announcements) {
    AnnouncementPlan plan;
    if (!announcement) return plan;
    const bool has_id = !announcement->id.empty();
    // Only a "once" announcement with an id can be held back. Without an id there is nothing to
    // look up or remember, so it is shown at every check that returns it.
    if (announcement->once() && has_id && seen_announcements.is_array()) {
        for (const auto& seen : seen_announcements)
            if (seen.is_string() && seen.get_ref<const std::string&>() == announcement->id) return plan;
    }
    plan.show = announcement->has_link() ? AnnouncementPlan::Show::dialog : AnnouncementPlan::Show::message_box;
    plan.title = announcement->title.empty() ? std::string(APP_NAME) : announcement->title;
    // A click is reported by id, so a dialog for an announcement without one opens with reporting
    // off.
    plan.report_clicks = plan.show == AnnouncementPlan::Show::dialog && has_id;
    plan.remember_seen = announcement->once() && has_id;
    plan.acknowledge = has_id;
    return plan;
}

// Works on a copy and leaves `seen` alone. With "b", the list ["a"] becomes ["a","b"]; with "a" it
// comes back unchanged; a value that is not a list counts as empty.
Json seen_announcements_with(const Json& seen, const std::string& id) {
    Json list = seen.is_array() ? seen : Json::array();
    for (const auto& entry : list)
        if (entry.is_string() && entry.get_ref<const std::string&>() == id) return list;
    list.push_back(id);
    return list;
}

// The workers hold a plain pointer to this object, so it must outlive their use of it.
// cancel_requested is atomic because the destructor sets it while transfers read it.
struct AnnouncementClient::Impl {
    BackendSettings backend;
    std::atomic<bool> cancel_requested{false};
    std::mutex mutex;
    std::vector<std::thread> threads;

    void start(std::function<void()> work) {
        // Guards the thread list alone. Ended threads stay in it, still joinable, until the
        // destructor takes them.
        std::lock_guard lock(mutex);
        threads.emplace_back([work = std::move(work)] {
            platform::name_current_thread("announce");
            work();
        });
    }

    // Throws HttpFailure, or UnreadableAnswer for an error status.
    std::string post(const char* path, const std::string& body) {
        online::HttpRequest request;
        request.url = backend.address(path);
        request.headers = {"Content-Type: application/json; charset=utf-8",
                           backend.bearer_secret.authorization_header()};
        request.timeout_seconds = ANNOUNCEMENT_HTTP_TIMEOUT_SECONDS;
        // The transfer polls this flag through the pointer, which is how the destructor cuts a
        // request short.
        request.cancel_requested = &cancel_requested;
        online::HttpResponse response = online::http_post(request, body);
        // http_post() returns error statuses as normal answers, so they are sorted out here: 404
        // throws, 204 passes on its body.
        if (response.status >= 400) throw UnreadableAnswer("statut HTTP " + std::to_string(response.status));
        return std::move(response.body);
    }

    void send_event(const char* path, const char* failure_prefix, const std::string& install_id,
                    const std::string& announcement_id) {
        if (!backend.available() || announcement_id.empty()) return;
        // The body is built before the thread starts, so the caller's strings need not last.
        // `path` and `failure_prefix` are captured as bare pointers and must be constants that
        // live as long as the program.
        start([this, path, failure_prefix, body = announcement_event_body(install_id, announcement_id)] {
            try {
                post(path, body);
            } catch (const std::exception& error) {
                LOG_DEBUG("{}{}", failure_prefix, error.what());
            }
        });
    }
};

AnnouncementClient::AnnouncementClient(BackendSettings backend) : impl_(std::make_unique<Impl>()) {
    impl_->backend = std::move(backend);
}

AnnouncementClient::~AnnouncementClient() {
    // Must come before the joins, or they would wait for each request to end by itself.
    impl_->cancel_requested = true;
    std::vector<std::thread> threads;
    {
        // The list is swapped out under the lock so that the joins below run without holding it.
        std::lock_guard lock(impl_->mutex);
        threads.swap(impl_->threads);
    }
    // When a callback destroys the client, this runs on one of the listed threads; a thread cannot
    // join itself, so that one is detached.
    for (auto& thread : threads)
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
        else if (thread.joinable()) thread.detach();
}

void AnnouncementClient::check_announcement(const std::string& install_id, const std::string& lang,
                                            CheckDone on_done) {
    Impl* impl = impl_.get();
    if (!impl->backend.available()) {
        // Even with no backend the answer comes from a worker, so `on_done` does not run inside
        // the caller's own call.
        impl->start([on_done = std::move(on_done)] {
            if (on_done) on_done(std::nullopt);
        });
        return;
    }
    impl->start([impl, body = announcement_check_body(install_id, lang), on_done = std::move(on_done)] {
        // Stays empty on every failure below, which is how a failed check and "none" reach the
        // callback alike.
        std::optional<Announcement> announcement;
        try {
            announcement = parse_announcement_answer(impl->post(ANNOUNCEMENT_CHECK_PATH, body));
        } catch (const online::HttpFailure& error) {
            LOG_DEBUG("Vérification de l'annonce impossible : {}", error.what());
        } catch (const UnreadableAnswer& error) {
            // UnreadableAnswer is also a std::exception, so the general handler has to come last.
            LOG_DEBUG("Vérification de l'annonce impossible : {}", error.what());
        } catch (const std::exception& error) {
            LOG_DEBUG("Vérification de l'annonce : erreur inattendue : {}", error.what());
        }
        // Outside the try block: `on_done` must not throw, since an exception leaving a thread
        // ends the program.
        if (on_done) on_done(std::move(announcement));
    });
}

void AnnouncementClient::ack_announcement(const std::string& install_id, const std::string& announcement_id) {
    impl_->send_event(ANNOUNCEMENT_ACK_PATH, "Accusé de lecture de l'annonce impossible : ", install_id, announcement_id);
}

void AnnouncementClient::click_announcement(const std::string& install_id, const std::string& announcement_id) {
    impl_->send_event(ANNOUNCEMENT_CLICK_PATH, "Clic sur l'annonce impossible : ", install_id, announcement_id);
}

}  // namespace tovrelle
