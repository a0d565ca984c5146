/*
 * Shows the preferences as controls filled from one Json record and turns them back into a record
 * on request. The constructor builds the three groups first and then runs _load(), which writes to
 * controls that must already exist. No copy of the edited values is kept: the controls are the
 * state, and get_settings() reads them into a PreferencesSelection. The output radio buttons drive
 * _update_output_controls(), which ties the folder path and the Browse button to the
 * specific-folder choice.
 */
#include "ui/dialogs/preferences_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "core/formats/formatting.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

// A titled group whose frame is not a Tab stop, named by its own title so
// ATK does not take a neighbour's text as its label.
wxStaticBoxSizer* add_group(wxWindow* parent, wxSizer* dialog_sizer, const wxString& title) {
    auto* box = new wxStaticBox(parent, wxID_ANY, title);
    box->DisableFocusFromKeyboard();
    set_accessible_name(box, title);
    auto* group = new wxStaticBoxSizer(box, wxVERTICAL);
    dialog_sizer->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
    return group;
}

// Two columns with the second one growable, so labels keep their width and the choices take the
// rest. Gaps are 5 pixels between rows and 8 between columns.
wxFlexGridSizer* add_grid(wxStaticBoxSizer* group) {
    auto* grid = new wxFlexGridSizer(2, 5, 8);
    grid->AddGrowableCol(1, 1);
    group->Add(grid, 0, wxEXPAND | wxALL, 5);
    return grid;
}

}  // namespace

PreferencesDialog::PreferencesDialog(wxWindow* parent, const Json& current_settings)
    : wxDialog(parent, wxID_ANY, tr("Preferences"), wxDefaultPosition, wxSize(560, 580),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      cpu_threads_(get_detected_cpu_threads()) {
    auto* dialog_sizer = new wxBoxSizer(wxVERTICAL);
    _build_language_group(dialog_sizer);
    _build_output_group(dialog_sizer);
    _build_execution_group(dialog_sizer);
    dialog_sizer->AddStretchSpacer();
    // This class attaches no handler to the buttons, so it checks and stores nothing on OK; the
    // values stay in the controls for get_settings().
    add_dialog_buttons(this, dialog_sizer, tr("OK"), tr("Save preferences"), tr("Cancel preferences"));
    SetSizer(dialog_sizer);

    // The same cpu_threads_ goes into reading the record and into the list of thread choices in
    // _load(), so both work from one detected number.
    _load(load_preferences_selection(current_settings, cpu_threads_));

    expose_as_dialog(this, tr("Preferences dialog"));
    // GTK's controls are taller than the size was planned for: the dialog
    // grows to show every control and the buttons rather than clip them.
    SetSize(wxSize(std::max(560, GetBestSize().x), std::max(580, GetBestSize().y)));
    // Comes after the final SetSize(), as centring uses the current size. A best size of 600 by
    // 540, for example, gives a window of 600 by 580.
    CentreOnParent();
}

// Names the control for the screen reader and keeps that name after a selection. The handler holds
// copies of the control pointer and the name, because row and name are references that may be gone
// when it runs; the control itself outlives its own handler.
void PreferencesDialog::_name_choice(const ChoiceRow& row, const wxString& name, const wxString& tooltip) {
    set_accessible(row.control, name, tooltip);
    // GTK may read the selected entry in place of the name after a change.
    row.control->Bind(wxEVT_CHOICE, [control = row.control, name](wxCommandEvent& event) {
        event.Skip();
        set_accessible_name(control, name);
    });
}

// The label is what is drawn and the name what the screen reader is given, and the two may differ:
// the metadata box is drawn with "(tags, chapters, cover art)" but named without it. The checked
// argument is a starting value that _load() replaces.
wxCheckBox* PreferencesDialog::_add_check_box(wxStaticBoxSizer* group, const wxString& label, const wxString& name,
                                              const wxString& tooltip, bool checked) {
    auto* box = new wxCheckBox(this, wxID_ANY, label);
    box->SetValue(checked);
    set_accessible(box, name, tooltip);
    box->Bind(wxEVT_CHECKBOX, [box, name](wxCommandEvent& event) {
        event.Skip();
        set_accessible_name(box, name);
    });
    group->Add(box, 0, wxALL, 5);
    return box;
}

void PreferencesDialog::_build_language_group(wxSizer* dialog_sizer) {
    wxStaticBoxSizer* group = add_group(this, dialog_sizer, tr("Language"));
    language_row_ = ChoiceRow::add_to(this, add_grid(group), tr("Application language"));
    _name_choice(language_row_, tr("Application language"),
                 tr("Choose the language used by the application interface."));
}

void PreferencesDialog::_build_output_group(wxSizer* dialog_sizer) {
    wxStaticBoxSizer* group = add_group(this, dialog_sizer, tr("Output"));

    // Creation order is Tab order: the path and the Browse button come between their own radio
    // button and the last one. wxRB_GROUP on the first button opens a group that the other two
    // join.
    source_radio_ = new wxRadioButton(this, wxID_ANY, tr("Same as source file"), wxDefaultPosition, wxDefaultSize,
                                      wxRB_GROUP);
    custom_radio_ = new wxRadioButton(this, wxID_ANY, tr("Specific folder:"));
    custom_path_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    browse_button_ = new wxButton(this, wxID_ANY, tr("Browse..."));
    ask_radio_ = new wxRadioButton(this, wxID_ANY, tr("Ask every time (Batch)"));
    set_accessible_name(source_radio_, tr("Output in source folder"));
    set_accessible_name(custom_radio_, tr("Output in specific folder"));
    set_accessible(custom_path_, tr("Custom output folder path"), tr("Selected destination folder path."));
    set_accessible_name(browse_button_, tr("Browse output folder"));
    set_accessible_name(ask_radio_, tr("Ask output folder each time"));

    group->Add(source_radio_, 0, wxALL, 5);
    group->Add(custom_radio_, 0, wxLEFT | wxRIGHT | wxTOP, 5);
    auto* path_row = new wxBoxSizer(wxHORIZONTAL);
    path_row->Add(custom_path_, 1, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 5);
    path_row->Add(browse_button_, 0, wxALIGN_CENTRE_VERTICAL);
    group->Add(path_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    group->Add(ask_radio_, 0, wxALL, 5);
    for (wxRadioButton* radio : {source_radio_, custom_radio_, ask_radio_})
        radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { _on_output_mode_changed(); });
    browse_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { _on_browse(); });

    // This row and the chapter naming below sit in grids of their own because check boxes come
    // between them, so their columns are sized separately.
    wxFlexGridSizer* policy_grid = add_grid(group);
    policy_row_ = ChoiceRow::add_to(this, policy_grid, tr("Existing file policy"));
    _name_choice(policy_row_, tr("Existing file policy"), tr("Choose what to do if an output file already exists."));

    open_folder_ = _add_check_box(group, tr("Open output folder when done"), tr("Open output folder when done"), {},
                                  false);
    preserve_metadata_ = _add_check_box(
        group, tr("Preserve original metadata (tags, chapters, cover art)"), tr("Preserve original metadata"),
        tr("Keep tags, chapters and embedded cover art from the source file when possible."), false);
    preserve_structure_ = _add_check_box(
        group, tr("Preserve original subfolder structure"), tr("Preserve original subfolder structure"),
        tr("When converting to a specific folder, recreate the subfolders of the added folders under the "
           "destination instead of placing all files together."),
        false);

    naming_row_ = ChoiceRow::add_to(this, add_grid(group), tr("M4B chapter naming"));
    _name_choice(naming_row_, tr("M4B chapter naming"),
                 tr("How chapters are named when merging files into an M4B audiobook."));
}

void PreferencesDialog::_build_execution_group(wxSizer* dialog_sizer) {
    wxStaticBoxSizer* group = add_group(this, dialog_sizer, tr("Execution"));
    wxFlexGridSizer* grid = add_grid(group);
    concurrency_row_ = ChoiceRow::add_to(this, grid, tr("Max concurrent conversions"));
    _name_choice(concurrency_row_, tr("Max concurrent conversions"),
                 tr("Set how many conversions can run at the same time."));
    threads_row_ = ChoiceRow::add_to(this, grid, tr("FFmpeg threads per conversion"));
    _name_choice(threads_row_, tr("FFmpeg threads per conversion"),
                 tr("Set how many FFmpeg threads each conversion can use."));

    continue_on_error_ = _add_check_box(group, tr("Continue batch after an error"),
                                        tr("Continue batch after an error"), {}, true);
    check_updates_ = _add_check_box(group, tr("Check for updates automatically at startup"),
                                    tr("Check for updates automatically at startup"),
                                    tr("Check GitHub for a new version when the application starts."), true);
    // Not tied to check_updates_: this box can be ticked, and its value is returned, even when the
    // startup check is off.
    prereleases_ = _add_check_box(
        group, tr("Also offer pre-release versions (beta/release candidates)"),
        tr("Also offer pre-release versions (beta/release candidates)"),
        tr("Receive early test versions in addition to stable releases. When a stable version is later "
           "published, it is offered as an update too."),
        false);
}

// Fills the lists and sets the controls from the selection. get_settings() is the reverse, so a
// setting added to one has to be added to the other, or the user's choice is lost on the way.
void PreferencesDialog::_load(const PreferencesSelection& selection) {
    language_row_.fill(language_choices(), selection.ui_language);
    policy_row_.fill(existing_output_policy_choices(), selection.existing_output_policy);
    naming_row_.fill(m4b_chapter_naming_choices(), selection.m4b_chapter_naming);
    concurrency_row_.fill(concurrency_choices(), selection.max_concurrent_jobs);
    threads_row_.fill(ffmpeg_thread_choices(cpu_threads_), selection.ffmpeg_threads);

    // A mode other than "custom" or "ask", an empty or unknown one included, falls back to the
    // source folder; get_settings() would then give back "source".
    wxRadioButton* mode = selection.output_mode == "custom" ? custom_radio_
                          : selection.output_mode == "ask"  ? ask_radio_
                                                            : source_radio_;
    // Turning one button on turns the others of the group off. No event is raised, which is why
    // _update_output_controls() is called directly at the end.
    mode->SetValue(true);
    custom_path_->ChangeValue(wxString::FromUTF8(selection.custom_output_path));
    open_folder_->SetValue(selection.open_output_folder_after_batch);
    preserve_metadata_->SetValue(selection.preserve_metadata);
    preserve_structure_->SetValue(selection.preserve_folder_structure);
    continue_on_error_->SetValue(selection.continue_on_error);
    check_updates_->SetValue(selection.check_updates_on_startup);
    prereleases_->SetValue(selection.include_prereleases);
    _update_output_controls();
}

// Disabling does not clear the path, so it is still there when the user returns to the specific
// folder.
void PreferencesDialog::_update_output_controls() {
    const bool custom = custom_radio_->GetValue();
    custom_path_->Enable(custom);
    browse_button_->Enable(custom);
}

void PreferencesDialog::_on_output_mode_changed() {
    _update_output_controls();
    if (!custom_radio_->GetValue()) return;
    // Once now and once after GTK has finished with the radio button's own
    // focus handling, so the screen reader lands on Browse.
    browse_button_->SetFocus();
    // Tests the radio button again, since the user may have picked another mode before this runs
    // and Browse would then be disabled.
    CallAfter([this] {
        if (custom_radio_->GetValue()) browse_button_->SetFocus();
    });
}

// The chooser opens at the path shown. Cancelling leaves that path as it was, and ChangeValue()
// sets the new one without a text event.
void PreferencesDialog::_on_browse() {
    wxDirDialog chooser(this, tr("Select Output Folder"), custom_path_->GetValue(),
                        wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK) return;
    custom_path_->ChangeValue(chooser.GetPath());
}

// Reads the controls as they stand and changes nothing, so it can be called more than once. It
// must be called before the dialog is destroyed, as the values live in its controls.
Json PreferencesDialog::get_settings() const {
    PreferencesSelection selection;
    selection.ui_language = language_row_.selected_value();
    selection.output_mode = custom_radio_->GetValue() ? "custom" : ask_radio_->GetValue() ? "ask" : "source";
    // Filled in whatever the mode, so a folder chosen earlier stays in the selection when the user
    // switches to "ask".
    selection.custom_output_path = custom_path_->GetValue().utf8_string();
    selection.existing_output_policy = policy_row_.selected_value();
    selection.open_output_folder_after_batch = open_folder_->GetValue();
    selection.max_concurrent_jobs = concurrency_row_.selected_value();
    selection.ffmpeg_threads = threads_row_.selected_value();
    selection.continue_on_error = continue_on_error_->GetValue();
    selection.check_updates_on_startup = check_updates_->GetValue();
    selection.include_prereleases = prereleases_->GetValue();
    selection.preserve_metadata = preserve_metadata_->GetValue();
    selection.preserve_folder_structure = preserve_structure_->GetValue();
    selection.m4b_chapter_naming = naming_row_.selected_value();
    return build_preferences_record(selection);
}

}  // namespace tovrelle::ui
