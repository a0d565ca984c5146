#include "ui/main_window/update_check_controller.h"

#include <wx/frame.h>
#include <wx/msgdlg.h>

#include <exception>
#include <utility>

#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/settings/program_settings_store.h"
#include "ui/models/update_dialog_model.h"
#include "core/online/updater_download.h"
#include "core/online/updater_release.h"
#include "ui/dialogs/update_dialog.h"
#include "ui/main_window/controller_host.h"
#include "ui/models/update_check_flow.h"
#include "ui/widgets/post_to_window.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

namespace {
constexpr int STARTUP_UPDATE_CHECK_DELAY_MS = 1200;
}

UpdateCheckController::UpdateCheckController(ControllerHost& host) : host_(host) {}

UpdateCheckController::~UpdateCheckController() { startup_timer_.Stop(); }

void UpdateCheckController::schedule_startup_check() {
    if (startup_scheduled_ || !host_.settings().option_flag("check_updates_on_startup")) return;
    startup_scheduled_ = true;
    startup_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { check(false); });
    startup_timer_.StartOnce(STARTUP_UPDATE_CHECK_DELAY_MS);
}

void UpdateCheckController::refuse_during_run() {
    const wxString message = tr("Stop the current conversion before installing an update.");
    wxMessageBox(message, tr("Warning"), wxOK | wxICON_WARNING, &host_.frame());
    host_.show_status(message);
}

void UpdateCheckController::check(bool interactive) {
    switch (update_check_start(interactive, check_ != nullptr, host_.run_busy())) {
        case UpdateCheckStart::ignore: return;
        case UpdateCheckStart::refuse_busy: refuse_during_run(); return;
        case UpdateCheckStart::look_up: break;
    }
    if (interactive) host_.announce_status(tr("Checking for updates..."));
    const WindowPoster post(&host_.frame());
    check_ = std::make_unique<UpdateCheckJob>(request(), [post, this, interactive](UpdateCheckResult result) {
        post([this, interactive, result = std::move(result)]() mutable { on_result(interactive, std::move(result)); });
    });
    check_->start();
}

UpdateCheckRequest UpdateCheckController::request() const {
    UpdateCheckRequest request;
    request.lang = get_current_language_code();
    request.include_prereleases = host_.settings().include_prereleases();
    request.api_url = releases_api_address(host_.settings());
    return request;
}

void UpdateCheckController::on_result(bool interactive, UpdateCheckResult result) {
    check_.reset();  // the worker has told its result: joined at once
    CheckResultFacts facts;
    facts.interactive = interactive;
    facts.has_release = result.release.has_value();
    facts.has_message = !result.message.empty();
    facts.newer = result.release && is_release_newer(result.release->version, APP_VERSION);
    facts.busy = host_.run_busy();
    switch (react_to_check_result(facts)) {
        case CheckReaction::nothing: return;
        case CheckReaction::error_box: {
            const wxString message =
                facts.has_message ? wxString::FromUTF8(result.message) : tr("Unable to check for updates.");
            host_.show_status(tr("Unable to check for updates."));
            wxMessageBox(message, tr("Error"), wxOK | wxICON_ERROR, &host_.frame());
            return;
        }
        case CheckReaction::up_to_date_box:
            host_.show_status(tr("You are up to date."));
            wxMessageBox(tr("You are up to date."), tr("Info"), wxOK | wxICON_INFORMATION, &host_.frame());
            return;
        case CheckReaction::log_skipped:
            LOG_INFO("Vérification automatique des mises à jour abandonnée : {}", result.message);
            return;
        case CheckReaction::log_no_newer:
            LOG_INFO("Vérification automatique des mises à jour : aucune version plus récente.");
            return;
        case CheckReaction::log_busy:
            LOG_INFO("Vérification automatique : version {} trouvée, mais une conversion est en cours ; pas de "
                     "proposition.",
                     result.release->version);
            return;
        case CheckReaction::offer_update: break;
    }
    host_.show_status(trf("Update available: {version}", {{"version", result.release->version}}));
    show_update_dialog(*result.release);
}

void UpdateCheckController::show_update_dialog(const ReleaseInfo& release) {
    UpdateDialog dialog(&host_.frame(), release, [this](const DownloadResult& download, const std::string& version) {
        return begin_install(download, version);
    });
    dialog.ShowModal();
}

bool UpdateCheckController::begin_install(const DownloadResult& download, const std::string& version) {
    if (host_.run_busy()) {
        refuse_during_run();
        return false;
    }
    try {
        hand_over_installer(download, version);
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible de lancer l'installateur de la mise à jour téléchargée : {}", error.what());
        const wxString message = tr("Unable to start the update installer.");
        wxMessageBox(message, tr("Error"), wxOK | wxICON_ERROR, &host_.frame());
        host_.show_status(message);
        return false;
    }
    installing_ = true;
    host_.show_status(tr("Closing application to install update..."));
    // The dialog ends its modal loop first; the frame then closes without
    // asking, since no run is going on.
    wxFrame& frame = host_.frame();
    frame.CallAfter([&frame] { frame.Close(true); });
    return true;
}

}  // namespace tovrelle::ui
