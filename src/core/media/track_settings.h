#pragma once
// Which video, audio and subtitle streams of an item go into a video output,
// in which order, and with which language, title and disposition flags: the
// TrackSettings record (core/media/track_records.h), its defaults for an
// item, and its reconciliation with the item's actual streams.
//
// JSON form, used only where settings are stored or exchanged: an object with
// the keys "video_tracks", "audio_tracks" and "subtitle_tracks", each an
// ordered array of entries
//   {ui_id, original_index, codec_name, language, title, keep, dispositions}
// where dispositions holds one flag per editable disposition of the type.
// An older entry form kept its flags (forced, comment, default...) as members
// of the entry itself; read_track_settings reads both.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/json.h"
#include "core/media/probe.h"
#include "core/media/track_records.h"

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
const std::vector<MediaTrack>& iter_media_tracks(const MediaFacts& meta, const std::string& track_type);

// One entry per visible track, kept, with the source's flags.
TrackSettings build_default_track_settings(const MediaFacts& meta);

// Entry built from loose fields (what a stored entry or a dialog gives).
struct TrackEntryFields {
    std::optional<std::string> ui_id;     // absent: the index as text, "" without index
    std::optional<int> original_index;    // absent: -1
    std::string codec_name = UNKNOWN_CODEC;
    std::string language = UNDETERMINED_LANGUAGE;
    std::string title;
    bool keep = true;
    std::map<std::string, bool> dispositions;  // missing editable names are false; others dropped
};
TrackEntry build_track_entry(const std::string& track_type, const TrackEntryFields& fields = {});
// Entry built from a probed track: its index, codec, language, title and flags.
TrackEntry build_track_entry(const std::string& track_type, const MediaTrack& track,
                             std::optional<std::string> ui_id = std::nullopt, bool keep = true);

// Reconciles settings chosen on this or another item with the item's actual
// streams: the streams they name in their order, then the ones they do not
// name (kept); one default stream per type. An empty type drops every stream
// of that type.
TrackSettings normalize_track_settings(const TrackSettings& chosen, const MediaFacts& meta);
// What a conversion applies for this item: its choice reconciled, else the
// source's streams as they are (several defaults stand).
TrackSettings get_effective_track_settings(const MediaMetadata& meta);
// Entries of a type ("video", "audio", "subtitle") whose keep is true, in order.
TrackEntries get_kept_track_entries(const TrackSettings& track_settings, const std::string& track_type);

// ---- JSON boundary ----
void to_json(Json& json, const TrackEntry& entry);
void to_json(Json& json, const TrackSettings& settings);
// Stored settings of any form written so far (current, older, partial, or
// not a map at all: the item's defaults) reconciled with the item's streams;
// without an item, with none. Never fails.
TrackSettings read_track_settings(const Json& stored, const MediaFacts* meta = nullptr);

}  // namespace tovrelle
