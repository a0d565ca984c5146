// A sheet made from what a media file carries (its cuesheet tag or its
// chapter marks), and the track list shown before such a file is split.
#include <cmath>
#include <cstdio>

#include "core/base/value_reading.h"
#include "core/cue/cue.h"

namespace tovrelle {
namespace {

std::string tag_text(const Json& tags, std::string_view key) {
    if (!tags.is_object()) return {};
    return read_string_member(tags, key).value_or("");
}

}  // namespace

std::optional<CueSheet> build_embedded_cue_sheet(const EmbeddedCueSource& source) {
    CueSheet sheet;
    if (!source.cue_text.empty()) sheet = parse_cue_text(source.cue_text);
    else if (source.chapters.is_array() && !source.chapters.empty()) sheet = cuesheet_from_chapters(source.chapters);
    else return std::nullopt;
    // A sheet with an unreadable INDEX time would cut every track after it
    // in the wrong place: not usable.
    if (sheet.tracks.empty() || sheet.bad_index_line != 0) return std::nullopt;

    // Whatever FILE lines the tag names, the audio is the file that carries
    // it: every track is cut from that one file.
    sheet.audio_ref = source.file_path;
    sheet.files = {source.file_path};
    sheet.multi_file = false;
    for (auto& track : sheet.tracks) track.file_index = 0;
    sheet.data_tracks.clear();

    if (sheet.album.empty()) sheet.album = tag_text(source.format_tags, "album");
    if (sheet.album_performer.empty()) {
        sheet.album_performer = tag_text(source.format_tags, "album_artist");
        if (sheet.album_performer.empty()) sheet.album_performer = tag_text(source.format_tags, "artist");
    }
    const double seconds = source.duration_seconds;
    const long long total_ms = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1000.0) : 0;
    finalize_tracks(sheet.tracks, total_ms);
    return sheet;
}

std::string format_cue_preview_time(std::optional<long long> ms) {
    if (!ms || *ms < 0) return "?";
    const long long seconds = *ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

std::string build_cue_preview_text(const CueSheet& sheet) {
    const std::string album = sheet.album.empty() ? _translate("Unknown album") : sheet.album;
    std::string text = _translatef("{album} \u2014 {count} tracks",
                                   {{"album", album}, {"count", std::to_string(sheet.tracks.size())}});
    text += "\n";
    for (const CueTrack& track : sheet.tracks) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", track.number);
        const std::string title =
            track.title.empty() ? _translatef("Track {number}", {{"number", std::to_string(track.number)}})
                                : track.title;
        text += "\n" + std::string(number) + ". " + title + "  (" + format_cue_preview_time(track.start_ms) +
                " \u2192 " + format_cue_preview_time(track.end_ms) + ")";
    }
    return text;
}

}  // namespace tovrelle
