#pragma once
// The Preferences dialog: edits the settings that belong to no one output
// format. What each stored value selects and the record returned are decided
// by ui/models/preferences_model.h; this window puts them on screen and
// names every control for the screen reader.
#include <wx/dialog.h>

#include "core/base/json.h"
#include "ui/models/preferences_model.h"
#include "ui/dialogs/settings_dialog.h"  // ChoiceRow

class wxButton;
class wxCheckBox;
class wxFlexGridSizer;
class wxRadioButton;
class wxSizer;
class wxStaticBoxSizer;
class wxTextCtrl;

namespace tovrelle::ui {

class PreferencesDialog final : public wxDialog {
public:
    // `current_settings`: the settings store, only read.
    PreferencesDialog(wxWindow* parent, const Json& current_settings);

    // The thirteen-key preferences record built from the controls; call after OK.
    Json get_settings() const;

private:
    void _build_language_group(wxSizer* dialog_sizer);
    void _build_output_group(wxSizer* dialog_sizer);
    void _build_execution_group(wxSizer* dialog_sizer);
    wxCheckBox* _add_check_box(wxStaticBoxSizer* group, const wxString& label, const wxString& name,
                               const wxString& tooltip, bool checked);
    void _name_choice(const ChoiceRow& row, const wxString& name, const wxString& tooltip);
    void _load(const PreferencesSelection& selection);
    void _update_output_controls();
    void _on_output_mode_changed();
    void _on_browse();

    const int cpu_threads_;
    ChoiceRow language_row_, policy_row_, naming_row_, concurrency_row_, threads_row_;
    wxRadioButton* source_radio_ = nullptr;
    wxRadioButton* custom_radio_ = nullptr;
    wxRadioButton* ask_radio_ = nullptr;
    wxTextCtrl* custom_path_ = nullptr;
    wxButton* browse_button_ = nullptr;
    wxCheckBox* open_folder_ = nullptr;
    wxCheckBox* preserve_metadata_ = nullptr;
    wxCheckBox* preserve_structure_ = nullptr;
    wxCheckBox* continue_on_error_ = nullptr;
    wxCheckBox* check_updates_ = nullptr;
    wxCheckBox* prereleases_ = nullptr;
};

}  // namespace tovrelle::ui
