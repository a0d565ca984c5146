#pragma once
// Pieces the two report dialogs share: the feedback line that takes the
// focus so the screen reader reads it, titled groups that Tab skips, and Tab
// moving on from the places where GTK would keep it (the feedback line,
// multi-line inputs).
#include <wx/colour.h>
#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/models/support_dialog_model.h"

class wxButton;
class wxDialog;
class wxFlexGridSizer;
class wxKeyEvent;
class wxSizer;
class wxTextCtrl;
class wxStaticBoxSizer;
class wxStaticText;
class wxWindow;

namespace tovrelle::ui {

// A titled group whose frame is not a Tab stop, named by its title.
wxStaticBoxSizer* add_report_group(wxWindow* parent, const wxString& title);

// A text wrapped at `wrap_width`. Wrapping puts line breaks into the label;
// the screen reader reads (and finds) it by its sentence as written.
wxStaticText* add_wrapped_text(wxWindow* parent, const wxString& text, int wrap_width);

// Sets, colours, shows and lays out the feedback line, then moves the focus
// to it and says it (Orca reads neither a label's change nor a focused
// label on its own).
void show_feedback_line(wxStaticText* line, const wxString& text, const FeedbackColour& colour, int wrap_width);

// The feedback line, hidden until show_feedback_line, added to `sizer`.
wxStaticText* add_feedback_text(wxWindow* parent, wxSizer* sizer, int border_flags);

// The address field with its label in a two-column grid, holding the address
// last used.
wxTextCtrl* add_email_field(wxWindow* parent, wxFlexGridSizer* grid, const std::string& remembered);

// The row of buttons at the foot, on the right: the default send button and
// the one that leaves (`leave_id`: wxID_CANCEL, or wxID_ANY for a plain No).
struct ReportButtons {
    wxSizer* row = nullptr;
    wxButton* send = nullptr;
    wxButton* leave = nullptr;
};
ReportButtons add_report_buttons(wxWindow* parent, const wxString& send_label, const wxString& send_description,
                                 wxWindowID leave_id, const wxString& leave_label);

// The keys both dialogs answer the same way: Escape leaves, or says why it
// cannot while sending; Ctrl+Enter sends from anywhere (Enter in a
// multi-line input writes a new line); Tab moves on as move_focus_on_tab says.
struct ReportKeys {
    std::function<bool()> sending;
    std::function<void()> refuse_closing;
    std::function<void()> leave;
    std::function<void()> send;
    std::function<std::vector<wxWindow*>()> tab_order;
};
void bind_report_keys(wxDialog* dialog, ReportKeys keys);

// Tab and Shift+Tab from the focused window move to the next or previous
// shown and enabled input or button of `order` (the dialog's Tab order, the
// feedback line included as a place to leave from) when the
// focus is somewhere wx or GTK would not move on from by itself. Returns true
// when the key was used.
bool move_focus_on_tab(const wxKeyEvent& event, const std::vector<wxWindow*>& order);

struct SendOutcome {
    bool sent = false;
    std::string message;  // on failure; may be empty
};
// Runs one send on a worker thread and says how it went; a failure is logged
// as `failure_log` followed by its text.
SendOutcome outcome_of_send(const char* failure_log, const std::function<void()>& send);

}  // namespace tovrelle::ui
