// Update checks (from the Help menu and after start-up) and the hand-over
// to a downloaded installer.
#include <wx/msgdlg.h>

#include <exception>
#include <utility>

#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "ui/models/update_dialog_model.h"
#include "core/online/updater_download.h"
#include "ui/dialogs/update_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/post_to_window.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

namespace {
constexpr int STARTUP_UPDATE_CHECK_DELAY_MS = 1200;
}

// The flag is set only once the option has been found on, so a call made while the option is off
// does not use up the one scheduling. Later calls return early, which also keeps the timer handler
// from being bound twice.
void MainWindow::schedule_startup_update_check() {
    if (startup_update_check_scheduled_ || !settings_.option_flag("check_updates_on_startup")) return;
    startup_update_check_scheduled_ = true;
    startup_update_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { _start_update_check(false); });
    startup_update_timer_.StartOnce(STARTUP_UPDATE_CHECK_DELAY_MS);
}

// A non-null update_check_ means a check is under way, and a second request is then dropped,
// whichever kind it is. During a run an automatic check gives up silently, while one the user
// asked for explains why.
void MainWindow::_start_update_check(bool interactive) {
    if (update_check_) return;
    if (run_.busy()) {
        if (!interactive) return;
        const wxString message = tr("Stop the current conversion before installing an update.");
        wxMessageBox(message, tr("Warning"), wxOK | wxICON_WARNING, this);
        _set_status(message);
        return;
    }
    if (interactive) _announce_status(tr("Checking for updates..."));
    const WindowPoster post(this);
    // The result travels through the poster to _on_update_check_result instead of being handled
    // inside the job's callback. The inner lambda is mutable because its captured result would
    // otherwise be const, and std::move would copy it.
    update_check_ = std::make_unique<UpdateCheckJob>(_update_check_request(), [post, this, interactive](UpdateCheckResult result) {
        post([this, interactive, result = std::move(result)]() mutable {
            _on_update_check_result(interactive, std::move(result));
        });
    });
    // Started only after the job is stored in update_check_, so the result handler finds there the
    // job it has to reset.
    update_check_->start();
}

// Built anew for each check, so a changed language or prerelease setting counts from the next one.
UpdateCheckRequest MainWindow::_update_check_request() const {
    UpdateCheckRequest request;
    request.lang = get_current_language_code();
    request.include_prereleases = settings_.include_prereleases();
    request.api_url = releases_api_address(settings_);
    return request;
}

// Gathers the facts, lets react_to_check_result pick one reaction, and carries it out. The result
// is taken by value, so it outlives the job reset on the first line.
void MainWindow::_on_update_check_result(bool interactive, UpdateCheckResult result) {
    update_check_.reset();  // the worker has told its result: joined at once
    CheckResultFacts facts;
    facts.interactive = interactive;
    facts.has_release = result.release.has_value();
    facts.has_message = !result.message.empty();
    // The release is tested first, so without one the version is not read and newer is false.
    facts.newer = result.release && is_release_newer(result.release->version, APP_VERSION);
    facts.busy = run_.busy();
    switch (react_to_check_result(facts)) {
        case CheckReaction::nothing: return;
        case CheckReaction::error_box: {
            // The box prefers the job's own message, while the status line keeps the general text.
            const wxString message =
                facts.has_message ? wxString::FromUTF8(result.message) : tr("Unable to check for updates.");
            _set_status(tr("Unable to check for updates."));
            wxMessageBox(message, tr("Error"), wxOK | wxICON_ERROR, this);
            return;
        }
        case CheckReaction::up_to_date_box:
            _set_status(tr("You are up to date."));
            wxMessageBox(tr("You are up to date."), tr("Info"), wxOK | wxICON_INFORMATION, this);
            return;
        case CheckReaction::log_skipped:
            LOG_INFO("Vérification automatique des mises à jour abandonnée : {}", result.message);
            return;
        case CheckReaction::log_no_newer:
            LOG_INFO("Vérification automatique des mises à jour : aucune version plus récente.");
            return;
        // This case and offer_update read result.release without testing it, so
        // react_to_check_result must return them only when has_release is true.
        case CheckReaction::log_busy:
            LOG_INFO("Vérification automatique : version {} trouvée, mais une conversion est en cours ; pas de "
                     "proposition.",
                     result.release->version);
            return;
        case CheckReaction::offer_update: break;
    }
    _set_status(trf("Update available: {version}", {{"version", result.release->version}}));
    _show_update_dialog(*result.release);
}

// The dialog calls back into begin_install_update while ShowModal is still running, and gets back
// whether the installer was handed over.
void MainWindow::_show_update_dialog(const ReleaseInfo& release) {
    UpdateDialog dialog(this, release, [this](const DownloadResult& download, const std::string& version) {
        return begin_install_update(download, version);
    });
    dialog.ShowModal();
}

// Checks for a run again, because the answer obtained before the dialog opened may be out of date
// by now. On false the window stays open, and the user has already been told the reason.
bool MainWindow::begin_install_update(const DownloadResult& download, const std::string& version) {
    if (run_.busy()) {
        const wxString message = tr("Stop the current conversion before installing an update.");
        wxMessageBox(message, tr("Warning"), wxOK | wxICON_WARNING, this);
        _set_status(message);
        return false;
    }
    try {
        hand_over_installer(download, version);
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible de lancer l'installateur de la mise à jour téléchargée : {}", error.what());
        const wxString message = tr("Unable to start the update installer.");
        wxMessageBox(message, tr("Error"), wxOK | wxICON_ERROR, this);
        _set_status(message);
        return false;
    }
    // Set only after the hand-over returned without throwing, so a failed launch leaves the flag
    // as it was and queues no close.
    is_installing_update_ = true;
    _set_status(tr("Closing application to install update..."));
    // The dialog ends its modal loop first; the frame then closes without
    // asking, since no run is going on.
    CallAfter([this] { Close(true); });
    // Returned while the window still exists, since CallAfter only queues the close. Close(true)
    // makes CanVeto() false, so on_close_window skips the questions it would otherwise ask.
    return true;
}

}  // namespace tovrelle::ui
