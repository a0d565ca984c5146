// Edit > Preferences, and the restart that applies a new interface language.
#include <wx/msgdlg.h>

#include "core/app/app_info.h"
#include "core/base/logger.h"
#include "core/base/process.h"
#include "core/base/utf8_path.h"
#include "ui/models/preferences_model.h"
#include "ui/app.h"
#include "ui/dialogs/preferences_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

void MainWindow::on_preferences() {
    PreferencesDialog dialog(this, settings_.data());
    if (dialog.ShowModal() != wxID_OK) return;
    const Json record = dialog.get_settings();
    const bool language_changed = preferences_change_language(settings_.data(), record);
    // A running batch was given its settings when it started; replacing the
    // store does not reach it.
    settings_ = SettingsStore(merge_preferences(settings_.data(), record));
    save_settings();

    if (!language_changed) {
        _announce_status(tr("Preferences saved."));
        return;
    }
    const wxString saved_for_later = tr("Language change saved. It will be applied on next launch.");
    if (run_.busy()) {
        _set_status(saved_for_later);
        wxMessageBox(tr("The new language will be applied the next time the application starts because a "
                        "conversion is currently running."),
                     tr("Application Language"), wxOK | wxICON_INFORMATION, this);
        return;
    }
    wxMessageDialog question(this, tr("The application language has changed.\n\nRestart now to apply the new language?"),
                             tr("Restart Required"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    if (question.ShowModal() != wxID_YES) {
        _announce_status(saved_for_later);
        return;
    }
    save_settings();
    _restart_application(tr("Unable to restart the application after changing language."));
}

bool MainWindow::_restart_application(const wxString& failure_message) {
    // Open editors ask about unsaved cuts before anything starts: a restart
    // the user then refuses must not leave two windows running.
    if (!editors_.close_all()) return false;

    // The new process must pass the one-instance check while this one is
    // still on its way out, so the lock is handed over before it starts.
    auto* app = dynamic_cast<TovrelleApp*>(wxTheApp);
    if (app) app->release_instance_lock();
    try {
        const std::filesystem::path program = get_executable_path();
        if (program.empty()) throw ProcessStartError(_translate("The program's own file could not be found."));
        const std::int64_t pid = start_detached(program, TovrelleApp::command_line_arguments());
        LOG_INFO("Redémarrage : nouvelle instance lancée ({}, pid {}).", path_to_utf8(program), pid);
    } catch (const std::exception& error) {
        if (app) app->reclaim_instance_lock();
        LOG_ERROR("Échec du redémarrage de l'application : {}", error.what());
        wxMessageBox(failure_message, tr("Error"), wxOK | wxICON_ERROR, this);
        _set_status(failure_message);
        return false;
    }
    external_paths_timer_.Stop();
    Close(true);
    return true;
}

}  // namespace tovrelle::ui
