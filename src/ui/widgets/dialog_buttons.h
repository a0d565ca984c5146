#pragma once
// The foot of a dialog: its affirmative button and Cancel, right-aligned,
// named for the screen reader. Enter presses the first, Escape the second.
#include <wx/string.h>

class wxButton;
class wxDialog;
class wxSizer;

namespace tovrelle::ui {

struct DialogButtons {
    wxButton* ok = nullptr;
    wxButton* cancel = nullptr;
};

DialogButtons add_dialog_buttons(wxDialog* dialog, wxSizer* dialog_sizer, const wxString& ok_label,
                                 const wxString& ok_name, const wxString& cancel_name);

}  // namespace tovrelle::ui
