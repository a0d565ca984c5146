/*
 * Builds the settings window of one format and turns its controls back into a settings object. The
 * layout chosen in the constructor decides which sections are built, and get_settings has to
 * follow the same layout, since it may only read controls that exist. ChoiceRow pairs a drop-down
 * with its list of values, so the rest of the dialog can work with stored values instead of
 * positions.
 */
#include "ui/dialogs/settings_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/widgets/accessibility.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

ChoiceRow ChoiceRow::add_to(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label_text) {
    ChoiceRow row;
    row.label = new wxStaticText(parent, wxID_ANY, label_text);
    row.control = new wxChoice(parent, wxID_ANY);
    grid->Add(row.label, 0, wxALIGN_CENTRE_VERTICAL);
    grid->Add(row.control, 1, wxEXPAND);
    return row;
}

// Entry i of the drop-down belongs to choices[i], so both are set together. With the values "a",
// "b" and "c", selecting "b" sets position 1, and selected_value then returns "b". A value that is
// not among the entries leaves nothing selected. `choices` is replaced even when the texts are
// equal, because the values behind them may differ.
void ChoiceRow::fill(DialogChoices entries, const std::string& selected) {
    choices = std::move(entries);
    wxArrayString texts;
    for (const auto& choice : choices) texts.Add(wxString::FromUTF8(choice.text));
    // Refilling a drop-down takes the focus from it on GTK: the entries are
    // only replaced when they differ.
    if (control->GetStrings() != texts) control->Set(texts);
    const auto index = find_choice(choices, selected);
    control->SetSelection(index ? static_cast<int>(*index) : wxNOT_FOUND);
}

// Gives an empty string when the row has no control yet, when nothing is selected or when the
// position lies outside `choices`.
std::string ChoiceRow::selected_value() const {
    const int selection = control ? control->GetSelection() : wxNOT_FOUND;
    if (selection == wxNOT_FOUND || static_cast<size_t>(selection) >= choices.size()) return {};
    return choices[static_cast<size_t>(selection)].value;
}

// Needs a row made by add_to, as label and control are not checked for null. The layout is not
// redone here, so the caller has to do that for the space to close up.
void ChoiceRow::show(bool shown) {
    label->Show(shown);
    control->Show(shown);
}

void ChoiceRow::enable(bool enabled) {
    label->Enable(enabled);
    control->Enable(enabled);
}

SettingsDialog::SettingsDialog(wxWindow* parent, const wxString& title_label, bool has_video, const Json& settings,
                               const std::string& format_key)
    : wxDialog(parent, wxID_ANY, tr("Configure settings for: ") + title_label),
      format_key_(format_key),
      settings_(settings.is_object() ? settings : Json::object()),
      layout_(settings_layout(format_key, has_video)) {
    auto* dialog_sizer = new wxBoxSizer(wxVERTICAL);
    if (layout_ == SettingsLayout::image) {
        _build_image_section(dialog_sizer);
    } else {
        _build_audio_section(dialog_sizer);
        if (layout_ == SettingsLayout::audio_and_video) _build_video_section(dialog_sizer);
    }
    _build_buttons(dialog_sizer);
    SetSizer(dialog_sizer);
    // Announced by its title, which says which format is being set.
    expose_as_dialog(this, layout_ == SettingsLayout::image ? tr("Image format settings dialog")
                                                            : tr("Format settings dialog"));

    if (layout_ == SettingsLayout::image) {
        SetSize(wxSize(480, 400));
    } else {
        _name_audio_video_controls();
        _load_audio_video();
        SetSize(wxSize(560, 760));
    }
    CentreOnParent();
}

void SettingsDialog::_build_buttons(wxSizer* dialog_sizer) {
    dialog_sizer->AddStretchSpacer();
    add_dialog_buttons(this, dialog_sizer, tr("OK"), tr("OK"), tr("Cancel"));
}

// A null window is skipped, so a control that the layout did not build can be passed in. The list
// keeps plain pointers, which must stay valid for as long as _rename_choices may run.
void SettingsDialog::_name(wxWindow* window, const wxString& name, const wxString& tooltip) {
    if (!window) return;
    set_accessible(window, name, tooltip);
    const bool renamed = dynamic_cast<wxChoice*>(window) || dynamic_cast<wxCheckBox*>(window);
    named_controls_.push_back({window, name, renamed});
}

void SettingsDialog::_rename_choices() {
    // GTK may replace a drop-down's name by its selected entry after a
    // refill, and the screen reader then loses which setting it is on.
    for (const auto& control : named_controls_) {
        if (control.renamed_after_changes) set_accessible_name(control.window, control.name);
    }
}

// The stored settings are passed along with the choices made in the window. For a format without
// video, `video` stays empty and the video controls are not read.
Json SettingsDialog::get_settings() const {
    if (layout_ == SettingsLayout::image) return build_image_settings_result(format_key_, settings_, _image_choices());
    std::optional<VideoChoices> video;
    if (layout_ == SettingsLayout::audio_and_video) video = _video_choices();
    return build_settings_result(format_key_, settings_, _audio_choices(), video);
}

}  // namespace tovrelle::ui
