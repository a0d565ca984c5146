#pragma once
// Which video, audio and subtitle streams of one item go into a video
// output, in which order and with which language, title and flags. Edits
// copies: the item changes only when the caller stores the configuration.
#include <wx/dialog.h>

#include "core/media/track_records.h"
#include "core/media/probe.h"

class wxNotebook;

namespace tovrelle::ui {

class TrackPanel;

class TrackManagerDialog final : public wxDialog {
public:
    TrackManagerDialog(wxWindow* parent, const MediaMetadata& file_meta);

    // The new track settings: {video_tracks, audio_tracks, subtitle_tracks},
    // each page's entries in its order with the keep its check boxes show.
    TrackSettings get_configuration();

private:
    void _on_apply(wxCommandEvent& event);
    void _on_char_hook(wxKeyEvent& event);

    wxNotebook* notebook_ = nullptr;
    TrackPanel* video_ = nullptr;
    TrackPanel* audio_ = nullptr;
    TrackPanel* subtitles_ = nullptr;
};

}  // namespace tovrelle::ui
