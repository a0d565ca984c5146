/*
 * Builds the closing button row of a dialog, adds it to the caller's sizer and returns both
 * buttons.
 */
#include "ui/widgets/dialog_buttons.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

#include "ui/widgets/accessibility.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

DialogButtons add_dialog_buttons(wxDialog* dialog, wxSizer* dialog_sizer, const wxString& ok_label,
                                 const wxString& ok_name, const wxString& cancel_name) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    DialogButtons buttons{new wxButton(dialog, wxID_OK, ok_label), new wxButton(dialog, wxID_CANCEL, tr("Cancel"))};
    row->Add(buttons.ok, 0, wxRIGHT, 5);
    row->Add(buttons.cancel);
    dialog_sizer->Add(row, 0, wxALIGN_RIGHT | wxALL, 10);
    set_accessible_name(buttons.ok, ok_name);
    set_accessible_name(buttons.cancel, cancel_name);
    buttons.ok->SetDefault();
    // Both ids must match those given to the buttons above, since wxDialog finds the button to act
    // for by its id.
    dialog->SetAffirmativeId(wxID_OK);
    dialog->SetEscapeId(wxID_CANCEL);
    return buttons;
}

}  // namespace tovrelle::ui
