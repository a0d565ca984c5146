/*
 * Appends a label and an input, in that order, to the caller's grid and returns the input, from
 * which the edited text can be read; nothing is written back to the field here.
 */
#include "ui/dialogs/tag_input.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/base/text_utils.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

constexpr int MULTILINE_HEIGHT = 70;

}  // namespace

wxTextCtrl* add_tag_input(wxWindow* parent, wxFlexGridSizer* grid, const MetadataField& field,
                          const wxString& shown_label, const std::string& value) {
    const bool multiline = contains(MULTILINE_TAG_KEYS, field.key);
    auto* text = new wxStaticText(parent, wxID_ANY, shown_label);
    auto* input = new wxTextCtrl(parent, wxID_ANY, wxString::FromUTF8(value), wxDefaultPosition,
                                 multiline ? wxSize(-1, MULTILINE_HEIGHT) : wxDefaultSize,
                                 multiline ? wxTE_MULTILINE : 0);
    // Centred, the label would sit halfway down a 70-pixel input, so it is aligned with the top
    // instead.
    grid->Add(text, 0, multiline ? wxALIGN_TOP : wxALIGN_CENTRE_VERTICAL);
    grid->Add(input, 1, wxEXPAND);
    set_accessible_name(input, tr(field.label));
    return input;
}

}  // namespace tovrelle::ui
