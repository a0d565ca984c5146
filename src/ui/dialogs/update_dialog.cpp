/*
 * Presents a new release with its notes, downloads the installer on request and offers to start
 * it. downloading_ is the state that the handlers consult: while it is set, Escape and a vetoable
 * close are refused and Cancel is offered. on_download() starts a job whose callbacks are posted
 * to this window before they touch a control. _on_download_finished() destroys the job and leaves
 * that state, then reports a failure, discards the file or asks about installing. The modal result
 * is wxID_OK only after begin_install_ has returned true.
 */
#include "ui/dialogs/update_dialog.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <array>
#include <system_error>
#include <utility>

#include "core/app/app_info.h"
#include "core/app/speech.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/post_to_window.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

// In pixels, and less than the dialog's initial width of 760, so that wrapped texts fit inside it.
constexpr int WRAP_WIDTH = 680;

// Only the Windows build has an installer to start; elsewhere the release
// page is where the update for the system is found.
constexpr bool INSTALLER_RUNS_HERE =
#ifdef _WIN32
    true;
#else
    false;
#endif

wxString utf8(const std::string& text) { return wxString::FromUTF8(text); }

}  // namespace

UpdateDialog::UpdateDialog(wxWindow* parent, ReleaseInfo release, BeginInstall begin_install)
    : wxDialog(parent, wxID_ANY, tr("Update Available"), wxDefaultPosition, wxSize(760, 620),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      release_(std::move(release)),
      begin_install_(std::move(begin_install)) {
    // _build() is evaluated as an argument, so the controls exist before expose_as_dialog() runs
    // and before the lines below use notes_.
    expose_as_dialog(this, tr("Update Available"), _build());
    Bind(wxEVT_CHAR_HOOK, &UpdateDialog::on_char_hook, this);
    Bind(wxEVT_CLOSE_WINDOW, &UpdateDialog::on_close, this);
    SetSize(wxSize(760, 620));
    CentreOnParent();
    notes_->SetFocus();
    notes_->SetInsertionPoint(0);
    // Done again from the event loop, because showing the dialog can move the focus after the
    // constructor has set it.
    CallAfter([this] {
        notes_->SetFocus();
        notes_->SetInsertionPoint(0);
        notes_->ShowPosition(0);
    });
}

// The job is destroyed in the body, while the other members still exist, because its callbacks
// capture this.
UpdateDialog::~UpdateDialog() {
    // Joins a download still running (the close box is refused then, but a
    // parent going away takes the dialog with it).
    download_.reset();
}

// Returns the texts above the notes in reading order: the introduction, then label and value of
// each of the three rows, seven in all.
std::vector<wxWindow*> UpdateDialog::_build() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* intro = new wxStaticText(this, wxID_ANY,
                                   trf("A new version of {app_name} is available.", {{"app_name", tr(APP_NAME).utf8_string()}}));
    std::vector<wxWindow*> top_texts{intro};
    intro->Wrap(WRAP_WIDTH);
    sizer->Add(intro, 0, wxALL, 10);

    auto* grid = new wxFlexGridSizer(2, 6, 12);
    const std::pair<wxString, wxString> rows[] = {
        {tr("Current version:"), utf8(APP_VERSION)},
        {tr("Available version:"), utf8(release_.version)},
        {tr("Published:"), utf8(format_release_date(release_.published_at))},
    };
    for (const auto& [label, value] : rows) {
        // Label and value are added one after the other, which fills one row of the two-column
        // grid.
        for (const wxString& text : {label, value}) {
            auto* shown = new wxStaticText(this, wxID_ANY, text);
            grid->Add(shown);
            top_texts.push_back(shown);
        }
    }
    sizer->Add(grid, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* notes_box = new wxStaticBoxSizer(wxVERTICAL, this, tr("Release Notes"));
    std::string plain;
    // If the conversion throws, the notes stay empty but the dialog still opens, so the update can
    // be downloaded all the same.
    try {
        plain = release_notes_plain_text(release_.body);
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible d'afficher les notes de version en texte brut : {}", error.what());
    }
    notes_ = new wxTextCtrl(notes_box->GetStaticBox(), wxID_ANY, utf8(plain), wxDefaultPosition, wxSize(-1, 320),
                            wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL | wxTE_DONTWRAP);
    notes_->SetMinSize(wxSize(-1, 320));
    set_accessible(notes_, tr("Release Notes"), tr("Release notes for the selected update."));
    drop_guessed_labels(notes_);
    notes_box->Add(notes_, 1, wxEXPAND | wxALL, 4);
    // The group would otherwise take the publication date beside it as its name.
    set_accessible_name(notes_box->GetStaticBox(), tr("Release Notes"));
    drop_guessed_labels(notes_box->GetStaticBox());
    sizer->Add(notes_box, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    feedback_ = new wxStaticText(this, wxID_ANY, "");
    make_text_focusable(feedback_);
    // The feedback line, the gauge and the status start hidden. A sizer gives hidden windows no
    // room, so showing or hiding them takes a Layout() to move the rest.
    feedback_->Hide();
    sizer->Add(feedback_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    progress_ = new wxGauge(this, wxID_ANY, 100);
    set_accessible_name(progress_, tr("Download progress"));
    progress_->Hide();
    sizer->Add(progress_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    download_status_ = new wxStaticText(this, wxID_ANY, "");
    download_status_->Hide();
    sizer->Add(download_status_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    download_button_ = new wxButton(this, wxID_ANY, tr("Download and Install"));
    set_accessible(download_button_, tr("Download and Install"), tr("Download the installer and start the update."));
    download_button_->SetDefault();
    release_page_button_ = new wxButton(this, wxID_ANY, tr("Open Release Page"));
    set_accessible(release_page_button_, tr("Open Release Page"), tr("Open the GitHub release page in your browser."));
    cancel_button_ = new wxButton(this, wxID_ANY, tr("Cancel"));
    set_accessible(cancel_button_, tr("Cancel download"), tr("Stop the download and delete what was received."));
    cancel_button_->Hide();
    close_button_ = new wxButton(this, wxID_CLOSE, tr("Close"));
    set_accessible(close_button_, tr("Close"));
    buttons->Add(download_button_, 0, wxRIGHT, 8);
    buttons->Add(release_page_button_, 0, wxRIGHT, 8);
    buttons->Add(cancel_button_, 0, wxRIGHT, 8);
    buttons->AddStretchSpacer(1);
    buttons->Add(close_button_, 0);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);

    download_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_download(); });
    release_page_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_open_release_page(); });
    cancel_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_cancel_download(); });
    close_button_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The button is disabled during a download; the test keeps the dialog open even if the
        // event arrives then.
        if (!downloading_) EndModal(wxID_CLOSE);
    });
    // Escape is handled by the key hook, which refuses it during a download.
    SetEscapeId(wxID_NONE);
    SetSizer(sizer);
    return top_texts;
}

void UpdateDialog::on_char_hook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
        if (downloading_)
            _show_feedback(tr("Please wait for the update download to finish."), true);
        else
            EndModal(wxID_CLOSE);
        return;
    }
    const int modifiers = event.GetModifiers();
    const bool tab = key == WXK_TAB && (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT);
    const bool backward = modifiers == wxMOD_SHIFT;
    wxWindow* focus = wxWindow::FindFocus();
    // Hidden and disabled buttons are passed over when the focus is moved by hand.
    const auto usable = [](wxButton* button) { return button->IsShown() && button->IsEnabled(); };
    if (focus == notes_) {
        // The notes box would keep Tab for itself; it leads to the buttons.
        if (tab) {
            const std::array<wxButton*, 2> targets =
                backward ? std::array<wxButton*, 2>{close_button_, cancel_button_}
                         : std::array<wxButton*, 2>{download_button_, cancel_button_};
            // The first usable button wins. During a download both Download and Close are
            // disabled, so Tab and Shift+Tab each lead from the notes to Cancel.
            for (wxButton* target : targets) {
                if (usable(target)) {
                    target->SetFocus();
                    return;
                }
            }
        }
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && modifiers == wxMOD_NONE) {
            // Enter in the notes acts like the default button. It is consumed even when the
            // download button is disabled, so nothing else reacts to it.
            if (download_button_->IsEnabled()) on_download();
            return;
        }
    } else if (tab && !dynamic_cast<wxButton*>(focus)) {
        // From the feedback line (which wx does not know as focusable) to
        // the next thing to use: a button going on, the notes going back.
        if (backward) {
            notes_->SetFocus();
            return;
        }
        // Listed in the order of the button row. During a download Cancel is the only one both
        // shown and enabled, so the focus goes there. A focused button does not come this way and
        // keeps the normal Tab handling.
        const std::array<wxButton*, 4> targets = {download_button_, release_page_button_, cancel_button_,
                                                  close_button_};
        for (wxButton* target : targets) {
            if (usable(target)) {
                target->SetFocus();
                return;
            }
        }
    }
    event.Skip();
}

void UpdateDialog::on_close(wxCloseEvent& event) {
    // A close that cannot be vetoed goes through even during a download.
    if (downloading_ && event.CanVeto()) {
        event.Veto();
        _show_feedback(tr("Please wait for the update download to finish."), true);
        return;
    }
    // Asks the job to stop, since destroying the dialog joins it and would otherwise wait on the
    // transfer.
    if (download_) download_->cancel();
    if (IsModal())
        EndModal(wxID_CLOSE);
    else
        event.Skip();
}

void UpdateDialog::on_download() {
    // The button and Enter in the notes both lead here; a second job must not replace one that is
    // running.
    if (downloading_) return;
    // Comes before start(), because _on_progress() drops reports that arrive while downloading_ is
    // false.
    _enter_downloading_state();
    // Told after the gauge appears, whose own announcement would cut it off.
    _show_feedback(tr("Downloading the installer..."), false);
    // Captured by value in both callbacks, which are called after this function has returned.
    const WindowPoster post(this);
    download_ = std::make_unique<InstallerDownloadJob>(
        release_,
        [post, this](std::uint64_t downloaded, std::uint64_t total) {
            post([this, downloaded, total] { _on_progress(downloaded, total); });
        },
        [post, this](InstallerDownloadOutcome outcome) {
            // The outcome is moved into the posted call and needs a mutable lambda to be moved on
            // from there.
            post([this, outcome = std::move(outcome)]() mutable { _on_download_finished(std::move(outcome)); });
        });
    download_->start();
}

void UpdateDialog::on_cancel_download() {
    if (!downloading_ || !download_) return;
    // Cancelling only makes the request: downloading_ stays set until _on_download_finished()
    // runs. The button is disabled so that the request is made once, and the next download enables
    // it again.
    cancel_button_->Disable();
    download_->cancel();
}

void UpdateDialog::on_open_release_page() {
    // A failure to open the page is logged and shown in the dialog rather than leaving the event
    // handler as an exception.
    try {
        open_release_page(release_.html_url);
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible d'ouvrir la page de la version : {}", error.what());
        _show_feedback(tr("Unable to open the release page."), true);
    }
}

void UpdateDialog::_enter_downloading_state() {
    downloading_ = true;
    download_button_->Disable();
    release_page_button_->Disable();
    close_button_->Disable();
    // An earlier cancel may have left the button disabled, and an earlier attempt may have left
    // the gauge part way, so both are reset.
    cancel_button_->Enable();
    cancel_button_->Show();
    progress_->SetValue(0);
    progress_->Show();
    _set_download_status(tr("Downloading update..."));
    download_status_->Show();
    Layout();
}

// Leaves the gauge and the status line as they are; _on_download_finished() hides them after a
// failure and keeps them after a success.
void UpdateDialog::_leave_downloading_state() {
    downloading_ = false;
    download_button_->Enable();
    release_page_button_->Enable();
    close_button_->Enable();
    cancel_button_->Hide();
    Layout();
}

void UpdateDialog::_on_progress(std::uint64_t downloaded, std::uint64_t total) {
    // A report posted earlier can still be delivered once the download is over, and must not
    // change the gauge then.
    if (!downloading_) return;
    // The gauge's range is 100, so a percentage is its value as it stands. Without one, the gauge
    // pulses to show activity.
    if (const auto percent = download_percent(downloaded, total))
        progress_->SetValue(*percent);
    else
        progress_->Pulse();
    _set_download_status(utf8(download_status_text(downloaded, total)));
}

void UpdateDialog::_set_download_status(const wxString& text) {
    // Progress can arrive many times with the same wording; leaving early avoids renewing the
    // label and its accessible name for nothing.
    if (download_status_->GetLabelText() == text) return;
    download_status_->SetLabelText(text);
    set_accessible_name(download_status_, text);
}

// Takes the outcome by value, so it stays valid after the job that produced it is destroyed.
void UpdateDialog::_on_download_finished(InstallerDownloadOutcome outcome) {
    download_.reset();  // the worker has told its outcome: joined at once
    _leave_downloading_state();
    if (!outcome.result) {
        progress_->Hide();
        download_status_->Hide();
        const DownloadFeedback feedback = download_failure_feedback(outcome.kind, outcome.message);
        _show_feedback(utf8(feedback.text), feedback.error, feedback.focus);
        return;
    }
    // Fills the gauge even when it was only pulsing because no percentage was known.
    progress_->SetValue(100);
    const DownloadFeedback feedback = download_success_feedback(INSTALLER_RUNS_HERE);
    if (!feedback.ask_to_install) {
        // Where the installer cannot run, the downloaded file is of no use and is deleted. The
        // button is disabled after _leave_downloading_state(), which has just enabled it.
        _discard_installer(*outcome.result);
        download_button_->Disable();  // nothing here can install it
        _show_feedback(utf8(feedback.text), feedback.error, feedback.focus);
        return;
    }
    _show_feedback(utf8(feedback.text), feedback.error, feedback.focus);
    _offer_installation(*outcome.result);
}

void UpdateDialog::_offer_installation(const DownloadResult& download) {
    const wxString question = trf("Version {version} has been downloaded.", {{"version", release_.version}}) + "\n\n" +
                              tr("The application will close and the installer will start.") + "\n" +
                              tr("Do you want to continue?");
    // No is the default, so an accidental Enter does not close the application.
    const int answer = wxMessageBox(question, tr("Install Update"), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this);
    // begin_install_ is called only after Yes and only if it is set. When it returns true the file
    // is left in place for the installer, and wxID_OK tells the caller so.
    if (answer == wxYES && begin_install_ && begin_install_(download, release_.version)) {
        EndModal(wxID_OK);
        return;
    }
    // Reached after No, without a callback, or when the callback returns false. The file is
    // deleted in each case, and the download button stays enabled for another try.
    _discard_installer(download);
    _show_feedback(tr("Update installation cancelled."), false);
}

void UpdateDialog::_discard_installer(const DownloadResult& download) {
    std::error_code ec;
    // The error_code overload does not throw, and a file that is already gone is not an error, so
    // a failed deletion only leaves a warning in the log.
    std::filesystem::remove(download.installer_path, ec);
    if (ec)
        LOG_WARNING("Impossible de supprimer l'installateur téléchargé ({}) : {}", path_to_utf8(download.installer_path),
                    ec.message());
}

// Shows, colours and speaks one message, and moves the focus. The release page button gets it if
// asked for and enabled, which it is not during a download; otherwise the message line does.
void UpdateDialog::_show_feedback(const wxString& text, bool error, DialogFocus focus) {
    feedback_->SetLabelText(text);
    // Wrap() puts line breaks into the label, so the accessible name and the speech use the
    // original text.
    feedback_->Wrap(WRAP_WIDTH);
    feedback_->SetForegroundColour(error ? wxColour(180, 0, 0) : wxColour(0, 120, 0));
    set_accessible_name(feedback_, text);
    // The line is shown and laid out before the focus moves, because a hidden window cannot take
    // it.
    feedback_->Show();
    Layout();
    // Orca reads neither a label's change nor a focused label, so the line
    // is also said; the focus goes first, so that its own announcement does
    // not cut the sentence off.
    if (focus == DialogFocus::release_page && release_page_button_->IsEnabled())
        release_page_button_->SetFocus();  // the way left to get the update
    else
        focus_text(feedback_);
    speak(text.utf8_string(), false);
}

}  // namespace tovrelle::ui
