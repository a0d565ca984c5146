// Conversion runs: starting a batch, following its events, stopping it, and
// closing the window while it runs.
#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/batch/batch_manager.h"
#include "core/batch/batch_texts.h"
#include "core/base/logger.h"
#include "core/app/speech.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/post_to_window.h"
#include "ui/widgets/text.h"

namespace fs = std::filesystem;

namespace tovrelle::ui {

void MainWindow::on_convert() {
    if (run_.busy()) return;
    const auto& data = media_.items(current_kind_);
    MediaListView* list = _list_view(current_kind_);
    if (data.empty()) {
        _set_status(tr("No files to convert."));
        return;
    }
    const auto format_key = _selected_format_key();
    if (!format_key) return;

    const Json settings = settings_.job_settings(*format_key);
    fs::path output_dir;
    const OutputFolderChoice folder = settings_.resolve_output_folder();
    switch (folder.kind) {
        case OutputFolderChoice::Kind::source: break;
        case OutputFolderChoice::Kind::custom: output_dir = folder.folder; break;
        case OutputFolderChoice::Kind::custom_missing:
            wxMessageBox(tr("Custom folder not found. Using source folder."), tr("Warning"), wxOK | wxICON_WARNING,
                         this);
            break;
        case OutputFolderChoice::Kind::ask: {
            wxDirDialog dialog(this, tr("Select Output Folder"));
            if (dialog.ShowModal() != wxID_OK) return;
            output_dir = utf8_to_path(dialog.GetPath().utf8_string());
            break;
        }
    }

    focus_before_run_ = _focus_place();
    _enter_busy_state(tr("Preparing conversion..."), tr("Conversion started."), list);

    // Worker callbacks only post; the handlers run on this thread, in order,
    // and are dropped once the window is going.
    const WindowPoster post(this);
    try {
        batch_manager_ = std::make_unique<BatchConversionManager>(
            data, *format_key, settings, output_dir, settings_.max_concurrent_jobs(),
            settings_.existing_output_policy(), settings_.continue_on_error(), settings_.preserve_folder_structure(),
            [this, post](const JobUpdate& update) { post([this, update] { _on_batch_job_update(update); }); },
            [this, post](const BatchSummary& summary) {
                post([this, summary] { _on_batch_progress_update(summary); });
            },
            [this, post](const BatchCompletion& completion) {
                post([this, completion] { _on_batch_complete(completion); });
            });
        batch_manager_->start();
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible de démarrer la conversion : {}", error.what());
        batch_manager_.reset();
        run_.finish();
        _leave_busy_state();
        wxMessageBox(wxString::FromUTF8(error.what()), tr("Error"), wxOK | wxICON_ERROR, this);
    }
}

void MainWindow::on_stop() {
    stop_button_->Disable();
    stop_button_->SetLabel(tr("Stopping..."));
    if (run_.request_stop() && batch_manager_) batch_manager_->stop();
    _announce_status(tr("Stop requested."));
}

void MainWindow::_enter_busy_state(const wxString& progress_text, const wxString& status_text,
                                   MediaListView* batch_list) {
    run_.begin();
    batch_list_ = batch_list;
    batch_rows_reported_running_.clear();
    start_button_->Hide();
    merge_button_->Hide();
    stop_button_->SetLabel(tr("Stop"));
    stop_button_->Enable();
    stop_button_->Show();
    progress_gauge_->SetValue(0);
    progress_gauge_->Show();
    progress_label_->SetLabel(progress_text);
    progress_label_->Show();
    content_panel_->Layout();
    progress_throttle_.reset();
    _announce_status(status_text);
    _update_ui_state();
}

void MainWindow::_leave_busy_state() {
    batch_manager_.reset();
    batch_list_ = nullptr;
    post_to_window(this, [this] { _drain_pending_external_paths(); });
    stop_button_->Hide();
    start_button_->Show();
    merge_button_->Show();
    progress_gauge_->Hide();
    progress_label_->Hide();
    content_panel_->Layout();
    _update_ui_state();
}

void MainWindow::_on_batch_job_update(const JobUpdate& update) {
    if (!batch_list_) return;
    const int row = update.index;
    if (row < 0 || row >= batch_list_->row_count()) return;
    const JobState state = update.state;
    const std::string status = format_batch_job_status(update);
    // Progress within a job may wait; a job's new state never does.
    const bool state_changed = state != JobState::running ||
                               std::find(batch_rows_reported_running_.begin(), batch_rows_reported_running_.end(),
                                         row) == batch_rows_reported_running_.end();
    if (progress_throttle_.admit("row " + std::to_string(row), status, state_changed)) {
        batch_list_->set_status(row, wxString::FromUTF8(status));
        // The screen reader reads a cell when the focus arrives, not when it
        // changes: the end of the job the user is on is said.
        if ((state == JobState::done || state == JobState::error) && batch_list_->has_keyboard_focus() &&
            batch_list_->focused_row() == row)
            speak(status);
    }
    if (state == JobState::running) batch_rows_reported_running_.push_back(row);
    // Failed jobs show their status and count in the summary; the error report
    // dialog joins here once it exists.
}

void MainWindow::_on_batch_progress_update(const BatchSummary& summary) {
    const int percent = std::clamp(summary.overall_progress, 0, 100);
    if (progress_throttle_.admit("gauge", std::to_string(percent), percent == 100)) progress_gauge_->SetValue(percent);
    const std::string text = format_batch_progress_label(summary);
    if (!progress_throttle_.admit("label", text, false)) return;
    progress_label_->SetLabel(wxString::FromUTF8(text));
    content_panel_->Layout();
    _set_status(wxString::FromUTF8(text));
}

void MainWindow::_on_batch_complete(const BatchCompletion& summary) {
    const bool close_confirmed = run_.finish().close_window;
    _leave_busy_state();
    // The focus goes back where the user left it before the message box opens
    // (GTK hands it back there when the box closes) and once more after it.
    struct RestoreFocusAfterMessages {
        MainWindow* window;
        bool closing;
        ~RestoreFocusAfterMessages() {
            if (!closing) window->_restore_focus(window->focus_before_run_);
        }
    } restore_focus{this, close_confirmed};
    _restore_focus(focus_before_run_);

    if (summary.user_stopped) {
        _maybe_prompt_delete_partial_outputs(summary);
        _set_status(tr("Batch stopped by user."));
        if (close_confirmed) _close_after_run();
        return;
    }
    if (close_confirmed) {
        _close_after_run();
        return;
    }
    _open_batch_output_folder_if_needed(summary);
    const int done = summary.done, skipped = summary.skipped, errors = summary.error;
    if (errors == 0 && skipped == 0) {
        wxMessageBox(tr("All tasks completed!"), tr("Success"), wxOK | wxICON_INFORMATION, this);
        _set_status(tr("All tasks completed successfully."));
        return;
    }
    const Placeholders counts = {{"done", std::to_string(done)},
                                 {"skipped", std::to_string(skipped)},
                                 {"error", std::to_string(errors)}};
    // Names each failed file with the converter's reason, so the cause is
    // read out without opening the log.
    wxMessageBox(wxString::FromUTF8(format_batch_completion_message(summary)), tr("Done"),
                 wxOK | (errors > 0 ? wxICON_WARNING : wxICON_INFORMATION), this);
    _set_status(trf("Batch finished: {done} done / {skipped} skipped / {error} error", counts));
}

void MainWindow::_open_batch_output_folder_if_needed(const BatchCompletion& summary) {
    if (summary.user_stopped) return;
    if (!settings_.open_output_folder_after_batch()) return;
    if (summary.primary_output_dir.empty()) return;
    const std::string folder = path_to_utf8(summary.primary_output_dir);
    std::error_code ec;
    if (!fs::is_directory(summary.primary_output_dir, ec)) return;
    if (!wxLaunchDefaultApplication(wxString::FromUTF8(folder)))
        LOG_ERROR("Unable to open output folder: {}", folder);
}

void MainWindow::_maybe_prompt_delete_partial_outputs(const BatchCompletion& summary) {
    const std::vector<std::string> candidates = partial_outputs_to_offer(summary.stopped_output_paths);
    if (candidates.empty()) return;
    const wxString question =
        candidates.size() == 1
            ? trf("Conversion stopped.\n\nA partially generated file was found:\n{path}\n\nDo you want to delete it?",
                  {{"path", candidates.front()}})
            : trf("Conversion stopped.\n\n{count} partially generated files were found:\n{paths}\n\nDo you want to "
                  "delete them?",
                  {{"count", std::to_string(candidates.size())},
                   {"paths", format_partial_output_preview(candidates)}});
    wxMessageDialog dialog(this, question, tr("Delete Partial Files"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    if (dialog.ShowModal() != wxID_YES) return;

    std::vector<std::string> failed;
    for (const auto& path : candidates) {
        std::error_code ec;
        fs::remove(utf8_to_path(path), ec);
        if (ec && fs::exists(utf8_to_path(path))) {
            LOG_ERROR("Unable to delete partial output file: {}", path);
            failed.push_back(path);
        }
    }
    if (!failed.empty())
        wxMessageBox(trf("Some partially generated files could not be deleted.\n\n{paths}",
                         {{"paths", format_partial_output_preview(failed)}}),
                     tr("Delete Partial Files"), wxOK | wxICON_WARNING, this);
}

void MainWindow::on_close_window(wxCloseEvent& event) {
    if (!run_.busy() || !event.CanVeto()) {
        // The relay watcher must not add files to a window on its way out.
        external_paths_timer_.Stop();
        Destroy();
        return;
    }
    wxMessageDialog dialog(this, tr("A conversion is currently running.\nDo you really want to stop it and exit?"),
                           tr("Confirm Exit"), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    if (dialog.ShowModal() == wxID_YES && run_.request_close() && batch_manager_) batch_manager_->stop();
    event.Veto();
}

void MainWindow::_close_after_run() {
    external_paths_timer_.Stop();
    Destroy();
}

}  // namespace tovrelle::ui
