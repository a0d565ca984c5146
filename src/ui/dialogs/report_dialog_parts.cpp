/*
 * Shared building blocks for report dialogs: groups, texts, an email field, the button row, the
 * keyboard rules and the result of a send. A feedback line is created hidden by add_feedback_text,
 * and show_feedback_line later fills it, shows it, focuses it and has it spoken. bind_report_keys
 * handles Escape, Ctrl+Enter and Tab ahead of the controls and asks the caller's callbacks for the
 * current state at each key. outcome_of_send turns a send that throws into a message to show.
 */
#include "ui/dialogs/report_dialog_parts.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "core/app/speech.h"
#include "core/base/logger.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

wxStaticBoxSizer* add_report_group(wxWindow* parent, const wxString& title) {
    auto* box = new wxStaticBox(parent, wxID_ANY, title);
    // Keeps Tab from stopping on the frame itself.
    box->DisableFocusFromKeyboard();
    set_accessible_name(box, title);
    drop_guessed_labels(box);
    return new wxStaticBoxSizer(box, wxVERTICAL);
}

wxStaticText* add_wrapped_text(wxWindow* parent, const wxString& text, int wrap_width) {
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    label->Wrap(wrap_width);
    set_accessible_name(label, text);
    return label;
}

void show_feedback_line(wxStaticText* line, const wxString& text, const FeedbackColour& colour, int wrap_width) {
    // SetLabelText shows an ampersand as written, where SetLabel would take it as a mnemonic mark.
    line->SetLabelText(text);
    line->Wrap(wrap_width);
    // Named by the sentence as written, without the breaks Wrap put in.
    line->SetForegroundColour(wxColour(colour.red, colour.green, colour.blue));
    set_accessible_name(line, text);
    line->Show();
    wxWindow* top = wxGetTopLevelParent(line);
    if (top) top->Layout();
    // When the line sits in an inner panel, that panel's own sizer has to be laid out as well. The
    // test against `top` avoids doing the same layout twice.
    if (line->GetParent() && line->GetParent() != top) line->GetParent()->Layout();
    // The focus goes first, so that its own announcement does not cut the
    // sentence off.
    focus_text(line);
    speak(text.utf8_string(), false);
}

wxStaticText* add_feedback_text(wxWindow* parent, wxSizer* sizer, int border_flags) {
    auto* line = new wxStaticText(parent, wxID_ANY, "");
    // show_feedback_line moves the focus here, which a plain static text would not accept.
    make_text_focusable(line);
    line->Hide();
    sizer->Add(line, 0, wxEXPAND | border_flags, 10);
    return line;
}

wxTextCtrl* add_email_field(wxWindow* parent, wxFlexGridSizer* grid, const std::string& remembered) {
    grid->Add(new wxStaticText(parent, wxID_ANY, tr("Your email (required)")), 0, wxALIGN_CENTER_VERTICAL);
    auto* email = new wxTextCtrl(parent, wxID_ANY);
    // ChangeValue sends no text event, so filling in the remembered address does not look like
    // typing.
    email->ChangeValue(wxString::FromUTF8(remembered));
    set_accessible(email, tr("Your email (required)"), tr("Enter the email address that support should reply to."));
    grid->Add(email, 1, wxEXPAND);
    return email;
}

// Creates the two buttons but binds no action to them and adds the row to no sizer; both are left
// to the caller. The stretch spacer pushes the buttons to the right.
ReportButtons add_report_buttons(wxWindow* parent, const wxString& send_label, const wxString& send_description,
                                 wxWindowID leave_id, const wxString& leave_label) {
    ReportButtons buttons;
    buttons.row = new wxBoxSizer(wxHORIZONTAL);
    buttons.row->AddStretchSpacer(1);
    buttons.send = new wxButton(parent, wxID_ANY, send_label);
    set_accessible(buttons.send, send_label, send_description);
    buttons.send->SetDefault();
    buttons.leave = new wxButton(parent, leave_id, leave_label);
    set_accessible(buttons.leave, leave_label);
    buttons.row->Add(buttons.send, 0, wxRIGHT, 8);
    buttons.row->Add(buttons.leave, 0);
    return buttons;
}

void bind_report_keys(wxDialog* dialog, ReportKeys keys) {
    // Escape is the key hook's: it is refused while sending.
    dialog->SetEscapeId(wxID_NONE);
    dialog->SetAffirmativeId(wxID_NONE);
    // The handler owns the callbacks, which must stay usable as long as the dialog can receive
    // keys. A return without Skip() consumes the key.
    dialog->Bind(wxEVT_CHAR_HOOK, [keys = std::move(keys)](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
            if (keys.sending())
                keys.refuse_closing();
            else
                keys.leave();
            return;
        }
        // During a send Ctrl+Enter does not start a second one: it falls through and is passed on
        // with Skip().
        if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
            event.GetModifiers() == wxMOD_CONTROL && !keys.sending()) {
            keys.send();
            return;
        }
        if (move_focus_on_tab(event, keys.tab_order())) return;
        event.Skip();
    });
}

namespace {

// Accepts null, so the Tab order may contain empty entries. IsShownOnScreen also rejects a control
// whose parent is hidden.
bool usable(wxWindow* window) { return window && window->IsShownOnScreen() && window->IsEnabled(); }

// Places GTK keeps Tab in (a multi-line input) or that wx does not count as
// focusable (a text made focusable for the screen reader).
bool keeps_tab(wxWindow* window) {
    if (dynamic_cast<wxStaticText*>(window)) return true;
    auto* text = dynamic_cast<wxTextCtrl*>(window);
    return text && text->IsMultiLine();
}

}  // namespace

// Moves the focus by hand from the places listed in keeps_tab and leaves other controls to the
// normal Tab handling. True means the key is used up; false means the caller passes it on.
bool move_focus_on_tab(const wxKeyEvent& event, const std::vector<wxWindow*>& order) {
    const int modifiers = event.GetModifiers();
    if (event.GetKeyCode() != WXK_TAB || (modifiers != wxMOD_NONE && modifiers != wxMOD_SHIFT)) return false;
    wxWindow* focus = wxWindow::FindFocus();
    if (!keeps_tab(focus)) return false;
    const auto at = std::find(order.begin(), order.end(), focus);
    if (at == order.end()) return false;
    const bool backward = modifiers == wxMOD_SHIFT;
    const auto count = static_cast<long>(order.size());
    long index = at - order.begin();
    for (long step = 1; step < count; ++step) {
        // Wraps at both ends. With 4 entries, going back from index 0 gives -1 % 4 = -1, then + 4
        // = 3, the last entry. The second remainder brings forward results back below the count.
        const long next = ((backward ? index - step : index + step) % count + count) % count;
        wxWindow* target = order[static_cast<std::size_t>(next)];
        // The feedback line is only left by Tab, never reached: wx's own
        // Tab order does not know it either.
        if (!usable(target) || dynamic_cast<wxStaticText*>(target)) continue;
        target->SetFocus();
        return true;
    }
    // No other entry can take the focus, so it stays put and the key is still consumed.
    return true;
}

SendOutcome outcome_of_send(const char* failure_log, const std::function<void()>& send) {
    SendOutcome outcome;
    try {
        send();
        // Reached only when send() returns normally. Exceptions not derived from std::exception
        // are not caught here and go on to the caller.
        outcome.sent = true;
    } catch (const std::exception& error) {
        // A refusal of the backend and anything unexpected alike: the text is
        // what the user reads.
        LOG_ERROR("{} : {}", failure_log, error.what());
        outcome.message = error.what();
    }
    return outcome;
}

}  // namespace tovrelle::ui
