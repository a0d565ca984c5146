#pragma once
// Which video, audio and subtitle streams of an item go into a video output,
// in which order, and with which language, title and disposition flags.
//
// A track settings map is a Json object with exactly the keys "video_tracks",
// "audio_tracks" and "subtitle_tracks", each an ordered array of entries:
//   {ui_id, original_index, codec_name, language, title, keep, dispositions}
// where dispositions holds one flag per editable disposition of the type.
// An older entry form kept its flags (forced, comment, default...) as members
// of the entry itself; normalize_track_settings reads both.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/json.h"
#include "core/media/probe.h"

namespace tovrelle {

inline constexpr const char* TRACK_TYPE_VIDEO = "video";
inline constexpr const char* TRACK_TYPE_AUDIO = "audio";
inline constexpr const char* TRACK_TYPE_SUBTITLE = "subtitle";

// (track type, key in the map), in map order.
extern const std::vector<std::pair<std::string, std::string>> TRACK_TYPE_CONFIG_KEYS;

// Dispositions the user can edit, by track type, base ones first.
extern const std::vector<std::pair<std::string, std::vector<std::string>>> BASE_DISPOSITIONS_BY_TYPE;
extern const std::vector<std::pair<std::string, std::vector<std::string>>> ADVANCED_DISPOSITIONS_BY_TYPE;
extern const std::vector<std::pair<std::string, std::vector<std::string>>> EDITABLE_DISPOSITIONS_BY_TYPE;
// Streams with any of these set are not tracks for the user.
extern const std::vector<std::string> EXCLUDED_UI_DISPOSITIONS;
// Flags an older entry kept as its own members.
extern const std::vector<std::string> LEGACY_DISPOSITION_KEYS;

// "video_tracks" for "video"...; throws std::invalid_argument for an unknown type.
const std::string& track_settings_key(const std::string& track_type);
// The editable dispositions of a type ("video", "audio", "subtitle"), in order.
const std::vector<std::string>& editable_dispositions(const std::string& track_type);

bool is_ui_track_visible(const MediaTrack& track);
// The item's visible tracks of a type.
const std::vector<MediaTrack>& iter_media_tracks(const MediaMetadata& meta,
                                                 const std::string& track_type);

// One entry per visible track, kept, with the source's flags.
Json build_default_track_settings(const MediaMetadata& meta);

// Entry built from loose fields (what a stored entry or a dialog gives).
struct TrackEntryFields {
    std::optional<std::string> ui_id;     // absent: the index as text, "" without index
    std::optional<int> original_index;    // absent: -1
    std::string codec_name = "unknown";
    std::string language = "und";
    std::string title;
    bool keep = true;
    Json dispositions = Json::object();   // name -> flag; missing editable names are false
};
Json build_track_entry(const std::string& track_type, const TrackEntryFields& fields = {});
// Entry built from a probed track: its index, codec, language, title and flags.
Json build_track_entry(const std::string& track_type, const MediaTrack& track,
                       std::optional<std::string> ui_id = std::nullopt, bool keep = true);

// Reconciles stored settings (current or older form, or null) with the item's
// actual streams. Never changes its argument.
Json normalize_track_settings(const Json& track_settings, const MediaMetadata* meta = nullptr);
// What a conversion applies for this item.
Json get_effective_track_settings(const MediaMetadata& meta);
// Entries of a type ("video", "audio", "subtitle") whose keep is true, in order;
// an empty array when the settings are not a map.
Json get_kept_track_entries(const Json& track_settings, const std::string& track_type);

}  // namespace tovrelle
