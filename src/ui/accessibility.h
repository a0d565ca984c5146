#pragma once
// What a screen reader announces for a control. wxWindow::SetName does not
// reach it on GTK, so every window names its controls through these helpers.
#include <wx/string.h>
#include <wx/window.h>

namespace tovrelle::ui {

// Sets the name the screen reader reads for the control (and, for a list, for
// the inner table that takes the focus).
void set_accessible_name(wxWindow* window, const wxString& name);

// Name plus tooltip (the tooltip is read as the control's description).
void set_accessible(wxWindow* window, const wxString& name, const wxString& tooltip = {});

// Gives a dialog the dialog role: wxGTK exposes a wxDialog as a plain frame,
// and a screen reader announces a dialog differently from a main window.
void expose_as_dialog(wxWindow* dialog);

// Gives a self-drawn status bar the status-bar role and makes its current
// text readable; call again after every text change.
void expose_status_text(wxWindow* status_bar, const wxString& text);

}  // namespace tovrelle::ui
