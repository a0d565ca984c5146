// Which streams of a video item go into its output: the track manager and the
// audio track chosen for extraction.
#include "core/media/track_editing.h"
#include "ui/dialogs/audio_extract_track_dialog.h"
#include "ui/dialogs/track_manager_dialog.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/media_list_view.h"

namespace tovrelle::ui {

// The manager opens on the clicked row alone, and its one configuration then replaces the track
// settings of each target row. A cancelled dialog leaves the items untouched.
void MainWindow::_on_manage_tracks(MediaKind kind, int menu_row, const std::vector<int>& target_rows) {
    auto& items = media_.items(kind);
    // Negative rows are refused here, before the casts to size_t below would turn them into huge
    // indexes. With 3 items, rows 0 to 2 pass.
    if (run_.busy() || menu_row < 0 || menu_row >= static_cast<int>(items.size())) return;
    TrackSettings configuration;
    {
        TrackManagerDialog dialog(this, items[static_cast<size_t>(menu_row)]);
        if (dialog.ShowModal() != wxID_OK) return;
        configuration = dialog.get_configuration();
    }
    const std::vector<int> targets = track_action_targets(menu_row, target_rows, items.size());
    MediaListView* list = _list_view(kind);
    for (const int row : targets) {
        MediaMetadata& item = items[static_cast<size_t>(row)];
        item.choices.track_settings = configuration;  // each item its own copy
        _set_list_row(list, row, item);
    }
    // With no targets there is nothing to announce, and front() on an empty vector would be
    // undefined.
    if (targets.empty()) return;
    const std::string name = items[static_cast<size_t>(targets.front())].filename;
    _announce_status(wxString::FromUTF8(track_settings_applied_status(static_cast<int>(targets.size()), name)));
}

// The track is picked on the clicked row, which serves as the reference for the others.
// assign_audio_track_by_position turns that pick into one record per matched row, so each item
// gets its own record rather than a copy of the chosen one.
void MainWindow::_on_choose_audio_track(MediaKind kind, int menu_row, const std::vector<int>& target_rows) {
    auto& items = media_.items(kind);
    if (run_.busy() || menu_row < 0 || menu_row >= static_cast<int>(items.size())) return;
    std::optional<AudioTrackChoice> chosen;
    {
        const MediaMetadata& reference = items[static_cast<size_t>(menu_row)];
        AudioExtractTrackDialog dialog(this, reference, reference.choices.audio_extract_track);
        if (dialog.ShowModal() != wxID_OK) return;
        chosen = dialog.get_selected_track();
    }
    if (!chosen) return;

    const std::vector<int> targets = track_action_targets(menu_row, target_rows, items.size());
    // Worked out in full before the loop writes, so the records come from the items as they were
    // before this action.
    const AudioTrackAssignments assignments = assign_audio_track_by_position(items, menu_row, targets, *chosen);
    MediaListView* list = _list_view(kind);
    for (const auto& [row, record] : assignments.records) {
        MediaMetadata& item = items[static_cast<size_t>(row)];
        item.choices.audio_extract_track = record;
        _set_list_row(list, row, item);
    }
    const int applied = static_cast<int>(assignments.records.size());
    // The wording follows the number of targets, not of records: with 3 targets and 2 records, the
    // group text is used with applied = 2. A single target gets the text naming the chosen track.
    const std::string status = targets.size() > 1 ? audio_track_applied_status(applied, assignments.unmatched)
                                                   : audio_track_selected_status(*chosen);
    _announce_status(wxString::FromUTF8(status));
}

}  // namespace tovrelle::ui
