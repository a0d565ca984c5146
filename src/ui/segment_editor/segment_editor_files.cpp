// The editor's dialogs: cut projects, the export request, a typed position,
// and the announcement options kept in the settings.
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/textctrl.h>

#include "core/base/utf8_path.h"
#include "core/edit/cut_project.h"
#include "core/edit/cut_project_read.h"
#include "core/settings/program_settings_store.h"
#include "ui/segment_editor/segment_editor_frame.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

// The text before the bar is shown to the user, the part after it is the pattern the dialog
// matches; only the first goes through translation.
wxString project_filter() { return tr("Cut project (*.tovrellecut)") + "|*" + CUT_PROJECT_EXTENSION; }

void show_error(wxWindow* parent, const std::string& message) {
    wxMessageBox(wxString::FromUTF8(message), tr("Error"), wxOK | wxICON_ERROR, parent);
}

}  // namespace

void SegmentEditorFrame::_save_project() {
    const wxString folder = wxString::FromUTF8(path_to_utf8(media_path_.parent_path()));
    const wxString name = wxString::FromUTF8(default_cut_project_name(media_path_));
    wxFileDialog dialog(this, tr("Save project"), folder, name, project_filter(),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::filesystem::path target = utf8_to_path(dialog.GetPath().utf8_string());
    try {
        // The model hears of a save only when the write has returned without throwing: after a
        // cancelled dialog or a CutProjectError its state stays as it was.
        save_cut_project(target, media_path_, model_.duration_ms(), model_.plan());
    } catch (const CutProjectError& failure) {
        show_error(this, failure.what());
        return;
    }
    _carry_out(model_.project_saved());
}

void SegmentEditorFrame::_open_project() {
    // project_read_ holds a single reader, and assigning a new one would destroy the one under
    // way, so a second request is refused before any dialog opens.
    if (model_.project_reading()) return _carry_out(model_.project_read_refused());
    const wxString folder = wxString::FromUTF8(path_to_utf8(media_path_.parent_path()));
    wxFileDialog dialog(this, tr("Open project"), folder, wxString(), project_filter(),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::filesystem::path source = utf8_to_path(dialog.GetPath().utf8_string());
    if (read_project_in_background(source)) {
        // The window goes on answering keys while the worker reads; the plan
        // arrives as a call posted to it, dropped if the window closed.
        const WindowPoster poster = poster_;
        // The reader is stored and the model told before start(): the posted result then finds
        // both in place, however quickly the worker ends.
        project_read_ = std::make_unique<CutProjectRead>(
            source, model_.duration_ms(), [this, poster](CutProjectReadOutcome outcome) {
                poster([this, outcome = std::move(outcome)]() mutable {
                    // A closed window can still receive posted calls until it is deleted. The
                    // reader is released before the outcome is handled, since handling may open a
                    // message box and wait there; the outcome was moved into this call and does
                    // not depend on the reader.
                    if (closed_) return;
                    project_read_.reset();
                    _project_read(std::move(outcome));
                });
            });
        _carry_out(model_.project_read_started());
        project_read_->start();
        return;
    }
    // The direct read puts its error text in the same outcome the worker delivers, so both ways
    // end in _project_read and report failures alike. A missing project is what marks the failure
    // there.
    CutProjectReadOutcome outcome;
    try {
        outcome.project = read_cut_project(source, model_.duration_ms());
    } catch (const CutProjectError& failure) {
        outcome.error = failure.what();
    }
    _project_read(std::move(outcome));
}

void SegmentEditorFrame::_project_read(CutProjectReadOutcome outcome) {
    if (!outcome.project) {
        _carry_out(model_.project_read_failed());
        show_error(this, outcome.error);
        return;
    }
    // The opened plan reaches the model only after this question. Any answer but Yes is reported
    // as a failed read, and the plan being edited stays.
    if (const std::optional<std::string> question = other_file_question(*outcome.project, media_path_)) {
        const int answer = wxMessageBox(wxString::FromUTF8(*question), tr("Open project"),
                                        wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this);
        if (answer != wxYES) return _carry_out(model_.project_read_failed());
    }
    _carry_out(model_.project_opened(std::move(outcome.project->plan)));
}

void SegmentEditorFrame::_request_export(const char* mode) {
    if (!host_.run_export) return;
    // An empty warning title means the model has no objection. The check comes before the format
    // dialogs, so the user is not asked for choices that a refused export would discard.
    const EditorResponse refused = model_.check_export();
    if (!refused.warning_title.empty()) return _carry_out(refused);
    ExportFormatChoice choice;
    if (host_.choose_settings) {
        choice = host_.choose_settings(this, item_);
        if (choice.format_key.empty()) return;
    }
    player_.stop();
    _refresh_position();
    // The window can be closed while the choice is being made; no export starts from it then.
    // Without a choose_settings callback the default choice, with its empty key, is passed on.
    if (closed_) return;
    if (host_.run_export(item_, model_.plan(), mode, choice.format_key, choice.settings))
        _carry_out(model_.export_started());
}

void SegmentEditorFrame::_go_to_position() {
    const wxString prompt = tr("Go to position (HH:MM:SS.mmm):");
    wxTextEntryDialog dialog(this, prompt, tr("Go to position"), wxString());
    expose_as_dialog(&dialog);
    // wxTextEntryDialog creates its text field itself, so the field has to be looked for among the
    // dialog's children to be given a name.
    for (wxWindow* child : dialog.GetChildren())
        if (auto* field = dynamic_cast<wxTextCtrl*>(child)) set_accessible_name(field, prompt);
    if (dialog.ShowModal() != wxID_OK) return;
    _carry_out(model_.go_to_typed(dialog.GetValue().utf8_string(), _playing()));
}

void SegmentEditorFrame::_set_announce_option(const char* key, bool on) {
    // The std::string makes this compare characters; two const char pointers would compare
    // addresses. Any key other than ANNOUNCE_TRANSPORT_KEY sets the position option.
    const EditorResponse response = key == std::string(ANNOUNCE_TRANSPORT_KEY) ? model_.set_announce_transport(on)
                                                                               : model_.set_announce_position(on);
    // Without a settings store the option changes in the model alone and lasts as long as this
    // window.
    if (host_.settings) {
        host_.settings->set_option_flag(key, on);
        if (host_.save_settings) host_.save_settings();
    }
    _carry_out(response);
}

}  // namespace tovrelle::ui
