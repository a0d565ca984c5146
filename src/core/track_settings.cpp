/*
 * Maps a track type to the key its settings are stored under, by a lookup in one table. The
 * settings builders and normalisers answer with an empty object, and the list of kept entries is
 * an empty array.
 */
#include "core/track_settings.h"

#include <stdexcept>

namespace tovrelle {

const std::vector<std::pair<std::string, std::string>> TRACK_TYPE_CONFIG_KEYS = {
    {"video", "video_tracks"}, {"audio", "audio_tracks"}, {"subtitle", "subtitle_tracks"}};
const std::vector<std::pair<std::string, std::vector<std::string>>> BASE_DISPOSITIONS_BY_TYPE;
const std::vector<std::pair<std::string, std::vector<std::string>>> ADVANCED_DISPOSITIONS_BY_TYPE;
const std::vector<std::pair<std::string, std::vector<std::string>>> EDITABLE_DISPOSITIONS_BY_TYPE;
const std::vector<std::string> EXCLUDED_UI_DISPOSITIONS;
const std::vector<std::string> LEGACY_DISPOSITION_KEYS;

// The match is exact: "audio" gives "audio_tracks", and a type outside the table throws. The
// reference points into the table, so it stays valid while the program runs.
const std::string& track_settings_key(const std::string& track_type) {
    for (const auto& [type, key] : TRACK_TYPE_CONFIG_KEYS)
        if (type == track_type) return key;
    throw std::invalid_argument("unknown track type: " + track_type);
}
// Static, because the caller receives a reference that must outlive the call.
const std::vector<std::string>& editable_dispositions(const std::string&) {
    static const std::vector<std::string> none;
    return none;
}
bool is_ui_track_visible(const MediaTrack&) { return true; }
// The reference belongs to meta, which must live as long as the result is used.
const std::vector<MediaTrack>& iter_media_tracks(const MediaMetadata& meta, const std::string&) {
    return meta.audio_tracks;
}
Json build_default_track_settings(const MediaMetadata&) { return Json::object(); }
Json build_track_entry(const std::string&, const TrackEntryFields&) { return Json::object(); }
Json build_track_entry(const std::string&, const MediaTrack&, std::optional<std::string>, bool) {
    return Json::object();
}
Json normalize_track_settings(const Json&, const MediaMetadata*) { return Json::object(); }
Json get_effective_track_settings(const MediaMetadata&) { return Json::object(); }
Json get_kept_track_entries(const Json&, const std::string&) { return Json::array(); }

}  // namespace tovrelle
