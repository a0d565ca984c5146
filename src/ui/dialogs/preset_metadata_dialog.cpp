/*
 * Edits a preset's tag template in a scrolling column of text inputs, one for each field the
 * caller passes. The constructor fills the inputs from the current template and records them in
 * inputs_ beside their keys. get_template reads that list back and hands the raw texts to
 * template_from_fields, so it must be called while the dialog and its inputs still exist.
 */
#include "ui/dialogs/preset_metadata_dialog.h"

#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/presets/presets.h"
#include "ui/models/presets_dialog_model.h"
#include "ui/dialogs/tag_input.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

constexpr int NOTE_WRAP_WIDTH = 400;

// Gives an empty text when the template is not an object, the key is absent or its value is not a
// string. For example, a number stored under a key shows as an empty field.
std::string template_value(const Json& metadata, const std::string& key) {
    if (!metadata.is_object()) return {};
    const auto found = metadata.find(key);
    return found != metadata.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

PresetMetadataDialog::PresetMetadataDialog(wxWindow* parent, const MetadataFieldList& fields, const Json& metadata)
    : wxDialog(parent, wxID_ANY, tr("Preset Metadata"), wxDefaultPosition, wxSize(440, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const wxString note_text = tr("These tags are applied to every file when the preset is used. Leave a field "
                                  "empty to leave it unchanged.");
    auto* note = new wxStaticText(this, wxID_ANY, note_text);
    note->Wrap(NOTE_WRAP_WIDTH);
    sizer->Add(note, 0, wxALL, 10);

    // Only the fields scroll: OK and Cancel stay in view below them.
    auto* area = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    // No horizontal scrolling, and vertical steps of 10 pixels. The second column grows instead,
    // so the inputs take the extra width.
    area->SetScrollRate(0, 10);
    auto* grid = new wxFlexGridSizer(2, 5, 10);
    grid->AddGrowableCol(1);
    for (const MetadataField& field : fields) {
        wxTextCtrl* input = add_tag_input(area, grid, field, tr(field.label), template_value(metadata, field.key));
        // Field order is kept here, and get_template and the first focus rely on it. The inputs
        // belong to the window, not to this list.
        inputs_.emplace_back(field.key, input);
    }
    auto* area_sizer = new wxBoxSizer(wxVERTICAL);
    area_sizer->Add(grid, 1, wxEXPAND | wxALL, 5);
    area->SetSizer(area_sizer);
    // Sets the scrollable height from the sizer's contents, so it follows SetSizer and the filling
    // of the grid.
    area->FitInside();
    sizer->Add(area, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);

    add_dialog_buttons(this, sizer, tr("OK"), tr("OK"), tr("Cancel"));
    SetSizer(sizer);

    // The note is plain text the focus never reaches: it is read with the dialog.
    expose_as_dialog(this, tr("Preset metadata dialog"), std::vector<wxWindow*>{note});
    SetSize(wxSize(440, 420));
    CentreOnParent();
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        // GTK gives the focus to a control of its choosing once the window maps.
        CallAfter([this] {
            // A tab without fields leaves inputs_ empty, and front() must not be called then.
            if (!inputs_.empty()) inputs_.front().second->SetFocus();
        });
    });
}

Json PresetMetadataDialog::get_template() const {
    std::vector<std::pair<std::string, std::string>> values;
    for (const auto& [key, input] : inputs_) values.emplace_back(key, input->GetValue().utf8_string());
    return template_from_fields(values);
}

}  // namespace tovrelle::ui
