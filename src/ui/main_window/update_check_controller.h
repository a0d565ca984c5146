#pragma once
// Update checks of the main window (from the Help menu and once after
// start-up), the update dialog they and the report gate open, and the
// hand-over to a downloaded installer, which closes the window.
#include <wx/timer.h>

#include <memory>
#include <string>

#include "core/online/update_jobs.h"
#include "ui/main_window/window_part.h"

namespace tovrelle {
struct DownloadResult;
}

namespace tovrelle::ui {

class ControllerHost;

class UpdateCheckController : WindowPart {
public:
    explicit UpdateCheckController(ControllerHost& host);
    ~UpdateCheckController();

    // The automatic check, once per process, when the settings ask for it.
    void schedule_startup_check();
    // `interactive`: asked from the menu, so every result is told.
    void check(bool interactive);
    // The one release lookup of the check and the report gate.
    UpdateCheckRequest request() const;
    // The update dialog for a newer release, modally.
    void show_update_dialog(const ReleaseInfo& release);
    // The installer was handed over and the window is closing.
    bool installing() const { return installing_; }

private:
    void on_result(bool interactive, UpdateCheckResult result);
    // After the update dialog downloaded and verified the installer: true
    // when it was handed over and the window is closing.
    bool begin_install(const DownloadResult& download, const std::string& version);
    void refuse_during_run();

    ControllerHost& host_;
    std::unique_ptr<UpdateCheckJob> check_;  // one lookup at a time
    bool startup_scheduled_ = false;
    bool installing_ = false;
    wxTimer startup_timer_;
};

}  // namespace tovrelle::ui
