// The state every long run of the window shares (a batch, a merge, a cut
// export): the busy layout, Stop, closing the window while the run goes on,
// and the partial files a stopped run leaves.
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <filesystem>

#include "core/app/single_instance.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "core/batch/batch_texts.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/post_to_window.h"
#include "ui/widgets/text.h"

namespace fs = std::filesystem;

namespace tovrelle::ui {

void MainWindow::on_stop() {
    const bool stop_had_focus = wxWindow::FindFocus() == stop_button_;
    stop_button_->Disable();
    stop_button_->SetLabel(tr("Stopping..."));
    run_.request_stop();
    _announce_status(tr("Stop requested."));
    if (focus_after_stop_pressed(stop_had_focus) == FocusTarget::list_row) _focus_list_row(focus_before_run_);
}

void MainWindow::_enter_busy_state(const wxString& progress_text, const wxString& status_text,
                                   MediaListView* batch_list) {
    run_.begin();
    batch_list_ = batch_list;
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
    _focus_run_start();
    progress_throttle_.reset();
    _announce_status(status_text);
    _update_ui_state();
}

void MainWindow::enter_task_busy(wxWindow* asker, const wxString& text) {
    run_asker_ = asker;
    _enter_busy_state(text, text, nullptr);
}

void MainWindow::show_task_progress(int percent, const wxString& text) {
    progress_gauge_->SetValue(percent);
    if (!progress_throttle_.admit("label", text.utf8_string(), percent == 100)) return;
    progress_label_->SetLabel(text);
    content_panel_->Layout();
    _set_status(text);
}

void MainWindow::_leave_busy_state() {
    batch_list_ = nullptr;
    // Posted rather than called, so the waiting paths are taken in after the idle layout below is
    // back.
    post_to_window(this, [this] { _drain_pending_external_paths(); });
    stop_button_->Hide();
    start_button_->Show();
    merge_button_->Show();
    progress_gauge_->Hide();
    progress_label_->Hide();
    content_panel_->Layout();
    _update_ui_state();
}

void MainWindow::_maybe_prompt_delete_partial_outputs(const std::vector<fs::path>& stopped_output_paths) {
    const std::vector<std::string> candidates = partial_outputs_to_offer(stopped_output_paths);
    if (candidates.empty()) return;
    const wxString question =
        candidates.size() == 1
            ? trf("Conversion stopped.\n\nA partially generated file was found:\n{path}\n\nDo you want to delete it?",
                  {{"path", candidates.front()}})
            : trf("Conversion stopped.\n\n{count} partially generated files were found:\n{paths}\n\nDo you want to "
                  "delete them?",
                  {{"count", std::to_string(candidates.size())},
                   {"paths", format_partial_output_preview(candidates)}});
    wxMessageDialog dialog(_run_message_parent(), question, tr("Delete Partial Files"),
                           wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    if (dialog.ShowModal() != wxID_YES) return;

    std::vector<std::string> failed;
    for (const auto& path : candidates) {
        std::error_code ec;
        fs::remove(utf8_to_path(path), ec);
        if (ec && fs::exists(utf8_to_path(path))) {
            LOG_ERROR("Impossible de supprimer le fichier de sortie partiel : {}", path);
            failed.push_back(path);
        }
    }
    if (!failed.empty())
        wxMessageBox(trf("Some partially generated files could not be deleted.\n\n{paths}",
                         {{"paths", format_partial_output_preview(failed)}}),
                     tr("Delete Partial Files"), wxOK | wxICON_WARNING, _run_message_parent());
}

void MainWindow::on_close_window(wxCloseEvent& event) {
    if (run_.adding()) {
        // Files are being read (the loop turns inside that add): their probes
        // end at once, and this close is asked again when the add is over.
        _abandon_adding_for_close();
        if (event.CanVeto()) {
            event.Veto();
            return;
        }
    }
    // Each open editor asks first about the cuts it would lose.
    if (event.CanVeto() && !editors_.close_all()) {
        // A close that followed an abandoned add stopped the watcher and
        // left the paths that arrived meanwhile waiting.
        if (!external_paths_timer_.IsRunning()) start_external_paths_watcher();
        if (run_.has_deferred_paths()) post_to_window(this, [this] { _drain_pending_external_paths(); });
        event.Veto();
        return;
    }
    if (!run_.busy() || !event.CanVeto()) {
        _stop_taking_paths();
        _save_settings_if_changed();
        Destroy();
        return;
    }
    wxMessageDialog dialog(this, tr("A conversion is currently running.\nDo you really want to stop it and exit?"),
                           tr("Confirm Exit"), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    if (dialog.ShowModal() == wxID_YES) run_.request_close();
    event.Veto();
}

void MainWindow::_close_after_run() {
    _stop_taking_paths();
    _save_settings_if_changed();
    Destroy();
}

void MainWindow::_stop_taking_paths() {
    // The relay watcher must not add files to a window on its way out; paths
    // it took that still wait for the end of a run go back to the relay,
    // where the next start of the program finds them.
    external_paths_timer_.Stop();
    const std::vector<std::string> waiting = run_.take_all_deferred_paths();
    if (!waiting.empty()) {
        push_paths(waiting);
        LOG_INFO("{} chemin(s) en attente gardé(s) pour le prochain démarrage", waiting.size());
    }
}
}  // namespace tovrelle::ui
