#pragma once
// What a screen reader announces for a control. wxWindow::SetName does not
// reach it on GTK, so every window names its controls through these helpers.
#include <wx/string.h>
#include <wx/window.h>

#include <vector>

namespace tovrelle::ui {

// Sets the name the screen reader reads for the control (and, for a list, for
// the inner table that takes the focus).
void set_accessible_name(wxWindow* window, const wxString& name);

// Name plus tooltip (the tooltip is read as the control's description; for a
// list it goes on the inner table, the part that takes the focus).
void set_accessible(wxWindow* window, const wxString& name, const wxString& tooltip = {});

// What the screen reader reads after the name and role of the control (for a
// list, of its inner table).
void set_accessible_description(wxWindow* window, const wxString& description);

// The one way every dialog is announced: its title, what the user sees,
// is heard first as its name; `kind`, the window's fixed name ("Track
// manager dialog"), where the title does not say it already, and the texts
// at its top that the focus never reaches (`intro`) follow as its
// description. Call once the dialog's title is set; nothing may rename a
// dialog after it.
void expose_as_dialog(wxWindow* dialog, const wxString& kind = {}, const std::vector<wxString>& intro = {});
// The same with the texts at the top given as the windows that show them
// (and `more` said after them): read once, in the description, and not a
// second time among the dialog's loose texts, which a screen reader reads
// in its place.
void expose_as_dialog(wxWindow* dialog, const wxString& kind, const std::vector<wxWindow*>& intro_texts,
                      const std::vector<wxString>& more = {});

// The platform part of expose_as_dialog: the dialog role (wxGTK exposes a
// wxDialog as a plain frame), the title as name, `description` after it.
void give_dialog_role(wxWindow* dialog, const wxString& description);
// Platform part too: `text`, shown in the dialog, is what its description says.
void relate_text_to_dialog(wxWindow* dialog, wxWindow* text);

// From now on every message box is announced by its title ("Success", "Delete
// Partial Files") instead of its kind ("Information", "Question"). Call once
// at start-up.
void announce_message_boxes_by_title();

// ATK guesses a control's label from neighbouring texts and boxes; a control
// named by the program must read that name and nothing else.
void drop_guessed_labels(wxWindow* window);

// A text shown above a control that tells about it (a state, a note) but is
// not its name: it is never taken as that control's label, and it is read
// after the control's name as its description (`description`, which may add
// to the text).
void describe_by_text(wxWindow* control, wxWindow* text, const wxString& description);

// Gives a self-drawn status bar the status-bar role and makes its current
// text readable; call again after every text change.
void expose_status_text(wxWindow* status_bar, const wxString& text);

// Lets a line of text (a dialog's feedback line) take the keyboard focus,
// so that moving the focus to it makes the screen reader read it; a GTK
// label takes the focus only when it is selectable.
void make_text_focusable(wxWindow* text);
void focus_text(wxWindow* text);

}  // namespace tovrelle::ui
