// Problem reports from the main window: Help > Contact Support and the offer
// to report a failed conversion once its batch has ended, both through the
// report gate.
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <utility>

#include "core/base/logger.h"
#include "core/formats/formatting.h"
#include "core/online/backend_settings.h"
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

void MainWindow::on_contact_support() {
    report_gate_.check_then([this] {
        SupportContactDialog dialog(this, settings_, [this] { save_settings(); }, collect_support_context());
        dialog.ShowModal();
    });
}

void MainWindow::_offer_error_report(std::optional<JobUpdate> failure) {
    if (!failure || !backend_settings().available()) return;
    if (IsBeingDeleted() || updates_.installing() || _error_report_dialog_open()) return;
    report_gate_.check_then([this, payload = std::move(*failure)] { _open_error_report_dialog(payload); });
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
