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
#include "core/base/value_reading.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/text.h"

namespace fs = std::filesystem;

namespace tovrelle::ui {
namespace {

const char* const kStoppedByUser = "Stopped by user";

Json setting(const Json& store, const char* key, Json fallback) {
    if (store.is_object() && store.contains(key)) return store[key];
    return fallback;
}

std::string text_setting(const Json& store, const char* key, const char* fallback) {
    const Json value = setting(store, key, fallback);
    return value.is_string() ? value.get<std::string>() : fallback;
}

long long count_of(const Json& summary, const char* key) {
    return summary.contains(key) && summary[key].is_number() ? summary[key].get<long long>() : 0;
}

}  // namespace

void MainWindow::on_convert() {
    if (is_converting) return;
    const std::string tab = _current_collection_tab();
    auto& data = _list_data(tab);
    MediaListView* list = _list_view(tab);
    if (data.empty()) {
        _set_status(tr("No files to convert."));
        return;
    }
    const auto format_key = _selected_format_key();
    if (!format_key) return;

    Json settings = settings_store.contains(*format_key) && settings_store[*format_key].is_object()
                        ? settings_store[*format_key]
                        : Json::object();
    settings["ffmpeg_threads"] = setting(settings_store, "ffmpeg_threads", "auto");
    settings["preserve_metadata"] = setting(settings_store, "preserve_metadata", false);

    fs::path output_dir;
    const std::string mode = text_setting(settings_store, "output_mode", "source");
    if (mode == "custom") {
        const std::string custom = text_setting(settings_store, "custom_output_path", "");
        std::error_code ec;
        if (custom.empty() || !fs::exists(fs::u8path(custom), ec)) {
            wxMessageBox(tr("Custom folder not found. Using source folder."), tr("Warning"),
                         wxOK | wxICON_WARNING, this);
        } else {
            output_dir = fs::u8path(custom);
        }
    } else if (mode == "ask") {
        wxDirDialog dialog(this, tr("Select Output Folder"));
        if (dialog.ShowModal() != wxID_OK) return;
        output_dir = fs::u8path(dialog.GetPath().utf8_string());
    }

    focus_before_run_ = _focus_place();
    _enter_busy_state(tr("Preparing conversion..."), tr("Conversion started."), list);

    // Worker callbacks only post; the handlers run on this thread, in order,
    // and are dropped once the window is gone.
    std::weak_ptr<bool> alive = alive_;
    auto post = [this, alive](void (MainWindow::*handler)(const Json&)) {
        return [this, alive, handler](const Json& payload) {
            CallAfter([this, alive, handler, payload] {
                if (alive.lock()) (this->*handler)(payload);
            });
        };
    };
    const int concurrency = static_cast<int>(read_whole_number(setting(settings_store, "max_concurrent_jobs", 2)).value_or(2));
    try {
        batch_manager = std::make_unique<BatchConversionManager>(
            data, *format_key, settings, output_dir, concurrency,
            text_setting(settings_store, "existing_output_policy", "rename"),
            read_flag(setting(settings_store, "continue_on_error", true)),
            read_flag(setting(settings_store, "preserve_folder_structure", false)),
            post(&MainWindow::_on_batch_job_update), post(&MainWindow::_on_batch_progress_update),
            post(&MainWindow::_on_batch_complete));
        batch_manager->start();
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible de démarrer la conversion : {}", error.what());
        batch_manager.reset();
        _leave_busy_state();
        wxMessageBox(wxString::FromUTF8(error.what()), tr("Error"), wxOK | wxICON_ERROR, this);
    }
}

void MainWindow::on_stop() {
    stop_button_->Disable();
    stop_button_->SetLabel(tr("Stopping..."));
    stop_requested = true;
    if (batch_manager) batch_manager->stop();
    _announce_status(tr("Stop requested."));
}

void MainWindow::_enter_busy_state(const wxString& progress_text, const wxString& status_text,
                                   MediaListView* batch_list) {
    is_converting = true;
    stop_requested = false;
    _current_batch_list_ctrl = batch_list;
    _batch_rows_reported_running.clear();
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
    is_converting = false;
    stop_requested = false;
    batch_manager.reset();
    _current_batch_list_ctrl = nullptr;
    std::weak_ptr<bool> alive = alive_;
    CallAfter([this, alive] {
        if (alive.lock()) _drain_pending_external_paths();
    });
    stop_button_->Hide();
    start_button_->Show();
    merge_button_->Show();
    progress_gauge_->Hide();
    progress_label_->Hide();
    content_panel_->Layout();
    _update_ui_state();
}

void MainWindow::_on_batch_job_update(const Json& payload) {
    if (!_current_batch_list_ctrl) return;
    const int row = payload.value("index", -1);
    if (row < 0 || row >= _current_batch_list_ctrl->row_count()) return;
    const std::string state = payload.value("state", "");
    const std::string status = format_batch_job_status(payload);
    // Progress within a job may wait; a job's new state never does.
    const bool state_changed = state != "running" ||
                               std::find(_batch_rows_reported_running.begin(), _batch_rows_reported_running.end(),
                                         row) == _batch_rows_reported_running.end();
    if (progress_throttle_.admit("row " + std::to_string(row), status, state_changed)) {
        _current_batch_list_ctrl->set_status(row, wxString::FromUTF8(status));
        // The screen reader reads a cell when the focus arrives, not when it
        // changes: the end of the job the user is on is said.
        if ((state == "done" || state == "error") && _current_batch_list_ctrl->has_keyboard_focus() &&
            _current_batch_list_ctrl->focused_row() == row)
            speak(status);
    }
    if (state == "running") _batch_rows_reported_running.push_back(row);
    // Failed jobs show their status and count in the summary; the error report
    // dialog joins here once it exists.
}

void MainWindow::_on_batch_progress_update(const Json& summary) {
    const int percent = static_cast<int>(std::clamp<long long>(count_of(summary, "overall_progress"), 0, 100));
    if (progress_throttle_.admit("gauge", std::to_string(percent), percent == 100)) progress_gauge_->SetValue(percent);
    const std::string text = format_batch_progress_label(summary);
    if (!progress_throttle_.admit("label", text, false)) return;
    progress_label_->SetLabel(wxString::FromUTF8(text));
    content_panel_->Layout();
    _set_status(wxString::FromUTF8(text));
}

void MainWindow::_on_batch_complete(const Json& summary) {
    const bool close_confirmed = _pending_close_after_stop;
    _pending_close_after_stop = false;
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

    if (summary.value("user_stopped", false)) {
        _maybe_prompt_delete_partial_outputs(summary);
        _set_status(tr("Batch stopped by user."));
        if (close_confirmed) Destroy();
        return;
    }
    if (close_confirmed) {
        Destroy();
        return;
    }
    _open_batch_output_folder_if_needed(summary);
    const long long done = count_of(summary, "done"), skipped = count_of(summary, "skipped"),
                    errors = count_of(summary, "error");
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

void MainWindow::_open_batch_output_folder_if_needed(const Json& summary) {
    if (summary.value("user_stopped", false)) return;
    if (!read_flag(setting(settings_store, "open_output_folder_after_batch", false))) return;
    if (!summary.contains("primary_output_dir") || !summary["primary_output_dir"].is_string()) return;
    const std::string folder = summary["primary_output_dir"].get<std::string>();
    std::error_code ec;
    if (!fs::is_directory(fs::u8path(folder), ec)) return;
    if (!wxLaunchDefaultApplication(wxString::FromUTF8(folder)))
        LOG_ERROR("Unable to open output folder: {}", folder);
}

void MainWindow::_maybe_prompt_delete_partial_outputs(const Json& summary) {
    std::vector<std::string> candidates;
    std::set<std::string> seen;
    if (summary.contains("stopped_output_paths") && summary["stopped_output_paths"].is_array()) {
        for (const auto& value : summary["stopped_output_paths"]) {
            if (!value.is_string()) continue;
            std::error_code ec;
            const fs::path absolute = fs::absolute(fs::u8path(value.get<std::string>()), ec);
            const auto u8 = absolute.u8string();
            const std::string text(u8.begin(), u8.end());
            if (!seen.insert(to_lower_ascii(text)).second) continue;
            if (fs::is_regular_file(absolute, ec)) candidates.push_back(text);
        }
    }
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
        fs::remove(fs::u8path(path), ec);
        if (ec && fs::exists(fs::u8path(path))) {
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
    if (!is_converting) {
        Destroy();
        return;
    }
    if (!event.CanVeto()) {
        Destroy();
        return;
    }
    wxMessageDialog dialog(this, tr("A conversion is currently running.\nDo you really want to stop it and exit?"),
                           tr("Confirm Exit"), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    if (dialog.ShowModal() == wxID_YES) {
        _pending_close_after_stop = true;
        stop_requested = true;
        if (batch_manager) batch_manager->stop();
    }
    event.Veto();
}

}  // namespace tovrelle::ui
