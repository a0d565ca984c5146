#include "ui/main_window/long_run_controller.h"

#include <wx/msgdlg.h>
#include <wx/window.h>

#include <algorithm>
#include <utility>

#include "ui/main_window/start_or_report.h"
#include "ui/models/run_controller.h"
#include "ui/widgets/post_to_window.h"

namespace tovrelle::ui {

namespace {

// Names the worker thread and the failure's log line.
const char* thread_name(LongRunKind kind) { return kind == LongRunKind::merge ? "merge" : "cut"; }

}  // namespace

LongRunController::LongRunController(wxWindow& window, LongRunHost& host) : window_(window), host_(host) {}

LongRunController::~LongRunController() = default;

bool LongRunController::start(wxWindow* parent, LongRunKind kind, std::unique_ptr<LongTask> task) {
    kind_ = kind;
    host_.enter_task_busy(parent, wxString::FromUTF8(long_run_start_text(kind)));
    // The worker only posts; the handlers run on the window's thread, in
    // order, and are dropped once the window is going.
    const WindowPoster post(&window_);
    const auto start_run = [&] {
        run_ = std::make_unique<TaskRun>(
            std::move(task), thread_name(kind),
            [this, post](int percent) { post([this, percent] { on_progress(percent); }); },
            [this, post](TaskOutcome outcome) { post([this, outcome] { on_complete(outcome); }); });
        TaskRun* run = run_.get();
        host_.run_state().set_stop_action([run] { run->stop(); });
        run_->start();
    };
    const auto put_back = [&] {
        run_.reset();
        host_.run_state().finish();
        host_.leave_busy();
        // Stop, which may have taken the focus, is hidden again.
        host_.return_focus_after_run();
    };
    return start_or_report(parent, kind == LongRunKind::merge ? "la fusion" : "le découpage", start_run, put_back);
}

void LongRunController::on_progress(int percent) {
    if (!run_) return;
    percent = std::clamp(percent, 0, 100);
    host_.show_task_progress(percent, wxString::FromUTF8(long_run_progress_text(kind_, percent)));
}

void LongRunController::on_complete(const TaskOutcome& outcome) {
    const bool close_confirmed = host_.run_state().finish().close_window;
    // The worker has posted its last word: joining it now waits for nothing.
    run_.reset();
    host_.leave_busy();
    if (close_confirmed) {
        host_.close_after_run();
        return;
    }
    // Before the box (GTK hands the focus back there when it closes) and
    // once more after it.
    host_.return_focus_after_run();
    const LongRunEnding ending = long_run_ending(kind_, outcome);
    if (!ending.box_text.empty()) {
        wxMessageBox(wxString::FromUTF8(ending.box_text), wxString::FromUTF8(ending.box_title),
                     wxOK | (ending.error ? wxICON_ERROR : wxICON_INFORMATION), host_.run_message_parent());
        host_.return_focus_after_run();
    }
    host_.announce_status(wxString::FromUTF8(ending.status));
}

}  // namespace tovrelle::ui
