/*
 * Collects an address, an issue type and a description and sends them as a support report on a
 * worker thread. An edit hides old feedback, stores the address and rebuilds the generated texts.
 * Sending checks the form, locks it and starts the worker, whose outcome is posted back to the
 * window: success ends the dialog after a short delay, failure opens a panel for copying the
 * report by hand. The `sending` flag ties these steps together: it blocks a second send and
 * refuses a close that can be refused.
 */
#include "ui/dialogs/support_contact_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/app/app_info.h"
#include "core/app/speech.h"
#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/settings/program_settings_store.h"
#include "core/online/backend_settings.h"
#include "core/online/support_report.h"
#include "core/online/update_jobs.h"
#include "ui/dialogs/report_dialog_parts.h"
#include "ui/models/support_dialog_model.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/post_to_window.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

// 80 less than the opening width of 720, which leaves room for the borders of 10 on each side and
// for the scroll bar.
constexpr int WRAP_WIDTH = 640;
// How long the success message stays before the dialog ends by itself.
constexpr int END_AFTER_SENT_MS = 1200;

// The core hands out UTF-8 in std::string. FromUTF8 gives an empty string for bytes that are not
// valid UTF-8.
wxString utf8(const std::string& text) { return wxString::FromUTF8(text); }

// A read-only box of generated text, named and described for the reader.
wxTextCtrl* add_read_only_box(wxWindow* parent, wxSizer* sizer, int min_height, const wxString& name,
                              const wxString& tooltip) {
    auto* box = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxSize(-1, min_height),
                               wxTE_MULTILINE | wxTE_READONLY);
    // Keeps the sizer from squeezing the box below this height; -1 leaves the width to the sizer.
    box->SetMinSize(wxSize(-1, min_height));
    set_accessible(box, name, tooltip);
    drop_guessed_labels(box);
    sizer->Add(box, 1, wxEXPAND | wxALL, 4);
    return box;
}

}  // namespace

// State and controls of the dialog. The raw pointers belong to their wx parents and are not
// deleted here; the timer, the poster and the worker are owned. `settings` is a reference, so the
// store has to outlive the dialog.
struct SupportContactDialog::Impl {
    SupportContactDialog* dialog;
    SettingsStore& settings;
    std::function<void()> save_settings;
    // Fixed for the dialog's lifetime. The worker gets its own copy.
    const Json context;
    // The drop-down is filled from this list in the same order, so a selection index is also an
    // index into it: entry 0 stands for issue_codes[0].
    const std::vector<std::string> issue_codes = get_support_issue_type_codes();

    wxScrolledWindow* body = nullptr;
    wxStaticText* intro = nullptr;  // read with the title: the focus never reaches it
    wxStaticText* feedback = nullptr;
    wxTextCtrl* email = nullptr;
    wxChoice* issue = nullptr;
    wxTextCtrl* description = nullptr;
    wxButton* details_button = nullptr;
    wxPanel* technical_panel = nullptr;
    wxTextCtrl* technical = nullptr;
    wxPanel* fallback_panel = nullptr;
    wxTextCtrl* support_address = nullptr;
    wxButton* copy_address = nullptr;
    wxTextCtrl* subject = nullptr;
    wxButton* copy_subject = nullptr;
    wxTextCtrl* preview = nullptr;
    wxButton* copy_report = nullptr;
    wxStaticText* status = nullptr;
    wxButton* send_button = nullptr;
    wxButton* cancel_button = nullptr;
    wxTimer end_timer;
    // Changed only in set_sending, together with the controls it locks.
    bool sending = false;
    // Has to match whether technical_panel is shown; both start out false and toggle_details
    // changes them together.
    bool details_shown = false;

    // Declared before the worker so that the worker, joined first, never
    // holds the last owner of the poster's window reference.
    WindowPoster post;
    // Set from on_send until on_sent resets it, and null otherwise.
    std::unique_ptr<UpdateWorker> worker;

    Impl(SupportContactDialog* owner, SettingsStore& store, std::function<void()> save, Json support_context)
        : dialog(owner), settings(store), save_settings(std::move(save)), context(std::move(support_context)), post(owner) {}

    // Closing is refused while sending, so this waits only when the main
    // window itself goes away during a send.
    ~Impl() { worker.reset(); }

    void build();
    void build_form(wxSizer* sizer);
    void build_technical_panel(wxSizer* sizer);
    void build_fallback_panel(wxSizer* sizer);
    // The order on screen from top to bottom. Hidden and disabled controls are listed as well,
    // since move_focus_on_tab passes over them; a new control has to be added here at its place.
    std::vector<wxWindow*> tab_order() const {
        return {feedback,        email,        issue,        description, details_button, technical,   support_address,
                copy_address,    subject,      copy_subject, preview,     copy_report,    send_button, cancel_button};
    }

    // Trimmed in this one place, so that checking, remembering, previewing and sending all work on
    // the same address.
    std::string address() const { return trim_blanks(email->GetValue().utf8_string()); }
    // GetSelection gives wxNOT_FOUND (-1) when nothing is selected, and support_issue_code_at
    // receives it as it is.
    std::string issue_code() const { return support_issue_code_at(issue_codes, issue->GetSelection()); }

    // Call after showing or hiding something. FitInside updates the scrollable height to the new
    // content; without it the scroll bar would keep the old range and a newly shown panel could be
    // out of reach.
    void relayout() {
        body->FitInside();
        body->Layout();
        dialog->Layout();
    }
    // Takes the focus as well, so a caller that wants it elsewhere has to set it afterwards, as
    // on_send does.
    void show_feedback(const wxString& text, bool error) {
        show_feedback_line(feedback, text, feedback_colour(ReportDialogKind::contact, error), WRAP_WIDTH);
        relayout();
    }
    void hide_feedback() {
        // Runs on each keystroke through on_form_changed, so the usual case of no feedback skips
        // the layout.
        if (!feedback->IsShown()) return;
        feedback->Hide();
        relayout();
    }
    void refuse_closing() { show_feedback(tr("Please wait for the report to finish sending."), true); }
    // The common way out for the Cancel button, Escape and the timer. It does nothing during a
    // send, and stops the timer so that a dialog the user leaves early is not ended a second time.
    void end(int result) {
        if (sending) return;
        end_timer.Stop();
        // EndModal is only valid for a dialog run with ShowModal; otherwise the window has to be
        // destroyed.
        if (dialog->IsModal())
            dialog->EndModal(result);
        else
            dialog->Destroy();
    }

    void remember_address();
    void refresh_texts();
    void on_form_changed() {
        hide_feedback();
        remember_address();
        refresh_texts();
    }
    void toggle_details();
    void show_fallback();
    void copy(const std::string& text, const wxString& confirmation);
    void set_sending(bool on);
    void on_send();
    void on_sent(SendOutcome outcome);
};

// Builds the window in two parts: the scrolling body with form, technical details and fallback
// panel, and below it the status line and buttons, which stay in view however far the body is
// scrolled.
void SupportContactDialog::Impl::build() {
    auto* outer = new wxBoxSizer(wxVERTICAL);
    // Everything above the buttons scrolls: the fallback panel and the
    // technical details do not fit beside the form at the opening size.
    body = new wxScrolledWindow(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxTAB_TRAVERSAL);
    // 0 turns horizontal scrolling off; vertically one step is 12 pixels.
    body->SetScrollRate(0, 12);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    build_form(sizer);
    build_technical_panel(sizer);
    build_fallback_panel(sizer);
    body->SetSizer(sizer);
    outer->Add(body, 1, wxEXPAND);

    // Separate from `feedback`: this line only says that a send is running and sits beside the
    // buttons, outside the scrolling part.
    status = add_feedback_text(dialog, outer, wxLEFT | wxRIGHT | wxTOP);

    const ReportButtons buttons = add_report_buttons(dialog, tr("Send report"),
                                                     tr("Send the support report directly to support."), wxID_CANCEL,
                                                     tr("Cancel"));
    send_button = buttons.send;
    cancel_button = buttons.leave;
    outer->Add(buttons.row, 0, wxEXPAND | wxALL, 10);
    dialog->SetSizer(outer);

    send_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_send(); });
    cancel_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end(wxID_CANCEL); });
    // Enter in the description writes a new line; Ctrl+Enter sends.
    bind_report_keys(dialog, {[this] { return sending; }, [this] { refuse_closing(); }, [this] { end(wxID_CANCEL); },
                              [this] { on_send(); }, [this] { return tab_order(); }});
    // The timer is started only after a successful send, hence wxID_OK. If the dialog is already
    // hidden there is nothing left to end.
    end_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (dialog->IsShown()) end(wxID_OK);
    });
}

void SupportContactDialog::Impl::build_form(wxSizer* sizer) {
    intro = add_wrapped_text(body, tr("Describe your issue below. The report will be sent directly to support."),
                             WRAP_WIDTH);
    sizer->Add(intro, 0, wxALL, 10);

    feedback = add_feedback_text(body, sizer, wxLEFT | wxRIGHT | wxBOTTOM);

    auto* grid = new wxFlexGridSizer(2, 6, 12);
    grid->AddGrowableCol(1, 1);
    email = add_email_field(body, grid, settings.support_user_email());
    grid->Add(new wxStaticText(body, wxID_ANY, tr("Issue type")), 0, wxALIGN_CENTER_VERTICAL);
    issue = new wxChoice(body, wxID_ANY);
    for (const std::string& code : issue_codes) issue->Append(utf8(build_support_issue_label(code)));
    // Starts on the first type, so the form has a code from the start unless the list is empty.
    if (!issue_codes.empty()) issue->SetSelection(0);
    set_accessible(issue, tr("Issue type"), tr("Choose the type of issue you want to report."));
    grid->Add(issue, 1, wxEXPAND);
    sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    wxStaticBoxSizer* group = add_report_group(body, tr("Describe your issue"));
    description = new wxTextCtrl(group->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, wxSize(-1, 180),
                                 wxTE_MULTILINE);
    description->SetMinSize(wxSize(-1, 180));
    set_accessible(description, tr("Describe your issue"), tr("Describe the issue you want to report to support."));
    drop_guessed_labels(description);
    group->Add(description, 1, wxEXPAND | wxALL, 4);
    sizer->Add(group, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    details_button = new wxButton(body, wxID_ANY, utf8(technical_details_button_label(false)));
    // Label and accessible name are set as a pair; toggle_details changes both again.
    set_accessible_name(details_button, utf8(technical_details_button_label(false)));
    sizer->Add(details_button, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

    // Bound last, so that text put in while building does not reach on_form_changed, which writes
    // to boxes that build_technical_panel and build_fallback_panel have yet to create.
    email->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_form_changed(); });
    description->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { on_form_changed(); });
    issue->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        // GTK may read the selected entry in place of the name after a change.
        set_accessible_name(issue, tr("Issue type"));
        on_form_changed();
    });
    details_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { toggle_details(); });
}

// Hidden at first, but refresh_texts fills it all the same, so its text is current whenever it is
// opened.
void SupportContactDialog::Impl::build_technical_panel(wxSizer* sizer) {
    technical_panel = new wxPanel(body);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* group = add_report_group(technical_panel, tr("Technical information"));
    technical = add_read_only_box(group->GetStaticBox(), group, 150, tr("Technical information"),
                                  tr("Technical information that will be included in the report."));
    panel_sizer->Add(group, 1, wxEXPAND);
    technical_panel->SetSizer(panel_sizer);
    technical_panel->Hide();
    sizer->Add(technical_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
}

// The way to send by hand: address, subject and full report, each with a copy button. It stays
// hidden until a send fails or if there is no backend.
void SupportContactDialog::Impl::build_fallback_panel(wxSizer* sizer) {
    fallback_panel = new wxPanel(body);
    auto* panel_sizer = new wxBoxSizer(wxVERTICAL);
    auto* explanation = add_wrapped_text(
        fallback_panel,
        tr("The report could not be sent automatically. You can copy the details below and send them manually."),
        WRAP_WIDTH);
    panel_sizer->Add(explanation, 0, wxBOTTOM, 8);

    wxStaticBoxSizer* details = add_report_group(fallback_panel, tr("Support details"));
    wxWindow* details_box = details->GetStaticBox();
    auto* grid = new wxFlexGridSizer(3, 6, 8);
    grid->AddGrowableCol(1, 1);
    // Takes references to the members so that each call fills its own pair. Capturing by reference
    // works because the lambda is only called inside this function.
    const auto add_row = [&](const wxString& label, const wxString& copy_label, wxTextCtrl*& field,
                             wxButton*& button) {
        grid->Add(new wxStaticText(details_box, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        field = new wxTextCtrl(details_box, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
        set_accessible(field, label);
        grid->Add(field, 1, wxEXPAND);
        button = new wxButton(details_box, wxID_ANY, copy_label);
        set_accessible(button, copy_label);
        grid->Add(button, 0);
    };
    add_row(tr("Contact address"), tr("Copy address"), support_address, copy_address);
    add_row(tr("Subject"), tr("Copy subject"), subject, copy_subject);
    // Set once here; the address does not depend on the form, so refresh_texts leaves it out.
    support_address->ChangeValue(utf8(SUPPORT_EMAIL));
    details->Add(grid, 0, wxEXPAND | wxALL, 4);
    panel_sizer->Add(details, 0, wxEXPAND | wxBOTTOM, 8);

    wxStaticBoxSizer* report_group = add_report_group(fallback_panel, tr("Report preview"));
    preview = add_read_only_box(report_group->GetStaticBox(), report_group, 180, tr("Report preview"),
                                tr("Full report text that can be copied manually if needed."));
    panel_sizer->Add(report_group, 1, wxEXPAND | wxBOTTOM, 8);

    copy_report = new wxButton(fallback_panel, wxID_ANY, tr("Copy report"));
    set_accessible(copy_report, tr("Copy report"));
    panel_sizer->Add(copy_report, 0);

    fallback_panel->SetSizer(panel_sizer);
    fallback_panel->Hide();
    sizer->Add(fallback_panel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    copy_address->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        copy(SUPPORT_EMAIL, tr("Support email address copied to clipboard."));
    });
    copy_subject->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Reads the field at the moment of the click, so what is copied is what is shown.
        copy(subject->GetValue().utf8_string(), tr("Support subject copied to clipboard."));
    });
    copy_report->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        copy(preview->GetValue().utf8_string(), tr("Support report copied to clipboard."));
    });
}

// Runs on each edit and again before a send. address_to_remember weighs the typed address, the
// result of its check and the stored address, and returns nothing when there is nothing to store.
void SupportContactDialog::Impl::remember_address() {
    const std::string typed = address();
    const auto remembered = address_to_remember(typed, validate_support_email(typed), settings.support_user_email());
    if (!remembered) return;
    // The store is changed before saving. If saving fails the error is only logged, and the new
    // address remains in the store while the user goes on with the form.
    settings.set_support_user_email(*remembered);
    try {
        // The callback may be empty, and calling an empty std::function would throw.
        if (save_settings) save_settings();
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible d'enregistrer l'adresse de contact du support : {}", error.what());
    }
}

// Rebuilds the three generated texts from the form. If a builder throws, the boxes after it keep
// their earlier text: when the report fails, the subject is already new while preview and
// technical details are unchanged.
void SupportContactDialog::Impl::refresh_texts() {
    const std::string code = issue_code();
    const std::string typed = address();
    const std::string message = description->GetValue().utf8_string();
    try {
        // ChangeValue, unlike SetValue, sends no wxEVT_TEXT.
        subject->ChangeValue(utf8(build_support_subject(code, context)));
        preview->ChangeValue(utf8(build_support_report(typed, code, message, context)));
        technical->ChangeValue(utf8(build_support_technical_block(context)));
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible de préparer le texte du rapport au support : {}", error.what());
    }
}

void SupportContactDialog::Impl::toggle_details() {
    details_shown = !details_shown;
    const wxString label = utf8(technical_details_button_label(details_shown));
    details_button->SetLabel(label);
    set_accessible_name(details_button, label);
    technical_panel->Show(details_shown);
    relayout();
}

// Once open the panel stays open, so after a second failed send there is nothing to lay out.
void SupportContactDialog::Impl::show_fallback() {
    if (fallback_panel->IsShown()) return;
    fallback_panel->Show();
    relayout();
}

void SupportContactDialog::Impl::copy(const std::string& text, const wxString& confirmation) {
    bool copied = false;
    if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object, so it must not be deleted here. Close
        // belongs to a successful Open only.
        copied = wxTheClipboard->SetData(new wxTextDataObject(utf8(text)));
        wxTheClipboard->Close();
    }
    if (copied)
        show_feedback(confirmation, false);
    else
        show_feedback(tr("Unable to copy to the clipboard."), true);
}

// Locks or unlocks the form and shows or hides the status line. Cancel is locked too; Escape and
// the window's close button are answered by refuse_closing meanwhile.
void SupportContactDialog::Impl::set_sending(bool on) {
    sending = on;
    for (wxWindow* control : std::initializer_list<wxWindow*>{email, issue, description, details_button, send_button,
                                                              cancel_button})
        control->Enable(!on);
    if (on) {
        status->SetLabelText(tr("Sending..."));
        set_accessible_name(status, tr("Sending..."));
        status->Show();
        // The button that had the focus is now grey: the reader goes on
        // with the line that says what happens, which is also said (Orca
        // does not read a focused label by itself).
        dialog->Layout();
        focus_text(status);
        speak(tr("Sending...").utf8_string(), false);
    } else {
        // The focus may still be on this line when it is hidden. on_sent calls show_feedback right
        // afterwards, which gives it a visible place again.
        status->Hide();
        dialog->Layout();
    }
}

// Reached from the button and from Ctrl+Enter. The key still arrives while the button is disabled,
// so the flag is tested first.
void SupportContactDialog::Impl::on_send() {
    if (sending) return;
    const std::string code = issue_code();
    const std::string typed = address();
    const std::string message = description->GetValue().utf8_string();
    const std::string refusal = validate_support_form(typed, code, message);
    if (!refusal.empty()) {
        // The message comes first because showing it takes the focus; the switch then moves the
        // focus on to the field to correct. The other way round the user would end up on the
        // message.
        show_feedback(utf8(refusal), true);
        switch (support_form_focus(validate_support_email(typed), message)) {
            case SupportFormFocus::email:
                email->SetFocus();
                // With everything selected, typing replaces the rejected address.
                email->SelectAll();
                break;
            case SupportFormFocus::description:
                description->SetFocus();
                description->SelectAll();
                break;
            case SupportFormFocus::none: break;
        }
        return;
    }
    remember_address();
    refresh_texts();
    // Set before the worker starts, so the outcome cannot come back to a form that is not yet
    // locked.
    set_sending(true);
    worker = std::make_unique<UpdateWorker>("support-report");
    // The form's values are copied in, so the worker does not read any control. `this` is used
    // only inside the posted call.
    worker->start([post = post, this, typed, code, message, context = context] {
        SendOutcome outcome = outcome_of_send("Impossible d'envoyer le rapport au support",
                                              [&] { send_support_report(backend_settings(), typed, code, message, context); });
        // on_sent changes controls and joins the worker, so it must not run on the worker itself:
        // a thread cannot join itself. `mutable` lets the captured outcome be moved on instead of
        // copied.
        post([this, outcome = std::move(outcome)]() mutable { on_sent(std::move(outcome)); });
    });
}

// Second half of on_send, run once the outcome is back at the window.
void SupportContactDialog::Impl::on_sent(SendOutcome outcome) {
    worker.reset();  // the worker has told its outcome: joined at once
    // Has to come before the timer is started, since end() does nothing while `sending` is true.
    set_sending(false);
    if (outcome.sent) {
        show_feedback(tr("Your report has been sent successfully."), false);
        end_timer.StartOnce(END_AFTER_SENT_MS);
        return;
    }
    // Opened before the message is shown, so that the feedback line takes the focus last, with the
    // layout already settled.
    show_fallback();
    show_feedback(utf8(support_send_failure_text(outcome.message)), true);
}

// The base dialog is constructed before Impl, which needs it as the poster's window and as parent
// of the controls.
SupportContactDialog::SupportContactDialog(wxWindow* parent, SettingsStore& settings,
                                           std::function<void()> save_settings, Json context)
    : wxDialog(parent, wxID_ANY, tr("Contact Support"), wxDefaultPosition, wxSize(720, 560),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      impl_(std::make_unique<Impl>(this, settings, std::move(save_settings), std::move(context))) {
    impl_->build();
    // Only possible after build(), as it writes into the boxes. It gives the preview and technical
    // details their first text before any edit.
    impl_->refresh_texts();
    // Without a backend nothing can be sent: the way to write by e-mail is
    // there from the start.
    if (!backend_settings().available()) impl_->fallback_panel->Show();
    // The instruction at the top is plain text the focus never reaches.
    expose_as_dialog(this, tr("Contact Support"), std::vector<wxWindow*>{impl_->intro});
    // A close during a send is refused if the event allows it. A forced close cannot be vetoed and
    // goes through; ~Impl then waits for the worker.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (impl_->sending && event.CanVeto()) {
            event.Veto();
            impl_->refuse_closing();
            return;
        }
        // Keeps the delayed end after a successful send from firing on a dialog that is already
        // closing.
        impl_->end_timer.Stop();
        if (IsModal())
            EndModal(wxID_CANCEL);
        else
            event.Skip();
    });
    // After the fallback panel may have been shown, so that the scroll range includes it.
    impl_->relayout();
    // The size is settled before centring, because CentreOnParent works out the position from it.
    SetSize(wxSize(720, 560));
    CentreOnParent();
    impl_->email->SetFocus();
    // Repeated once pending events are handled, as showing the dialog can move the focus. It is
    // skipped if feedback is already shown or a send is running, since those lines have taken the
    // focus.
    CallAfter([this] {
        if (!impl_->feedback->IsShown() && !impl_->sending) impl_->email->SetFocus();
    });
}

// Defined here, where Impl is a complete type, as unique_ptr needs to delete it. impl_ goes before
// the wxDialog base, so the worker is joined while the window and its controls still exist.
SupportContactDialog::~SupportContactDialog() = default;

}  // namespace tovrelle::ui
