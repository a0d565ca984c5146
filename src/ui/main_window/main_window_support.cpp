// Problem reports from the main window: Help > Contact Support, the offer to
// report a failed conversion once its batch has ended, and the update gate
// both pass first.
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <utility>

#include "core/base/logger.h"
#include "core/formats/formatting.h"
#include "core/online/backend_settings.h"
#include "core/online/report_gate.h"
#include "core/online/support_report.h"
#include "ui/dialogs/error_report_dialog.h"
#include "ui/dialogs/support_contact_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/models/media_kind.h"
#include "ui/widgets/post_to_window.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

// Describes the window's state for a problem report and puts an update check in front of both ways
// to send one. The support dialog and the offer after a failed conversion each pass their dialog
// as an action to _check_update_then, which drops it, runs it at once or holds it during a lookup.
// The result is posted back to _on_report_gate_result, which runs the action or asks the user to
// update instead. A non-null report_gate_check_ marks a lookup in progress.
Json MainWindow::collect_support_context() const {
    SupportWindowFacts facts;
    facts.current_tab = media_kind_key(current_kind_);
    if (const auto key = _selected_format_key()) facts.selected_output_format = build_format_label(*key, facts.current_tab);
    facts.loaded_audio_files_count = media_.count(MediaKind::audio);
    facts.loaded_video_files_count = media_.count(MediaKind::video);
    // The namespace is needed: the member of the same name hides the free function here.
    return tovrelle::collect_support_context(facts, settings_);
}

void MainWindow::_check_update_then(std::function<void()> action) {
    switch (start_report_gate(report_gate_check_ != nullptr, run_.busy())) {
        // A dropped action is forgotten, not queued for later.
        case ReportGateStart::drop: return;
        case ReportGateStart::run_now: action(); return;
        case ReportGateStart::look_up: break;
    }
    _set_status(tr("Checking for updates..."));
    // Held in a member because the wait outlasts this function; the busy cursor ends when the
    // object is destroyed.
    report_gate_busy_ = std::make_unique<wxBusyCursor>();
    const WindowPoster post(this);
    report_gate_check_ = std::make_unique<UpdateCheckJob>(
        _update_check_request(), [post, this, action = std::move(action)](UpdateCheckResult result) {
            // The action is copied, since the enclosing lambda is not mutable and its captures are
            // const; this one is mutable so that the result can be moved on.
            post([this, action, result = std::move(result)]() mutable {
                _on_report_gate_result(std::move(result), action);
            });
        });
    report_gate_check_->start();
}

void MainWindow::_on_report_gate_result(UpdateCheckResult result, const std::function<void()>& action) {
    report_gate_check_.reset();  // the worker has told its result: joined at once
    // Released before any dialog below opens, so the user does not answer under a busy cursor.
    report_gate_busy_.reset();
    if (!result.message.empty())
        LOG_WARNING("Contrôle de version avant rapport : vérification des mises à jour impossible ({}) ; le rapport "
                    "est autorisé.",
                    result.message);
    // A failed lookup has only been logged above; this outcome alone decides. Any value other than
    // run_action must come with a release, which is dereferenced below.
    if (report_gate_outcome(result) == ReportGateOutcome::run_action) {
        _set_status(tr("Ready. Add files to begin."));
        action();
        return;
    }
    const Placeholders version = {{"version", result.release->version}};
    _set_status(trf("Update available: {version}", version));
    wxMessageDialog question(this,
                             trf("A new version ({version}) is available. Your problem may already be fixed in it, "
                                 "so please update before sending a report.",
                                 version),
                             tr("Update required"), wxYES_NO | wxICON_INFORMATION);
    // Only the captions change: "Update now" still returns wxID_YES.
    question.SetYesNoLabels(tr("Update now"), tr("Cancel"));
    if (question.ShowModal() == wxID_YES) {
        _show_update_dialog(*result.release);
        return;
    }
    _announce_status(tr("Please update before reporting a problem."));
}

void MainWindow::on_contact_support() {
    // The context is collected inside the action, so it shows the window as it is after the gate,
    // not at the click.
    _check_update_then([this] {
        SupportContactDialog dialog(this, settings_, [this] { save_settings(); }, collect_support_context());
        dialog.ShowModal();
    });
}

void MainWindow::_offer_error_report(std::optional<JobUpdate> failure) {
    if (!failure || !backend_settings().available()) return;
    if (IsBeingDeleted() || is_installing_update_ || _error_report_dialog_open()) return;
    // The failure moves into the action, which may run long after this call has returned.
    _check_update_then([this, payload = std::move(*failure)] { _open_error_report_dialog(payload); });
}

bool MainWindow::_error_report_dialog_open() const {
    const wxWindow* dialog = error_report_dialog_.get();
    // A dialog that is closed but not yet destroyed still has a pointer, so being deleted or
    // hidden counts as not open.
    return dialog && !dialog->IsBeingDeleted() && dialog->IsShown();
}

void MainWindow::_open_error_report_dialog(const JobUpdate& payload) {
    // The gate may have taken a while: another report may have opened since.
    if (_error_report_dialog_open() || IsBeingDeleted()) return;
    // Modeless and self-destroying: the weak reference forgets it by itself.
    error_report_dialog_ = new ErrorReportDialog(this, payload, settings_, [this] { return collect_support_context(); });
}

}  // namespace tovrelle::ui
