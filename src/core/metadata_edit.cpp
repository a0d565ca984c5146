/*
 * Gives fixed neutral answers to questions about editing metadata: the tables are
 * default-constructed, the yes/no questions return false, and the functions that build tags or
 * arguments return an empty object or list. The functions keep no state and need no call order.
 * The only argument that affects a result is `base`, which is handed back unchanged.
 */
#include "core/metadata_edit.h"

namespace tovrelle {

const MetadataFieldList METADATA_TAG_FIELDS;
const std::vector<std::string> METADATA_TAG_KEYS;
const MetadataFieldList AUDIO_METADATA_FIELDS;
const MetadataFieldList AUDIO_BATCH_FIELDS;
const MetadataFieldList VIDEO_FILM_FIELDS;
const MetadataFieldList VIDEO_SERIES_FIELDS;
const MetadataFieldList VIDEO_OTHER_FIELDS;
const MetadataFieldList VIDEO_SERIES_BATCH_FIELDS;
const std::vector<std::string> MULTILINE_TAG_KEYS;
const std::vector<std::string> NUMERIC_TAG_KEYS;
const std::vector<VideoContentType> VIDEO_CONTENT_TYPES;
const std::vector<std::string> COVER_CAPABLE_FORMATS;
const std::vector<std::string> COVER_CAPABLE_CONTAINERS;
const std::vector<std::string> VALID_COVER_ACTIONS;

std::optional<std::string> catalogue_key_for_tag_alias(const std::string&) { return std::nullopt; }
// The reference points to a table at namespace scope, so it stays valid until the program exits.
// Another file's static initialiser must not rely on it, as it may run before the table is built.
const MetadataFieldList& fields_for_content_type(const std::string&) { return VIDEO_FILM_FIELDS; }
std::string detect_content_type(const MediaMetadata&) { return CONTENT_TYPE_FILM; }
bool format_supports_cover(const std::string&) { return false; }
bool source_supports_cover(const std::string&) { return false; }
Json read_prefill_tags(const Json&) { return Json::object(); }
Json normalize_metadata_overrides(const Json&) { return Json::object(); }
bool overrides_are_effective(const Json&) { return false; }
bool has_metadata_overrides(const MediaMetadata&) { return false; }
Json get_metadata_overrides(const MediaMetadata&) { return Json::object(); }
// Returned by value: a caller may change the result without touching its own `base`.
Json overrides_with_detected_episode(const Json& base, const std::string&) { return base; }
Json overrides_with_detected_track(const Json& base, const std::string&) { return base; }
Json overrides_with_detected_numbers(const Json& base, const std::string&, const std::string&) {
    return base;
}
std::vector<std::string> build_tag_metadata_args(const Json&) { return {}; }
std::vector<std::string> cover_stream_args(int) { return {}; }

}  // namespace tovrelle
