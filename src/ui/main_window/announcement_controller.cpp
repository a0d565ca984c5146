/*
 * Asks for an announcement at start-up, shows it and then lets the automatic update check begin.
 * The request's answer is posted to the main window, turned into a plan using the stored list of
 * seen announcements, and shown at once or when the window becomes active. The update check is
 * scheduled after the announcement has been dealt with, or straight away when there is nothing to
 * ask for or show.
 */
#include "ui/main_window/announcement_controller.h"

#include <wx/frame.h>
#include <wx/msgdlg.h>

#include <exception>
#include <functional>
#include <utility>

#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/settings/program_settings_store.h"
#include "core/online/backend_settings.h"
#include "core/online/support_report.h"
#include "ui/dialogs/announcement_dialog.h"
#include "ui/main_window/controller_host.h"
#include "ui/main_window/update_check_controller.h"
#include "ui/widgets/post_to_window.h"

namespace tovrelle::ui {

namespace {
constexpr int ANNOUNCEMENT_FOCUS_WAIT_MS = 3000;
}

AnnouncementController::AnnouncementController(ControllerHost& host, UpdateCheckController& updates)
    : host_(host), updates_(updates) {}

// Stopped here so that a pending timeout cannot call back into a destroyed controller.
AnnouncementController::~AnnouncementController() { focus_timer_.Stop(); }

void AnnouncementController::check_at_startup() {
    const BackendSettings& backend = backend_settings();
    if (!backend.available()) {
        // Nothing is ever sent, so no identifier is made or stored either.
        updates_.schedule_startup_check();
        return;
    }
    SettingsStore& settings = host_.settings();
    if (settings.install_id().empty()) {
        // Saved before the first request, so every request of this
        // installation carries the same id.
        settings.set_install_id(new_random_hex_id());
        host_.save_settings();
    }
    // Kept as a member because show() uses the same client later to report clicks and acknowledge.
    client_ = std::make_unique<AnnouncementClient>(backend);
    const WindowPoster post(&host_.frame());
    client_->check_announcement(settings.install_id(), get_current_language_code(),
                                [post, this](std::optional<Announcement> announcement) {
                                    // The answer is moved along through the poster, so on_received
                                    // runs on the window's thread, where opening boxes is allowed.
                                    post([this, announcement = std::move(announcement)]() mutable {
                                        on_received(std::move(announcement));
                                    });
                                });
}

void AnnouncementController::on_received(std::optional<Announcement> announcement) {
    AnnouncementPlan plan;
    try {
        plan = plan_announcement(announcement, host_.settings().seen_announcements());
    } catch (const std::exception& error) {
        LOG_DEBUG("Affichage de l'annonce impossible : {}", error.what());
    }
    // The code below dereferences `announcement`, so any other plan must come with one present.
    if (plan.show == AnnouncementPlan::Show::nothing) {
        updates_.schedule_startup_check();
        return;
    }
    // Shown once the window is active (or after a while without a window
    // manager to make it so): a dialog opened before the window manager
    // focuses the new main window stays behind it, unfocused, and the screen
    // reader never reads it.
    auto shown = std::make_shared<bool>(false);
    // Holds copies because it may run long after on_received has returned. Direct call, activation
    // and timer share one flag, set before the box opens, since a modal box keeps handling events
    // that could trigger it again.
    auto show_once = [this, shown, plan, announcement = *announcement] {
        if (*shown) return;
        *shown = true;
        focus_timer_.Stop();
        try {
            show(announcement, plan);
        } catch (const std::exception& error) {
            LOG_DEBUG("Affichage de l'annonce impossible : {}", error.what());
        }
        // Only now, so an update prompt never lands on top of the announcement.
        updates_.schedule_startup_check();
    };
    wxFrame& frame = host_.frame();
    if (frame.IsActive()) {
        show_once();
        return;
    }
    // CallAfter lets the activation finish before a modal box opens. The handler stays bound, so
    // later activations rely on the flag: if the window becomes active after 1 second, the box
    // opens then, the timer is stopped and further activations do nothing.
    frame.Bind(wxEVT_ACTIVATE, [&frame, show_once, shown](wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive() && !*shown) frame.CallAfter(show_once);
    });
    focus_timer_.Bind(wxEVT_TIMER, [show_once](wxTimerEvent&) { show_once(); });
    focus_timer_.StartOnce(ANNOUNCEMENT_FOCUS_WAIT_MS);
}

// Returns once the user has closed the box, so an announcement is remembered and acknowledged only
// after being shown. If opening it throws, neither happens.
void AnnouncementController::show(const Announcement& announcement, const AnnouncementPlan& plan) {
    SettingsStore& settings = host_.settings();
    const std::string install_id = settings.install_id();
    const std::string& id = announcement.id;
    if (plan.show == AnnouncementPlan::Show::dialog) {
        // Stays empty when the plan does not report clicks.
        std::function<void()> on_link;
        if (plan.report_clicks) {
            on_link = [this, install_id, id] { client_->click_announcement(install_id, id); };
        }
        AnnouncementDialog dialog(&host_.frame(), plan.title, announcement.body, announcement.link_label,
                                  announcement.link_url, std::move(on_link));
        dialog.ShowModal();
    } else {
        wxMessageBox(wxString::FromUTF8(announcement.body), wxString::FromUTF8(plan.title),
                     wxOK | (announcement.warning() ? wxICON_WARNING : wxICON_INFORMATION), &host_.frame());
    }
    if (plan.remember_seen) {
        settings.set_seen_announcements(seen_announcements_with(settings.seen_announcements(), id));
        host_.save_settings();
    }
    if (plan.acknowledge) client_->ack_announcement(install_id, id);
}

}  // namespace tovrelle::ui
