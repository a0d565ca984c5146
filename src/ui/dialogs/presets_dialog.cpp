/*
 * Runs the preset manager of one tab: a list on the left, the commands on the right. presets_
 * holds the presets of all tabs, while rows_ maps the visible rows to positions in it, and
 * commands on a preset go through _selected_index to cross from one to the other. Commands that
 * change presets prepare a new list and pass it to _persist, which saves it before it replaces
 * presets_ and rebuilds the rows. Apply stores its choice in result_preset_ and ends the dialog;
 * Export writes a separate file and leaves the list alone.
 */
#include "ui/dialogs/presets_dialog.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "core/app/speech.h"
#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "ui/dialogs/preset_export_options_dialog.h"
#include "ui/dialogs/preset_metadata_dialog.h"
#include "ui/models/preset_flow.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

constexpr int LIST_COLUMN_WIDTH = 340;

// The text before the bar is what the user sees and the text after it is the pattern, so a
// translation has to keep the bar and the pattern.
wxString preset_file_filter() { return tr("Preset files (*.json)|*.json"); }

// The trimmed answer of a one-line question; none on Cancel or when empty.
std::optional<std::string> ask_text(wxWindow* parent, const wxString& prompt, const wxString& title,
                                    const std::string& value = {}) {
    wxTextEntryDialog dialog(parent, prompt, title, wxString::FromUTF8(value));
    expose_as_dialog(&dialog);
    // The stock dialog's field has no name of its own: it takes the question's.
    for (wxWindow* child : dialog.GetChildren())
        if (auto* field = dynamic_cast<wxTextCtrl*>(child)) set_accessible_name(field, prompt);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    // Trimming comes before the empty test, so an answer of blanks alone counts as no answer, just
    // like Cancel.
    std::string answer = trim_blanks(dialog.GetValue().utf8_string());
    if (answer.empty()) return std::nullopt;
    return answer;
}

// Questions about changes that cannot be undone default to No.
bool ask_yes_no(wxWindow* parent, const wxString& question, const wxString& title, long icon = wxICON_QUESTION) {
    // Closing the box in another way than with Yes counts as No.
    return wxMessageBox(question, title, wxYES_NO | wxNO_DEFAULT | icon, parent) == wxYES;
}

}  // namespace

// The list and the buttons are both built before _refresh_list, which fills the one and enables or
// greys the other. The presets are read once here; afterwards presets_ changes only through
// _persist.
PresetsDialog::PresetsDialog(wxWindow* parent, CurrentPresetState state)
    : wxDialog(parent, wxID_ANY, tr("Manage Presets"), wxDefaultPosition, wxSize(560, 440),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      state_(std::move(state)),
      presets_(load_presets()) {
    auto* dialog_sizer = new wxBoxSizer(wxVERTICAL);
    auto* area = new wxBoxSizer(wxHORIZONTAL);
    _build_list(area);
    _build_buttons(area, dialog_sizer);
    SetSizer(dialog_sizer);

    expose_as_dialog(this, tr("Presets dialog"), {tr("Save, apply, import or export encoding presets.")});
    _refresh_list({});
    SetSize(wxSize(560, 440));
    CentreOnParent();
    list_->focus_from_keyboard();
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        // GTK gives the focus to the first control once the window maps; the
        // list must have it, after that.
        CallAfter([this] { list_->focus_from_keyboard(); });
    });
}

// Builds the labelled list and ties it to the commands: a change of selection updates the buttons,
// and activating a row takes the same path as the Apply button.
void PresetsDialog::_build_list(wxSizer* area) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* label = new wxStaticText(this, wxID_ANY, tr("Presets"));
    list_ = new MediaListView(this, {{tr("Presets"), LIST_COLUMN_WIDTH}}, true);
    set_accessible(list_, tr("Presets list"), tr("The presets of this tab. Enter applies the selected preset."));
    drop_guessed_labels(list_);
    column->Add(label, 0, wxBOTTOM, 5);
    column->Add(list_, 1, wxEXPAND);
    area->Add(column, 1, wxEXPAND | wxALL, 10);

    list_->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { _update_buttons(); });
    // Enter on a row (a double click) applies it.
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) { _on_apply(); });
}

void PresetsDialog::_build_buttons(wxSizer* area, wxSizer* dialog_sizer) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Creates a button, names it for the screen reader and ties it to a member function. The click
    // handler copies `action`, since it runs long after this helper has returned. Tab follows the
    // order of creation, so the order of the calls below is also the keyboard order.
    auto add = [&](const wxString& label, const wxString& description, void (PresetsDialog::*action)()) {
        auto* button = new wxButton(this, wxID_ANY, label);
        set_accessible(button, label, description);
        button->Bind(wxEVT_BUTTON, [this, action](wxCommandEvent&) { (this->*action)(); });
        column->Add(button, 0, wxEXPAND | wxBOTTOM, 5);
        return button;
    };
    save_ = add(tr("Save current settings as preset..."),
                tr("Saves the tab's current format, its settings and the output destination under a name."),
                &PresetsDialog::_on_save);
    apply_ = add(tr("Apply"), tr("Applies the selected preset and closes this window."), &PresetsDialog::_on_apply);
    replace_ = add(tr("Replace with current settings"),
                   tr("Replaces the selected preset's format and settings with the tab's current ones."),
                   &PresetsDialog::_on_replace);
    // Without template fields the button is not created and edit_metadata_ stays null, which is
    // why _update_buttons tests each pointer.
    if (preset_template_fields(state_.category))
        edit_metadata_ = add(tr("Edit metadata..."), tr("Edits the tags the selected preset writes on every file."),
                             &PresetsDialog::_on_edit_metadata);
    rename_ = add(tr("Rename..."), {}, &PresetsDialog::_on_rename);
    delete_ = add(tr("Delete"), {}, &PresetsDialog::_on_delete);
    import_ = add(tr("Import..."), tr("Adds the presets of a presets file."), &PresetsDialog::_on_import);
    export_ = add(tr("Export..."), tr("Writes the selected preset to a file for another computer."),
                  &PresetsDialog::_on_export);
    area->Add(column, 0, wxTOP | wxRIGHT | wxBOTTOM, 10);
    dialog_sizer->Add(area, 1, wxEXPAND);

    close_ = new wxButton(this, wxID_CANCEL, tr("Close"));
    set_accessible_name(close_, close_->GetLabel());
    dialog_sizer->Add(close_, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    // Only Apply ends the dialog with a result; Close and Escape end it without.
    SetEscapeId(wxID_CANCEL);
}

void PresetsDialog::_refresh_list(const std::string& wanted_name) {
    // If the presets of this tab stand at positions 1, 3 and 4 of presets_, rows_ becomes {1, 3,
    // 4} and row 2 of the list means presets_[4]. The map has to be rebuilt whenever presets_
    // changes, or a command would reach the wrong preset.
    rows_ = presets_of_category(presets_, state_.category);
    std::vector<std::vector<wxString>> rows;
    std::optional<int> wanted_row;
    for (size_t row = 0; row < rows_.size(); ++row) {
        const Preset& preset = presets_[rows_[row]];
        rows.push_back({wxString::FromUTF8(preset_row_text(preset))});
        // The first match wins, and an empty name is never looked up, so it leads to the first
        // row.
        if (!wanted_row && !wanted_name.empty() && same_preset_name(preset.name, wanted_name))
            wanted_row = static_cast<int>(row);
    }
    // rows_ is already the new map here, so a selection event raised by the list is looked up in
    // the right one.
    list_->set_rows(rows);
    if (!rows_.empty()) list_->select_only(wanted_row.value_or(0));
    // Called directly because an empty list gets no select_only, yet the commands that need a
    // preset must still turn grey.
    _update_buttons();
}

// Greys the commands that act on a preset while none is selected. Save, Import and Close need no
// selection and stay enabled.
void PresetsDialog::_update_buttons() {
    const bool selected = _selected_index().has_value();
    for (wxButton* button : {apply_, replace_, edit_metadata_, rename_, delete_, export_})
        if (button) button->Enable(selected);
}

void PresetsDialog::_focus_the_list() {
    // The list with the changed preset selected reads the result; an empty
    // list leaves Save as the one thing to do (and Delete on the last preset
    // would otherwise leave the focus on a grey button, which GTK drops).
    if (rows_.empty()) save_->SetFocus();
    else list_->focus_from_keyboard();
}

// Turns the first selected row into a position in presets_. The result holds only until presets_
// is replaced, so commands use it before they call _persist and look it up anew on the next run.
std::optional<size_t> PresetsDialog::_selected_index() const {
    const std::vector<int> selected = list_->selected_rows();
    // The range test also covers a row the list still reports after rows_ has become shorter.
    if (selected.empty() || static_cast<size_t>(selected.front()) >= rows_.size()) return std::nullopt;
    return rows_[static_cast<size_t>(selected.front())];
}

// Saves first and replaces presets_ only after that, so a failed write leaves both the memory and
// the screen as they were. `select_name` is a reference that is read after presets_ has been
// replaced: callers must pass a string of their own, not one inside presets_.
bool PresetsDialog::_persist(std::vector<Preset> presets, const std::string& select_name,
                             const wxString& confirmation) {
    try {
        save_presets(presets);
    } catch (const std::exception& failure) {
        LOG_ERROR("Impossible d'enregistrer les préréglages dans {} : {}", path_to_utf8(get_presets_path()),
                  failure.what());
        wxMessageBox(tr("Could not save the presets.") + "\n" + wxString::FromUTF8(failure.what()),
                     tr("Manage Presets"), wxOK | wxICON_ERROR, this);
        return false;
    }
    presets_ = std::move(presets);
    _refresh_list(select_name);
    // A question box may just have closed: GTK gives the focus back once
    // the dialog is active again, so it is placed now and after that.
    _focus_the_list();
    CallAfter([this] { _focus_the_list(); });
    // Spoken after the focus has first been moved to the list or to Save.
    speak(confirmation.utf8_string());
    return true;
}

// Saves the tab's current state under a name the user types. A name already in use needs a Yes
// first, and the preset is then replaced.
void PresetsDialog::_on_save() {
    const auto name = ask_text(this, tr("Preset name:"), tr("Save Preset"));
    if (!name) return;
    // Points into presets_, or is null for a new name. It stays valid through the question because
    // presets_ is not replaced before _persist.
    const Preset* existing = find_preset(presets_, *name);
    if (existing && !ask_yes_no(this, trf("A preset named \"{name}\" already exists. Replace it?", {{"name", *name}}),
                                tr("Replace Preset")))
        return;
    // A replaced preset keeps its template, even one saved on another tab.
    const Json metadata = existing ? existing->metadata : Json::object();
    // The state may yield no preset; the command then ends without writing anything.
    const std::optional<Preset> preset = preset_from_current_state(*name, state_, metadata);
    if (!preset) return;
    _persist(upsert_preset(presets_, *preset), preset->name,
             trf("Preset \"{name}\" saved.", {{"name", preset->name}}));
}

// Reached from the button and from the activation of a row. Without a selection it does nothing
// and the dialog stays open.
void PresetsDialog::_on_apply() {
    const auto index = _selected_index();
    if (!index) return;
    // Stored as a copy before the dialog ends, because the caller reads it through result_preset()
    // afterwards. Other ways out leave it empty.
    result_preset_ = presets_[*index];
    // The main window says it once it has applied the preset, with the
    // format it set.
    EndModal(wxID_OK);
}

// Keeps the name and the tag template of the selected preset and takes the rest from state_. The
// template has to be passed on explicitly, since the preset is built anew from the tab's state.
void PresetsDialog::_on_replace() {
    const auto index = _selected_index();
    if (!index) return;
    // A copy, so the name and the template do not depend on presets_ while the question is open
    // and the new list is made.
    const Preset current = presets_[*index];
    if (!ask_yes_no(this, trf("Replace the settings of \"{name}\" with the current ones?", {{"name", current.name}}),
                    tr("Replace Preset")))
        return;
    const std::optional<Preset> preset = preset_from_current_state(current.name, state_, current.metadata);
    if (!preset) return;
    _persist(upsert_preset(presets_, *preset), preset->name,
             trf("Preset \"{name}\" updated.", {{"name", preset->name}}));
}

// Opens the template editor on the selected preset and stores what it returns. Both the selection
// and the field list are needed, so either one missing ends the command.
void PresetsDialog::_on_edit_metadata() {
    const auto index = _selected_index();
    const MetadataFieldList* fields = preset_template_fields(state_.category);
    if (!index || !fields) return;
    PresetMetadataDialog dialog(this, *fields, presets_[*index].metadata);
    if (dialog.ShowModal() != wxID_OK) return;
    // The edit goes into a copy of the whole list, where the same index applies, so a failed save
    // leaves presets_ with the old template.
    std::vector<Preset> presets = presets_;
    presets[*index].metadata = dialog.get_template();
    const std::string name = presets[*index].name;
    _persist(std::move(presets), name, tr("Metadata updated."));
}

// Asks for a new name with the present one filled in, then lets check_preset_rename decide. An
// unchanged name ends quietly without a write, a taken one is reported, and an allowed one is
// saved.
void PresetsDialog::_on_rename() {
    const auto index = _selected_index();
    if (!index) return;
    const std::string current = presets_[*index].name;
    const auto name = ask_text(this, tr("New name:"), tr("Rename Preset"), current);
    if (!name) return;
    switch (check_preset_rename(presets_, current, *name)) {
        case RenameCheck::unchanged: return;
        case RenameCheck::taken:
            wxMessageBox(trf("A preset named \"{name}\" already exists.", {{"name", *name}}), tr("Rename Preset"),
                         wxOK | wxICON_WARNING, this);
            return;
        case RenameCheck::allowed: break;
    }
    std::vector<Preset> presets = presets_;
    // The name is changed in place, so the preset keeps its position in the file and its other
    // contents.
    presets[*index].name = *name;
    _persist(std::move(presets), *name, tr("Preset renamed."));
}

// Deletes by name after a Yes. The empty name given to _persist selects the first remaining row,
// or sends the focus to Save when this tab has no preset left.
void PresetsDialog::_on_delete() {
    const auto index = _selected_index();
    if (!index) return;
    // Copied because the deletion works on the list that holds the original.
    const std::string name = presets_[*index].name;
    if (!ask_yes_no(this, trf("Delete the preset \"{name}\"?", {{"name", name}}), tr("Delete Preset"),
                    wxICON_WARNING))
        return;
    _persist(delete_preset(presets_, name), {}, tr("Preset deleted."));
}

// Reads a presets file, merges it into the present list and saves the result. A file that cannot
// be read and a file without a valid preset get different messages, and both leave the list as it
// was.
void PresetsDialog::_on_import() {
    const wxString title = tr("Import Presets");
    wxFileDialog chooser(this, title, wxEmptyString, wxEmptyString, preset_file_filter(),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK) return;
    const std::filesystem::path source = utf8_to_path(chooser.GetPath().utf8_string());
    std::vector<Preset> imported;
    try {
        imported = import_presets(source);
    } catch (const std::exception& failure) {
        LOG_ERROR("Fichier de préréglages refusé ({}) : {}", path_to_utf8(source), failure.what());
        wxMessageBox(tr("This file is not a valid presets file."), title, wxOK | wxICON_ERROR, this);
        return;
    }
    if (imported.empty()) {
        wxMessageBox(tr("No valid preset found in this file."), title, wxOK | wxICON_INFORMATION, this);
        return;
    }
    // The merge calls back with the name of a clashing preset. Yes returns true and means
    // overwrite; No, the default answer, returns false and means keep both.
    const ImportMerge merge = merge_imported_presets(presets_, imported, [this, &title](const std::string& clash) {
        return ask_yes_no(this,
                          trf("Some presets already exist (e.g. \"{name}\"). Overwrite existing presets? Choose No "
                              "to keep both (imported ones are renamed).",
                              {{"name", clash}}),
                          title);
    });
    // The index still belongs to the list before the merge, so it is turned into a name now. The
    // merged list may place that preset elsewhere, and _persist finds it again by name. Without a
    // selection the name is empty and the first row is chosen.
    const auto index = _selected_index();
    const std::string keep_selected = index ? presets_[*index].name : std::string();
    _persist(merge.presets, keep_selected,
             trf("{count} preset(s) imported.", {{"count", std::to_string(merge.merged)}}));
}

// Asks for the contents first and the target file second; Cancel in either step ends the command
// before anything is written. The presets file, the rows and the selection are not touched.
void PresetsDialog::_on_export() {
    const auto index = _selected_index();
    if (!index) return;
    const Preset preset = presets_[*index];
    // The same test that decides whether the metadata button exists decides whether the metadata
    // choice is offered.
    PresetExportOptionsDialog options(this, preset_template_fields(state_.category) != nullptr);
    if (options.ShowModal() != wxID_OK) return;
    // Works on a list made of a copy of the preset, so the parts left out of the export remain in
    // presets_.
    const std::vector<Preset> exported =
        strip_export_fields({preset}, options.include_output(), options.include_metadata());

    const wxString title = tr("Export Presets");
    wxFileDialog chooser(this, title, wxEmptyString, wxString::FromUTF8(proposed_export_file_name(preset.name)),
                         preset_file_filter(), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (chooser.ShowModal() != wxID_OK) return;
    const std::filesystem::path target = utf8_to_path(chooser.GetPath().utf8_string());
    try {
        export_presets(target, exported);
    } catch (const std::exception& failure) {
        LOG_ERROR("Impossible d'écrire l'export des préréglages {} : {}", path_to_utf8(target), failure.what());
        wxMessageBox(tr("Could not write the export file."), title, wxOK | wxICON_ERROR, this);
        // Leaves before the spoken confirmation, so success is announced only after export_presets
        // has returned normally.
        return;
    }
    speak(_translatef("{count} preset(s) exported.", {{"count", std::to_string(exported.size())}}));
}

}  // namespace tovrelle::ui
