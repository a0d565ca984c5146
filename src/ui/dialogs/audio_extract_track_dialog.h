#pragma once
// The one audio stream kept when a video with several audio streams is
// converted to an audio format.
#include <wx/dialog.h>

#include <optional>
#include <vector>

#include "core/media/item_choices.h"
#include "core/media/probe.h"

namespace tovrelle::ui {

class TrackCheckList;

class AudioExtractTrackDialog final : public wxDialog {
public:
    // `current_selection`: the item's previous choice, shown selected when
    // its stream is still there.
    AudioExtractTrackDialog(wxWindow* parent, const MediaFacts& file_meta,
                            const std::optional<AudioTrackChoice>& current_selection = std::nullopt);

    // A copy of the chosen record; none when no row is selected.
    std::optional<AudioTrackChoice> get_selected_track() const;

private:
    std::vector<AudioTrackChoice> records_;
    TrackCheckList* list_ = nullptr;
};

}  // namespace tovrelle::ui
