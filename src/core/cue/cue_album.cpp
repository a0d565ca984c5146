// How the tracks of a sheet map onto its files: where each one ends, the
// audio hidden before the first track, and sheets whose files are the tracks.
#include "core/cue/cue.h"

#include <algorithm>
#include <set>

namespace tovrelle {

void finalize_cue_sheet(CueSheet& sheet, const std::vector<long long>& file_durations_ms) {
    auto& tracks = sheet.tracks;
    for (size_t i = 0; i < tracks.size(); ++i) {
        CueTrack& track = tracks[i];
        std::optional<long long> end;
        if (i + 1 < tracks.size() && tracks[i + 1].file_index == track.file_index) {
            end = tracks[i + 1].start_ms;
        }
        // Data on a mixed-mode disc follows the audio in the same image; the
        // audio track must stop where the data begins.
        for (const CueTrack& data : sheet.data_tracks) {
            if (data.file_index != track.file_index || data.start_ms <= track.start_ms) continue;
            if (!end || data.start_ms < *end) end = data.start_ms;
        }
        if (!end) {
            const auto file = static_cast<size_t>(std::max(0, track.file_index));
            const long long duration = file < file_durations_ms.size() ? file_durations_ms[file] : 0;
            if (duration != 0 && duration > track.start_ms) end = duration;
        }
        track.end_ms = end;
    }
}

void add_hidden_track(CueSheet& sheet) {
    if (sheet.tracks.empty() || sheet.tracks.front().hidden || cue_tracks_are_whole_files(sheet)) return;
    const CueTrack& first = sheet.tracks.front();
    if (first.start_ms <= CUE_HIDDEN_TRACK_MIN_MS) return;
    for (const CueTrack& data : sheet.data_tracks) {
        if (data.file_index == first.file_index && data.start_ms < first.start_ms) return;
    }
    CueTrack hidden;
    hidden.number = 0;
    hidden.title = _translate(CUE_HIDDEN_TRACK_TITLE);
    hidden.start_ms = 0;
    hidden.end_ms = first.start_ms;
    hidden.file_index = first.file_index;
    hidden.hidden = true;
    sheet.tracks.insert(sheet.tracks.begin(), std::move(hidden));
}

bool cue_tracks_are_whole_files(const CueSheet& sheet) {
    if (sheet.tracks.size() < 2) return false;
    std::set<int> files;
    for (const CueTrack& track : sheet.tracks) {
        if (!files.insert(track.file_index).second) return false;
    }
    return true;
}

int cue_audio_file_count(const CueSheet& sheet) {
    std::set<int> files;
    for (const CueTrack& track : sheet.tracks) files.insert(track.file_index);
    return static_cast<int>(files.size());
}

// Skipped data tracks still count: they keep their numbers on the disc, so
// the audio tracks of a mixed-mode disc read 2/10 ... 10/10, not 10/9.
int cue_numbered_track_count(const CueSheet& sheet) {
    const auto audio = std::count_if(sheet.tracks.begin(), sheet.tracks.end(),
                                     [](const CueTrack& track) { return !track.hidden; });
    return static_cast<int>(audio + static_cast<long>(sheet.data_tracks.size()));
}

std::string cue_track_audio(const CueSheet& sheet, const CueTrack& track) {
    if (sheet.files.size() > 1 && track.file_index >= 0 &&
        static_cast<size_t>(track.file_index) < sheet.files.size()) {
        return sheet.files[static_cast<size_t>(track.file_index)];
    }
    return sheet.audio_ref.value_or("");
}

}  // namespace tovrelle
