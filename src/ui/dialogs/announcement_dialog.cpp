/*
 * Shows an announcement in a dialog whose body is a read-only text box, with a link button added
 * only when an address was given. The constructor builds everything, and the handlers it binds do
 * the rest while the dialog is open. Pressing the link button runs the caller's callback, then
 * checks the address, then opens it. A key hook moves Tab out of the text box, and the focus is
 * put on the body twice so that reading starts there.
 */
#include "ui/dialogs/announcement_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <exception>
#include <utility>

#include "core/base/logger.h"
#include "core/online/announcements.h"
#include "core/online/updater_download.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

AnnouncementDialog::AnnouncementDialog(wxWindow* parent, const std::string& title, const std::string& body,
                                       const std::string& link_label, const std::string& link_url,
                                       std::function<void()> on_link)
    : wxDialog(parent, wxID_ANY, title.empty() ? tr("Announcement") : wxString::FromUTF8(title), wxDefaultPosition,
               wxSize(520, 360), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // Read back from the window so that the text box is announced with the title in use, including
    // the translated fallback for an empty one.
    const wxString shown_title = GetTitle();
    wxButton* link_button = nullptr;
    auto* sizer = new wxBoxSizer(wxVERTICAL);

    auto* text = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(body), wxDefaultPosition, wxSize(-1, 200),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    text->SetMinSize(wxSize(-1, 200));
    set_accessible_name(text, shown_title);
    drop_guessed_labels(text);
    sizer->Add(text, 1, wxEXPAND | wxALL, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    if (!link_url.empty()) {
        const wxString label = link_label.empty() ? tr("Open link") : wxString::FromUTF8(link_label);
        link_button = new wxButton(this, wxID_ANY, label);
        set_accessible_name(link_button, label);
        // The address is copied and the callback moved into the handler, because the constructor's
        // parameters are gone by the time the button is pressed. The callback runs before the
        // address check, so it is also called for a link that is then refused.
        link_button->Bind(wxEVT_BUTTON, [link_url, on_link = std::move(on_link)](wxCommandEvent&) {
            if (on_link) {
                try {
                    on_link();
                } catch (const std::exception& error) {
                    // A failing callback is only logged; the link is still tried afterwards.
                    LOG_DEBUG("Clic sur l'annonce impossible : {}", error.what());
                }
            }
            // Anything but a web address (a local file, a script) stays shut.
            if (!is_openable_announcement_link(link_url)) {
                LOG_INFO("Lien d'annonce non ouvert : ce n'est pas une adresse web.");
                return;
            }
            try {
                open_release_page(link_url);
            } catch (const std::exception& error) {
                LOG_DEBUG("Impossible d'ouvrir le lien de l'annonce : {}", error.what());
            }
        });
        buttons->Add(link_button, 0, wxRIGHT, 8);
    }
    buttons->AddStretchSpacer(1);
    auto* close_button = new wxButton(this, wxID_OK, tr("Close"));
    set_accessible_name(close_button, tr("Close"));
    buttons->Add(close_button, 0);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    // A multi-line box keeps Tab for itself; from the body it leads to the
    // buttons, as everywhere else in the dialog.
    Bind(wxEVT_CHAR_HOOK, [text, link_button, close_button](wxKeyEvent& event) {
        // Tab goes to the link button, or to Close when there is none; Shift+Tab goes to Close.
        // Ctrl+Tab matches neither modifier value and falls through to Skip().
        const int modifiers = event.GetModifiers();
        if (event.GetKeyCode() == WXK_TAB && wxWindow::FindFocus() == text &&
            (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT)) {
            const bool backward = modifiers == wxMOD_SHIFT;
            (backward || !link_button ? close_button : link_button)->SetFocus();
            // Returning without Skip() consumes the key, so the text box never handles it.
            return;
        }
        event.Skip();
    });

    SetAffirmativeId(wxID_OK);
    // There is no cancel button, so Escape is tied to Close and ends the dialog with the same
    // result.
    SetEscapeId(wxID_OK);
    SetSizer(sizer);
    expose_as_dialog(this);
    SetSize(wxSize(520, 360));
    CentreOnParent();

    // The body is what the screen reader must read first.
    text->SetFocus();
    text->SetInsertionPoint(0);
    // Repeated once pending events are processed, since showing the dialog can move the focus. The
    // call is queued on the dialog, so it is dropped if the dialog is destroyed first.
    CallAfter([text] {
        text->SetFocus();
        text->SetInsertionPoint(0);
        text->ShowPosition(0);
    });
}

}  // namespace tovrelle::ui
