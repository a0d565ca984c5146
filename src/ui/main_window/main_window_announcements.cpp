// The announcement asked for after start-up: shown once or at every start,
// acknowledged, and only then the automatic update check.
#include <wx/msgdlg.h>

#include <exception>
#include <memory>
#include <utility>

#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/online/backend_settings.h"
#include "core/online/support_report.h"
#include "ui/dialogs/announcement_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/post_to_window.h"

namespace tovrelle::ui {

namespace {
constexpr int ANNOUNCEMENT_FOCUS_WAIT_MS = 3000;
}

void MainWindow::check_announcement_at_startup() {
    const BackendSettings& backend = backend_settings();
    if (!backend.available()) {
        // Nothing is ever sent, so no identifier is made or stored either.
        schedule_startup_update_check();
        return;
    }
    if (settings_.install_id().empty()) {
        // Saved before the first request, so every request of this
        // installation carries the same id.
        settings_.set_install_id(new_random_hex_id());
        save_settings();
    }
    announcement_client_ = std::make_unique<AnnouncementClient>(backend);
    const WindowPoster post(this);
    announcement_client_->check_announcement(
        settings_.install_id(), get_current_language_code(), [post, this](std::optional<Announcement> announcement) {
            post([this, announcement = std::move(announcement)]() mutable {
                _on_announcement_received(std::move(announcement));
            });
        });
}

void MainWindow::_on_announcement_received(std::optional<Announcement> announcement) {
    AnnouncementPlan plan;
    try {
        plan = plan_announcement(announcement, settings_.seen_announcements());
    } catch (const std::exception& error) {
        LOG_DEBUG("Affichage de l'annonce impossible : {}", error.what());
    }
    if (plan.show == AnnouncementPlan::Show::nothing) {
        schedule_startup_update_check();
        return;
    }
    // Shown once the window is active (or after a while without a window
    // manager to make it so): a dialog opened before the window manager
    // focuses the new main window stays behind it, unfocused, and the screen
    // reader never reads it.
    auto shown = std::make_shared<bool>(false);
    auto show = [this, shown, plan, announcement = *announcement] {
        if (*shown) return;
        *shown = true;
        announcement_focus_timer_.Stop();
        try {
            _show_announcement(announcement, plan);
        } catch (const std::exception& error) {
            LOG_DEBUG("Affichage de l'annonce impossible : {}", error.what());
        }
        // Only now, so an update prompt never lands on top of the announcement.
        schedule_startup_update_check();
    };
    if (IsActive()) {
        show();
        return;
    }
    Bind(wxEVT_ACTIVATE, [this, show, shown](wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive() && !*shown) CallAfter(show);
    });
    announcement_focus_timer_.Bind(wxEVT_TIMER, [show](wxTimerEvent&) { show(); });
    announcement_focus_timer_.StartOnce(ANNOUNCEMENT_FOCUS_WAIT_MS);
}

void MainWindow::_show_announcement(const Announcement& announcement, const AnnouncementPlan& plan) {
    const std::string install_id = settings_.install_id();
    const std::string& id = announcement.id;
    if (plan.show == AnnouncementPlan::Show::dialog) {
        std::function<void()> on_link;
        if (plan.report_clicks) {
            on_link = [this, install_id, id] { announcement_client_->click_announcement(install_id, id); };
        }
        AnnouncementDialog dialog(this, plan.title, announcement.body, announcement.link_label, announcement.link_url,
                                  std::move(on_link));
        dialog.ShowModal();
    } else {
        wxMessageBox(wxString::FromUTF8(announcement.body), wxString::FromUTF8(plan.title),
                     wxOK | (announcement.warning() ? wxICON_WARNING : wxICON_INFORMATION), this);
    }
    if (plan.remember_seen) {
        settings_.set_seen_announcements(seen_announcements_with(settings_.seen_announcements(), id));
        save_settings();
    }
    if (plan.acknowledge) announcement_client_->ack_announcement(install_id, id);
}

}  // namespace tovrelle::ui
