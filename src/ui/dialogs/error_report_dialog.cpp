/*
 * Builds a modeless window with an address, an optional comment and two buttons, and carries one
 * report at a time from those fields to support. on_send() checks the address and copies what it
 * needs on the window thread; a worker then re-runs FFmpeg, sends the report and posts the outcome
 * back to on_sent(). The sending flag, changed by set_sending(), ties the two together: while it
 * is up, a new send and an ordinary close are refused. Success starts a timer that closes the
 * window; failure leaves the fields ready for another try.
 */
#include "ui/dialogs/error_report_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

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

constexpr int WRAP_WIDTH = 420;
constexpr int CLOSE_AFTER_SENT_MS = 1500;

wxString utf8(const std::string& text) { return wxString::FromUTF8(text); }

}  // namespace

// Holds the controls and the state of the dialog, out of the header. The controls belong to the
// wxWidgets window tree, so their pointers are not deleted here; build() must set them before
// another method uses one.
struct ErrorReportDialog::Impl {
    ErrorReportDialog* dialog;
    JobUpdate payload;
    SettingsStore& settings;
    std::function<Json()> collect_context;

    wxTextCtrl* email = nullptr;
    wxTextCtrl* comment = nullptr;
    wxStaticText* feedback = nullptr;
    wxButton* send_button = nullptr;
    wxButton* no_button = nullptr;
    wxTimer close_timer;
    // True from the start of a send until on_sent() runs. The worker does not touch it, so it
    // needs no lock.
    bool sending = false;

    // Declared before the worker so that the worker, joined first, never
    // holds the last owner of the poster's window reference.
    WindowPoster post;
    std::unique_ptr<UpdateWorker> worker;

    Impl(ErrorReportDialog* owner, JobUpdate job, SettingsStore& store, std::function<Json()> context)
        : dialog(owner),
          payload(std::move(job)),
          settings(store),
          collect_context(std::move(context)),
          post(owner) {}

    // Waits for a send under way: closing is refused while sending, so this
    // only waits when the main window itself goes away.
    ~Impl() { worker.reset(); }

    void build();
    std::vector<wxWindow*> tab_order() const { return {email, comment, feedback, send_button, no_button}; }
    void show_feedback(const wxString& text, bool error) {
        show_feedback_line(feedback, text, feedback_colour(ReportDialogKind::error_report, error), WRAP_WIDTH);
    }
    void refuse_closing() { show_feedback(tr("Please wait for the report to finish sending."), true); }
    // Ends the window for No, the key bindings and the timer. Destroy() does not raise
    // wxEVT_CLOSE_WINDOW, so the sending check has to be made here as well as in the close
    // handler.
    void close() {
        if (sending) return;
        close_timer.Stop();
        dialog->Destroy();
    }
    // Fields and buttons switch together, so the text cannot be edited and no button can start a
    // second send meanwhile. The key bindings call on_send() and close() without going through the
    // buttons, which is why those two test the flag themselves.
    void set_sending(bool on) {
        sending = on;
        email->Enable(!on);
        comment->Enable(!on);
        send_button->Enable(!on);
        no_button->Enable(!on);
    }
    void on_send();
    void on_sent(SendOutcome outcome);
};

void ErrorReportDialog::Impl::build() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* question =
        add_wrapped_text(dialog, utf8(error_report_question(payload.input_path, payload.target_format)), WRAP_WIDTH);
    sizer->Add(question, 0, wxALL, 10);

    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1, 1);
    grid->AddGrowableRow(1, 1);
    email = add_email_field(dialog, grid, settings.support_user_email());
    grid->Add(new wxStaticText(dialog, wxID_ANY, tr("Comment (optional)")), 0, wxALIGN_TOP);
    comment = new wxTextCtrl(dialog, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 50), wxTE_MULTILINE);
    comment->SetMinSize(wxSize(-1, 50));
    set_accessible(comment, tr("Comment (optional)"),
                   tr("Optionally describe what you were doing when the error occurred."));
    grid->Add(comment, 1, wxEXPAND);
    sizer->Add(grid, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    feedback = add_feedback_text(dialog, sizer, wxLEFT | wxRIGHT | wxBOTTOM);

    const ReportButtons buttons = add_report_buttons(dialog, tr("Yes, send report"),
                                                     tr("Run a diagnostic and send an error report to support."),
                                                     wxID_ANY, tr("No"));
    send_button = buttons.send;
    no_button = buttons.leave;
    sizer->Add(buttons.row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    dialog->SetSizer(sizer);

    send_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_send(); });
    no_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { close(); });
    // Enter in the comment writes a new line; Ctrl+Enter sends from there.
    bind_report_keys(dialog, {[this] { return sending; }, [this] { refuse_closing(); }, [this] { close(); },
                              [this] { on_send(); }, [this] { return tab_order(); }});
    close_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { close(); });
}

void ErrorReportDialog::Impl::on_send() {
    if (sending) return;
    const std::string address = trim_blanks(email->GetValue().utf8_string());
    if (!validate_support_email(address)) {
        show_feedback(tr("Please enter a valid email address."), true);
        email->SetFocus();
        email->SelectAll();
        return;
    }
    // The main window writes it with its next save of the configuration.
    settings.set_support_user_email(address);

    set_sending(true);
    show_feedback(tr("Running diagnostic and sending report..."), false);
    Json context;
    // A context that cannot be collected does not stop the report: a std::exception is logged and
    // an empty object goes out instead.
    try {
        if (collect_context) context = collect_context();
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible de recueillir le contexte du rapport d'erreur : {}", error.what());
        context = Json::object();
    }
    const std::string user_comment = comment->GetValue().utf8_string();
    worker = std::make_unique<UpdateWorker>("error-report");
    // The worker gets its own copies of the address, comment, context and payload, so it reads
    // neither the controls nor the members of Impl. It uses this only to hand it on to the posted
    // call, where on_sent() touches the controls. The verbose log is obtained first because the
    // report carries it.
    worker->start([post = post, this, address, user_comment, context = std::move(context), payload = payload] {
        SendOutcome outcome = outcome_of_send("Impossible d'envoyer le rapport d'erreur", [&] {
            const std::string verbose_log = rerun_ffmpeg_verbose(payload.outcome.command);
            send_error_report(backend_settings(), address, payload.input_path, payload.target_format,
                              payload.outcome.error_tail(), verbose_log, user_comment, context);
        });
        post([this, outcome = std::move(outcome)]() mutable { on_sent(std::move(outcome)); });
    });
}

void ErrorReportDialog::Impl::on_sent(SendOutcome outcome) {
    worker.reset();  // the worker has told its outcome: joined at once
    set_sending(false);
    if (outcome.sent) {
        show_feedback(tr("Your report has been sent successfully."), false);
        // The controls are enabled again by now, so No or the title bar can end the wait early;
        // both stop the timer before destroying the window.
        close_timer.StartOnce(CLOSE_AFTER_SENT_MS);
        return;
    }
    show_feedback(utf8(error_report_failure_text(outcome.message)), true);
}

ErrorReportDialog::ErrorReportDialog(wxWindow* parent, JobUpdate job_payload, SettingsStore& settings,
                                     std::function<Json()> collect_context)
    : wxDialog(parent, wxID_ANY, tr("Conversion Error"), wxDefaultPosition, wxSize(480, 300),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      impl_(std::make_unique<Impl>(this, std::move(job_payload), settings, std::move(collect_context))) {
    impl_->build();
    // The question is what the window asks: read on opening, before the
    // field that has the focus.
    wxString question = utf8(error_report_question(impl_->payload.input_path, impl_->payload.target_format));
    question.Replace("\n", " ");
    expose_as_dialog(this, question);
    // Handles a close that comes from the title bar or the system. An ordinary close can be vetoed
    // during a send; a forced one cannot, and the window is then destroyed even while sending.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (impl_->sending) {
            if (event.CanVeto()) {
                event.Veto();
                impl_->refuse_closing();
                return;
            }
        }
        // Not sending (or forced by the parent going away): the destructor
        // joins a worker that may still run.
        impl_->close_timer.Stop();
        Destroy();
    });
    SetSize(wxSize(480, 300));
    Centre();
    Show();
    wxWindow* first = impl_->email->GetValue().IsEmpty() ? static_cast<wxWindow*>(impl_->email) : impl_->comment;
    first->SetFocus();
    // The focus is asked for again once pending events are handled, since showing the window may
    // move it. This is skipped when a send or a message has come first, so the user is not pulled
    // away from it.
    CallAfter([this, first] {
        if (!impl_->sending && !impl_->feedback->IsShown()) first->SetFocus();
    });
}

// Defined here, where Impl is complete: unique_ptr cannot delete the type that the header only
// declares.
ErrorReportDialog::~ErrorReportDialog() = default;

}  // namespace tovrelle::ui
