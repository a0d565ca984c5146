/*
 * Lets the user pick one audio track of a media file from a list. The constructor turns the file's
 * tracks into records, shows one row per record and preselects the earlier choice when it can be
 * matched. Row numbers and record positions are the same, and get_selected_track() relies on that
 * to turn the selected row back into a record.
 */
#include "ui/dialogs/audio_extract_track_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "core/media/track_editing.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/text.h"
#include "ui/widgets/track_check_list.h"

namespace tovrelle::ui {

AudioExtractTrackDialog::AudioExtractTrackDialog(wxWindow* parent, const MediaFacts& file_meta,
                                                 const std::optional<AudioTrackChoice>& current_selection)
    : wxDialog(parent, wxID_ANY, tr("Choose Audio Track...") + " - " + wxString::FromUTF8(file_meta.filename),
               wxDefaultPosition, wxSize(640, 420), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // Filled once, before the rows are made from it. Sorting or filtering only the list or only
    // the records would make a row return the wrong track.
    for (const auto& track : file_meta.audio_tracks) records_.push_back(serialize_audio_track(track));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* intro = new wxStaticText(this, wxID_ANY, tr("Select the audio track to extract. Only one track can be kept."));
    sizer->Add(intro, 0, wxALL, 10);
    list_ = new TrackCheckList(this, {}, {{tr("Audio Track"), 580}});
    for (const auto& record : records_) list_->append_row(false, {wxString::FromUTF8(audio_track_line(record))});
    sizer->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);

    add_dialog_buttons(this, sizer, tr("Apply"), tr("Apply audio extraction track"),
                       tr("Cancel audio extraction track"));
    SetSizer(sizer);

    set_accessible(list_, tr("Audio extraction tracks list"), tr("Select the single audio track to extract."));
    // Enter on a row chooses it, as a list box's double click does.
    list_->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) {
        // An activation with no selected row is ignored, so this path cannot accept the dialog
        // without a choice.
        if (list_->selected_row() >= 0) EndModal(wxID_OK);
    });
    // The instruction above the list is plain text the focus never reaches.
    expose_as_dialog(this, tr("Audio extract track dialog"), std::vector<wxWindow*>{intro});

    // Tests whether a row was found, not its number: row 0 is a valid match. Without a match,
    // nothing is preselected here.
    if (const auto row = initial_audio_track_row(records_, current_selection))
        list_->select_only(static_cast<int>(*row));
    SetSize(wxSize(640, 420));
    CentreOnParent();
    list_->SetFocus();
}

std::optional<AudioTrackChoice> AudioExtractTrackDialog::get_selected_track() const {
    const int row = list_->selected_row();
    // A negative row means no selection and must be ruled out before the cast to size_t. With
    // three records, rows 0 to 2 return a track and anything else returns none.
    if (row < 0 || static_cast<size_t>(row) >= records_.size()) return std::nullopt;
    return records_[static_cast<size_t>(row)];
}

}  // namespace tovrelle::ui
