// Merging the current list into one file, and the single task run that a
// merge or a re-joined cut holds the window busy with.
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <algorithm>
#include <exception>

#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "core/merge/merge_task.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/post_to_window.h"
#include "ui/widgets/text.h"

namespace fs = std::filesystem;

namespace tovrelle::ui {

void MainWindow::on_merge() {
    if (run_.busy()) return;
    const std::string refusal = merge_refusal(current_kind_, media_.items(current_kind_));
    if (!refusal.empty()) {
        // Said where the key was pressed: in the status bar and in a box,
        // after which the focus is back on the control the user was on.
        const wxString text = wxString::FromUTF8(refusal);
        const FocusPlace place = _focus_place();
        _set_status(text);
        wxMessageBox(text, tr("Info"), wxOK | wxICON_INFORMATION, this);
        _restore_focus(place);
        return;
    }
    _remember_run_origin(_focus_place());
    const std::vector<MediaMetadata> items = mergeable_items(media_.items(merge_source_kind(current_kind_)));
    const auto format_key = _selected_format_key();
    if (!format_key) return;
    Json settings = settings_.job_settings(*format_key);
    settings["m4b_chapter_naming"] = settings_.m4b_chapter_naming();

    const MergeFolder proposed =
        merge_output_folder(settings_.resolve_output_folder(), utf8_to_path(items.front().full_path));
    fs::path folder = proposed.folder;
    if (proposed.asks) {
        wxDirDialog dialog(this, tr("Select Output Folder"));
        if (dialog.ShowModal() != wxID_OK) return;
        folder = utf8_to_path(dialog.GetPath().utf8_string());
    }
    const fs::path output = _ask_output_file(this, folder, merge_proposed_name(*format_key));
    if (output.empty()) return;

    const std::string key = *format_key;
    _start_task_run(this, LongRunKind::merge,
                    [&](TaskRun::Progress progress, TaskRun::Finished finished) {
                        return std::make_unique<TaskRun>(std::make_unique<MergeTask>(items, key, settings, output),
                                                         "merge", std::move(progress), std::move(finished));
                    });
}

fs::path MainWindow::_ask_output_file(wxWindow* parent, const fs::path& folder, const std::string& name) {
    wxFileDialog dialog(parent, tr("Select Output File"), wxString::FromUTF8(path_to_utf8(folder)),
                        wxString::FromUTF8(name), wxFileSelectorDefaultWildcardStr,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return {};
    return utf8_to_path(dialog.GetPath().utf8_string());
}

bool MainWindow::_start_task_run(wxWindow* parent, LongRunKind kind, const TaskRunFactory& make_run) {
    task_run_kind_ = kind;
    run_asker_ = parent;
    const wxString start_text = wxString::FromUTF8(long_run_start_text(kind));
    _enter_busy_state(start_text, start_text, nullptr);
    // The worker only posts; the handlers run here, in order, and are
    // dropped once the window is going.
    const WindowPoster post(this);
    try {
        task_run_ = make_run([this, post](int percent) { post([this, percent] { _on_task_progress(percent); }); },
                             [this, post](TaskOutcome outcome) {
                                 post([this, outcome] { _on_task_complete(outcome); });
                             });
        TaskRun* run = task_run_.get();
        run_.set_stop_action([run] { run->stop(); });
        task_run_->start();
        return true;
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible de démarrer la tâche : {}", error.what());
        task_run_.reset();
        run_.finish();
        _leave_busy_state();
        // Stop, which may have taken the focus, is hidden again.
        _return_focus_after_run();
        wxMessageBox(wxString::FromUTF8(error.what()), tr("Error"), wxOK | wxICON_ERROR, parent);
        return false;
    }
}

void MainWindow::_on_task_progress(int percent) {
    if (!task_run_) return;
    percent = std::clamp(percent, 0, 100);
    progress_gauge_->SetValue(percent);
    const std::string text = long_run_progress_text(task_run_kind_, percent);
    if (!progress_throttle_.admit("label", text, percent == 100)) return;
    progress_label_->SetLabel(wxString::FromUTF8(text));
    content_panel_->Layout();
    _set_status(wxString::FromUTF8(text));
}

void MainWindow::_on_task_complete(const TaskOutcome& outcome) {
    const bool close_confirmed = run_.finish().close_window;
    // The worker has posted its last word: joining it now waits for nothing.
    task_run_.reset();
    _leave_busy_state();
    if (close_confirmed) {
        _close_after_run();
        return;
    }
    // Before the box (GTK hands the focus back there when it closes) and
    // once more after it.
    _return_focus_after_run();
    const LongRunEnding ending = long_run_ending(task_run_kind_, outcome);
    if (!ending.box_text.empty()) {
        wxMessageBox(wxString::FromUTF8(ending.box_text), wxString::FromUTF8(ending.box_title),
                     wxOK | (ending.error ? wxICON_ERROR : wxICON_INFORMATION), _run_message_parent());
        _return_focus_after_run();
    }
    _announce_status(wxString::FromUTF8(ending.status));
}

}  // namespace tovrelle::ui
