/*
 * Edits the streams of one file on three notebook pages, one TrackPanel for each type. The
 * constructor hands each panel its part of the effective settings, and from then on the panels
 * hold the edits. Apply checks the video page and ends the modal loop with wxID_OK; it stores
 * nothing. get_configuration() gathers the result from the panels' controls, so it has to be
 * called before the dialog is destroyed.
 */
#include "ui/dialogs/track_manager_dialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/media/track_settings.h"
#include "ui/dialogs/track_panel.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/text.h"
#include "ui/widgets/track_check_list.h"

namespace tovrelle::ui {

TrackManagerDialog::TrackManagerDialog(wxWindow* parent, const MediaMetadata& file_meta)
    : wxDialog(parent, wxID_ANY, tr("Track Manager") + " - " + wxString::FromUTF8(file_meta.filename),
               wxDefaultPosition, wxSize(860, 700), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // An item never edited starts with every stream kept, in file order.
    const TrackSettings working = get_effective_track_settings(file_meta);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    notebook_ = new wxNotebook(this, wxID_ANY);
    // The notebook is the parent of the panels and destroys them; the members are plain pointers
    // for later access.
    video_ = new TrackPanel(notebook_, working.video, TRACK_TYPE_VIDEO);
    audio_ = new TrackPanel(notebook_, working.audio, TRACK_TYPE_AUDIO);
    subtitles_ = new TrackPanel(notebook_, working.subtitle, TRACK_TYPE_SUBTITLE);
    notebook_->AddPage(video_, tr("Video Tracks"));
    notebook_->AddPage(audio_, tr("Audio Tracks"));
    notebook_->AddPage(subtitles_, tr("Subtitles"));
    sizer->Add(notebook_, 1, wxEXPAND | wxALL, 10);

    auto* hint = new wxStaticText(this, wxID_ANY, tr("Shortcuts: Ctrl+Up/Down to reorder, Space to toggle."));
    hint->SetForegroundColour(wxColour(100, 100, 100));
    sizer->Add(hint, 0, wxLEFT | wxRIGHT, 10);

    const DialogButtons buttons =
        add_dialog_buttons(this, sizer, tr("Apply"), tr("Apply track settings"), tr("Cancel track settings"));
    SetSizer(sizer);

    set_accessible(notebook_, tr("Track categories"));
    set_accessible(hint, tr("Keyboard shortcuts hint"));
    buttons.ok->Bind(wxEVT_BUTTON, &TrackManagerDialog::_on_apply, this);
    Bind(wxEVT_CHAR_HOOK, &TrackManagerDialog::_on_char_hook, this);
    // Announced by its title, which names the file.
    expose_as_dialog(this, tr("Track manager dialog"));

    SetSize(wxSize(860, 700));
    CentreOnParent();
    video_->list()->SetFocus();
}

void TrackManagerDialog::_on_char_hook(wxKeyEvent& event) {
    // The track lists take Ctrl+Page Down and Up for themselves, so the
    // notebook never sees them: the pages are switched here, from anywhere.
    const int key = event.GetKeyCode();
    // The modifiers must be exactly Ctrl: with Shift or Alt held as well, the key goes on to the
    // focused control.
    if (event.GetModifiers() == wxMOD_CONTROL && (key == WXK_PAGEDOWN || key == WXK_PAGEUP)) {
        const int pages = static_cast<int>(notebook_->GetPageCount());
        // Adding pages - 1 steps back without a negative operand for %. With three pages, Page Up
        // on page 0 gives (0 + 2) % 3 = 2, and Page Down on page 2 gives (2 + 1) % 3 = 0.
        const int page = (notebook_->GetSelection() + (key == WXK_PAGEDOWN ? 1 : pages - 1)) % pages;
        notebook_->SetSelection(static_cast<size_t>(page));
        if (auto* panel = dynamic_cast<TrackPanel*>(notebook_->GetPage(static_cast<size_t>(page))))
            panel->list()->SetFocus();
        return;
    }
    event.Skip();
}

void TrackManagerDialog::_on_apply(wxCommandEvent&) {
    // Audio and subtitles are not checked, so those pages may end with nothing kept. Returning
    // before EndModal() leaves the dialog open with its edits intact.
    if (!video_->has_any_kept_tracks()) {
        wxMessageBox(tr("At least one video track must be kept."), tr("Warning"), wxOK | wxICON_WARNING, this);
        return;
    }
    EndModal(wxID_OK);
}

// Not const, because each panel first copies its check boxes into its model.
TrackSettings TrackManagerDialog::get_configuration() {
    TrackSettings configuration;
    configuration.video = video_->get_tracks_config();
    configuration.audio = audio_->get_tracks_config();
    configuration.subtitle = subtitles_->get_tracks_config();
    return configuration;
}

}  // namespace tovrelle::ui
