// Batch conversions: starting one from the current list and following its
// job, progress and completion events.
#include <wx/dirdlg.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>

#include "core/app/open_default.h"
#include "core/app/speech.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "core/batch/batch_manager.h"
#include "core/batch/batch_texts.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/start_or_report.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/post_to_window.h"
#include "ui/widgets/text.h"

namespace fs = std::filesystem;

namespace tovrelle::ui {

void MainWindow::on_convert() {
    if (run_.busy()) return;
    _remember_run_origin(_focus_place());
    const auto& data = media_.items(current_kind_);
    MediaListView* list = _list_view(current_kind_);
    if (data.empty()) {
        _set_status(tr("No files to convert."));
        return;
    }
    const auto format_key = _selected_format_key();
    if (!format_key) return;

    const std::optional<fs::path> output_dir = _conversion_output_folder(this);
    if (!output_dir) return;
    _start_batch(this, data, *format_key, settings_.job_settings(*format_key), *output_dir, list,
                 tr("Preparing conversion..."), tr("Conversion started."));
}

std::optional<fs::path> MainWindow::_conversion_output_folder(wxWindow* parent) {
    const OutputFolderChoice folder = settings_.resolve_output_folder();
    switch (folder.kind) {
        case OutputFolderChoice::Kind::source: break;
        case OutputFolderChoice::Kind::custom: return folder.folder;
        // A missing custom folder doesn't end the conversion: after the warning it falls back to
        // the same empty path as the source choice.
        case OutputFolderChoice::Kind::custom_missing:
            wxMessageBox(tr("Custom folder not found. Using source folder."), tr("Warning"), wxOK | wxICON_WARNING,
                         parent);
            break;
        case OutputFolderChoice::Kind::ask: {
            wxDirDialog dialog(parent, tr("Select Output Folder"));
            if (dialog.ShowModal() != wxID_OK) return std::nullopt;
            return utf8_to_path(dialog.GetPath().utf8_string());
        }
    }
    return fs::path();
}

bool MainWindow::_start_batch(wxWindow* parent, const std::vector<MediaMetadata>& items, const std::string& format_key,
                              const Json& settings, const fs::path& output_dir, MediaListView* list,
                              const wxString& progress_text, const wxString& status_text) {
    run_asker_ = parent;
    batch_failure_to_report_.reset();
    batch_opens_output_folder_ = settings_.open_output_folder_after_batch();
    _enter_busy_state(progress_text, status_text, list);

    // Worker callbacks only leave their updates in the inbox and post when
    // it was empty; the handlers run on this thread, in order, and are
    // dropped once the window is going.
    const WindowPoster post(this);
    batch_inbox_ = std::make_shared<BatchUpdateInbox>();
    const auto start = [&] {
        const std::shared_ptr<BatchUpdateInbox> inbox = batch_inbox_;
        const auto take = [this, inbox] { _take_batch_updates(*inbox); };
        // The jobs are made on the batch's own thread: thousands of names
        // to reserve never hold this window.
        PrepareOnStart prepare;
        prepare.on_prepared = [this, post](const PreparedBatch& prepared) {
            post([this, item_of_job = prepared.item_of_job] { batch_rows_.begin(item_of_job); });
        };
        prepare.on_progress = [this, post](int done, int total) {
            post([this, done, total] { _show_batch_preparation(done, total); });
        };
        batch_manager_ = std::make_unique<BatchConversionManager>(
            std::move(prepare), items, format_key, settings, output_dir, settings_.max_concurrent_jobs(),
            settings_.existing_output_policy(), settings_.continue_on_error(), settings_.preserve_folder_structure(),
            [inbox, post, take](const JobUpdate& update) {
                if (inbox->put(update)) post(take);
            },
            [inbox, post, take](const BatchSummary& summary) {
                if (inbox->put(summary)) post(take);
            },
            [this, post, take](const BatchCompletion& completion) {
                post([this, take, completion] {
                    take();  // nothing the batch said before its end is left behind
                    _on_batch_complete(completion);
                });
            });
        BatchConversionManager* manager = batch_manager_.get();
        batch_rows_.end();  // until the batch says which job is whose
        run_.set_stop_action([manager] { manager->stop(); });
        batch_manager_->start();
    };
    const auto put_back = [&] {
        batch_manager_.reset();
        batch_inbox_.reset();
        run_.finish();
        _leave_busy_state();
        // Stop, which may have taken the focus, is hidden again.
        _return_focus_after_run();
    };
    return start_or_report(parent, "la conversion", start, put_back);
}

void MainWindow::_show_batch_preparation(int done, int total) {
    if (!run_.busy()) return;
    show_task_progress(0, trf("Preparing conversion... {done} of {total} files",
                              {{"done", std::to_string(done)}, {"total", std::to_string(total)}}));
}

void MainWindow::_take_batch_updates(BatchUpdateInbox& inbox) {
    BatchUpdates updates = inbox.take();
    for (const JobUpdate& update : updates.jobs) _on_batch_job_update(update);
    if (updates.summary) _on_batch_progress_update(*updates.summary);
}

void MainWindow::_on_batch_job_update(const JobUpdate& update) {
    batch_failure_to_report_.consider(update);
    if (!batch_list_) return;
    const std::optional<BatchRowStatus> shown = batch_rows_.apply(update);
    if (!shown) return;
    const int row = shown->row;
    if (row < 0 || row >= batch_list_->row_count()) return;
    const JobState state = shown->state;
    const std::string& status = shown->text;
    // Progress within a job may wait; a job's new state never does.
    if (!progress_throttle_.admit("row " + std::to_string(row), status, shown->urgent)) return;
    batch_list_->set_status(row, wxString::FromUTF8(status));
    // The screen reader reads a cell when the focus arrives, not when it
    // changes: the end of the job the user is on is said.
    if ((state == JobState::done || state == JobState::error) && batch_list_->has_keyboard_focus() &&
        batch_list_->focused_row() == row)
        speak(status);
}

void MainWindow::_on_batch_progress_update(const BatchSummary& summary) {
    // Keeps the gauge value within bounds: 104 becomes 100 and -3 becomes 0. Reaching 100 is also
    // forced past the throttle, so the bar doesn't stop short of its end.
    const int percent = std::clamp(summary.overall_progress, 0, 100);
    if (progress_throttle_.admit("gauge", std::to_string(percent), percent == 100)) progress_gauge_->SetValue(percent);
    const std::string text = format_batch_progress_label(summary);
    // A label text that is held back also skips the layout and the status bar, so the two texts
    // stay the same.
    if (!progress_throttle_.admit("label", text, false)) return;
    progress_label_->SetLabel(wxString::FromUTF8(text));
    content_panel_->Layout();
    _set_status(wxString::FromUTF8(text));
}

void MainWindow::_on_batch_complete(const BatchCompletion& summary) {
    const bool close_confirmed = run_.finish().close_window;
    batch_manager_.reset();
    batch_inbox_.reset();
    batch_rows_.end();
    _leave_busy_state();
    std::optional<JobUpdate> failure = batch_failure_to_report_.take();
    _tell_batch_end(summary, close_confirmed);
    if (close_confirmed) {
        _close_after_run();
        return;
    }
    // Offered once the end has been told, so the user first hears how the
    // whole batch went.
    _offer_error_report(std::move(failure));
}

void MainWindow::_tell_batch_end(const BatchCompletion& summary, bool close_confirmed) {
    // The focus goes back where the user left it before the message box opens
    // (GTK hands it back there when the box closes) and once more after it.
    struct RestoreFocusAfterMessages {
        MainWindow* window;
        bool closing;
        ~RestoreFocusAfterMessages() {
            if (!closing) window->_return_focus_after_run();
        }
    } restore_focus{this, close_confirmed};
    if (!close_confirmed) _return_focus_after_run();
    wxWindow* const over = _run_message_parent();

    if (summary.user_stopped) {
        _maybe_prompt_delete_partial_outputs(summary.stopped_output_paths);
        _set_status(tr("Batch stopped by user."));
        return;
    }
    if (close_confirmed) return;
    _open_batch_output_folder_if_needed(summary);
    const int done = summary.done, skipped = summary.skipped, errors = summary.error;
    if (errors == 0 && skipped == 0) {
        wxMessageBox(tr("All tasks completed!"), tr("Success"), wxOK | wxICON_INFORMATION, over);
        _set_status(tr("All tasks completed successfully."));
        return;
    }
    const Placeholders counts = {{"done", std::to_string(done)},
                                 {"skipped", std::to_string(skipped)},
                                 {"error", std::to_string(errors)}};
    // Names each failed file with the converter's reason, so the cause is
    // read out without opening the log.
    wxMessageBox(wxString::FromUTF8(format_batch_completion_message(summary)), tr("Done"),
                 wxOK | (errors > 0 ? wxICON_WARNING : wxICON_INFORMATION), over);
    _set_status(trf("Batch finished: {done} done / {skipped} skipped / {error} error", counts));
}

void MainWindow::_open_batch_output_folder_if_needed(const BatchCompletion& summary) {
    if (summary.user_stopped) return;
    if (!batch_opens_output_folder_) return;
    if (summary.primary_output_dir.empty()) return;
    const std::string folder = path_to_utf8(summary.primary_output_dir);
    std::error_code ec;
    if (!fs::is_directory(summary.primary_output_dir, ec)) return;
    if (!open_with_default_program(summary.primary_output_dir))
        LOG_ERROR("Impossible d'ouvrir le dossier de sortie : {}", folder);
}

}  // namespace tovrelle::ui
