#pragma once
// Tag and cover overrides: the catalogue of editable tags, the video content
// types, the editor's prefill, the overrides record and the ffmpeg arguments
// that write it. Pure functions, callable from any thread.
//
// Overrides record (Json): either {} ("nothing to apply") or
//   {"tags": {catalogue key: text, ...},          // "" clears that tag
//    "cover": {"action": "keep"|"replace"|"remove", "path": picture (replace only)}}
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/media/probe.h"

namespace tovrelle {

struct MetadataField {
    std::string key;    // ffmpeg global metadata key
    std::string label;  // untranslated message id
};
using MetadataFieldList = std::vector<MetadataField>;

// The seventeen editable tags in their fixed order (every writer walks it).
extern const MetadataFieldList METADATA_TAG_FIELDS;
extern const std::vector<std::string> METADATA_TAG_KEYS;

extern const MetadataFieldList AUDIO_METADATA_FIELDS;
extern const MetadataFieldList AUDIO_BATCH_FIELDS;
extern const MetadataFieldList VIDEO_FILM_FIELDS;
extern const MetadataFieldList VIDEO_SERIES_FIELDS;
extern const MetadataFieldList VIDEO_OTHER_FIELDS;
extern const MetadataFieldList VIDEO_SERIES_BATCH_FIELDS;

extern const std::vector<std::string> MULTILINE_TAG_KEYS;
extern const std::vector<std::string> NUMERIC_TAG_KEYS;

inline constexpr const char* CONTENT_TYPE_FILM = "film";
inline constexpr const char* CONTENT_TYPE_SERIES = "series";
inline constexpr const char* CONTENT_TYPE_OTHER = "other";

struct VideoContentType {
    std::string id;
    std::string label;               // untranslated message id
    const MetadataFieldList* fields;
};
extern const std::vector<VideoContentType> VIDEO_CONTENT_TYPES;

// Output formats whose cover the editor offers to set during a conversion.
extern const std::vector<std::string> COVER_CAPABLE_FORMATS;
// Container names (as probed) whose cover can be rewritten in place.
extern const std::vector<std::string> COVER_CAPABLE_CONTAINERS;
inline constexpr const char* COVER_STREAM_TITLE = "Album cover";
inline constexpr const char* COVER_ACTION_KEEP = "keep";
inline constexpr const char* COVER_ACTION_REPLACE = "replace";
inline constexpr const char* COVER_ACTION_REMOVE = "remove";
extern const std::vector<std::string> VALID_COVER_ACTIONS;

// The catalogue key a source tag name (any case) stands for, if any.
std::optional<std::string> catalogue_key_for_tag_alias(const std::string& source_tag_name);

const MetadataFieldList& fields_for_content_type(const std::string& content_type);
// "series" or "film".
std::string detect_content_type(const MediaFacts& meta);
bool format_supports_cover(const std::string& format_key);
bool source_supports_cover(const std::string& format_name);
// All seventeen catalogue keys, filled from a file's global tags.
Json read_prefill_tags(const Json& format_tags);

Json normalize_metadata_overrides(const Json& overrides);
// The record of stored JSON, through normalize_metadata_overrides.
MetadataOverrides metadata_overrides_from_json(const Json& overrides);
void from_json(const Json& json, MetadataOverrides& overrides);
// The normalised JSON form: {} when there is nothing to apply.
void to_json(Json& json, const MetadataOverrides& overrides);
// The tags as the JSON object build_tag_metadata_args takes.
Json tags_to_json(const MetadataOverrides& overrides);
bool overrides_are_effective(const Json& overrides);
bool has_metadata_overrides(const MediaMetadata& meta);
// The item's overrides, normalised; {} when there are none.
Json get_metadata_overrides(const MediaMetadata& meta);

// Season/episode or disc/track numbers read from the file name merged into a
// record. No match returns base_overrides unchanged.
Json overrides_with_detected_episode(const Json& base_overrides, const std::string& filename);
Json overrides_with_detected_track(const Json& base_overrides, const std::string& filename);
// kind "episode" or "track"; any other kind returns base_overrides unchanged.
Json overrides_with_detected_numbers(const Json& base_overrides, const std::string& filename,
                                     const std::string& kind);

// The record one file receives: the editor's record with the file's own
// numbers read from its name for `autodetect_kind` "track" or "episode", so
// shared fields come from the editor once and numbers from each file.
MetadataOverrides overrides_for_item(const MetadataOverrides& shared, const MediaMetadata& item,
                                     const std::string& autodetect_kind);

// "-metadata" "key=value" pairs in catalogue order; keys outside the catalogue
// are never written; an empty value clears the tag.
std::vector<std::string> build_tag_metadata_args(const Json& tags);
// "-disposition:v:N" "attached_pic" "-metadata:s:v:N" "title=Album cover"
std::vector<std::string> cover_stream_args(int output_video_index = 0);

}  // namespace tovrelle
