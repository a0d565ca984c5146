/*
 * Turns one media item into the texts of its list row. An item with a cue sheet takes its details
 * from the sheet and its status from the cue error; any other takes its summary, then its probe
 * error or, without one, the label built from the choices made for it. Nothing is kept between
 * calls, so a change to an item shows only once its texts are built again.
 */
#include "ui/models/media_list_texts.h"

#include <algorithm>

#include "core/cue/cue.h"
#include "core/base/i18n.h"
#include "core/media/metadata_edit.h"
#include "core/base/text_utils.h"
#include "core/base/value_reading.h"

namespace tovrelle {
namespace {

// A choice counts once the user made one: an empty map means none.
bool has_track_choice(const MediaMetadata& item) { return item.choices.track_settings.has_value(); }

}  // namespace

std::string get_media_status_label(const MediaMetadata& item) {
    std::vector<std::string> markers;
    if (has_track_choice(item)) markers.push_back(_translate("Tracks"));
    if (item.choices.audio_extract_track) markers.push_back(_translate("Audio Track"));
    if (has_metadata_overrides(item)) markers.push_back(_translate("Metadata"));

    std::string base = _translate("Ready");
    if (item.choices.output_override) {
        // The summary follows the upper-cased format after a space: "mp3" with "CBR 192k" gives
        // "MP3 CBR 192k". A missing or empty summary leaves the format alone, without a trailing
        // space.
        std::string description = to_upper_ascii(item.choices.output_override->format);
        if (const auto summary = read_string_member(item.choices.output_override->settings, "summary");
            summary && !summary->empty())
            description += " " + *summary;
        base = _translatef("Output: {desc}", {{"desc", description}});
    }
    if (markers.empty()) return base;
    std::string joined;
    // `joined` is empty only before the first marker, so two markers give "Ready (+Tracks,
    // Metadata)".
    for (const auto& marker : markers) joined += (joined.empty() ? "" : ", ") + marker;
    return base + " (+" + joined + ")";
}

MediaRowTexts build_media_row_texts(const MediaMetadata& item) {
    MediaRowTexts texts;
    texts.filename = item.filename;
    if (item.cue_sheet) {
        const std::string album =
            item.cue_sheet->album.empty() ? _translate("Unknown album") : item.cue_sheet->album;
        const std::string count = std::to_string(item.cue_sheet->tracks.size());
        // The number of audio files is named only above one: 12 tracks in 2 files read "2 files,
        // 12 tracks (CUE)", in one file just "12 tracks (CUE)".
        const int files = cue_audio_file_count(*item.cue_sheet);
        texts.details = files > 1 ? _translatef("{album} \u2014 {files} files, {count} tracks (CUE)",
                                                {{"album", album}, {"files", std::to_string(files)}, {"count", count}})
                                  : _translatef("{album} \u2014 {count} tracks (CUE)", {{"album", album}, {"count", count}});
        texts.status = item.cue_error.empty() ? _translate("To split") : item.cue_error;
        return texts;
    }
    texts.details = item.get_summary();
    texts.status = item.probe_error.empty() ? get_media_status_label(item) : item.probe_error;
    return texts;
}

}  // namespace tovrelle
