/*
 * Turns a user's tag and cover edits into one normalised record and then into ffmpeg arguments.
 * The catalogue of editable tags sits at the centre: its order decides the key list, the prefill,
 * the normalised tags and the argument order. Raw JSON passes through the normaliser, which drops
 * unknown keys and settles the cover action, before it becomes the typed record; converting back
 * gives the same JSON form. Numbers found in a file name are merged into the JSON form, which is
 * then normalised again. The shared state is constant tables, filled from top to bottom at
 * start-up, so a list built from the catalogue has to be defined below it.
 */
#include "core/media/metadata_edit.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/media/episode_parse.h"
#include "core/base/i18n.h"
#include "core/base/text_utils.h"
#include "core/base/value_reading.h"
#include "core/formats/format_facts.h"

namespace tovrelle {

namespace {

// A stored value as the text ffmpeg receives: strings as they are, numbers
// and flags in their JSON spelling (a season typed as 2 is written "2").
std::string value_as_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // Without this case dump() would give the word "null" as the tag's text.
    if (value.is_null()) return {};
    return value.dump();
}

// Source tag name (lower case) -> catalogue key.
const std::vector<std::pair<std::string, std::string>>& tag_aliases() {
    // Aliases are spelled in lower case because the lookup lowers only the name it is given; an
    // entry with a capital would never match.
    static const std::vector<std::pair<std::string, std::string>> aliases = {
        {"title", "title"},
        {"artist", "artist"},
        {"album", "album"},
        {"album_artist", "album_artist"},
        {"albumartist", "album_artist"},
        {"album artist", "album_artist"},
        {"composer", "composer"},
        {"date", "date"},
        {"year", "date"},
        {"track", "track"},
        {"tracknumber", "track"},
        {"disc", "disc"},
        {"discnumber", "disc"},
        {"genre", "genre"},
        {"comment", "comment"},
        {"description", "description"},
        {"synopsis", "description"},
        {"show", "show"},
        {"tvshow", "show"},
        {"season_number", "season_number"},
        {"season", "season_number"},
        {"episode_id", "episode_id"},
        {"episode", "episode_id"},
        {"episode_sort", "episode_id"},
        {"grouping", "grouping"},
        {"copyright", "copyright"},
        {"lyrics", "lyrics"},
        {"unsyncedlyrics", "lyrics"},
        {"unsynced lyrics", "lyrics"},
    };
    return aliases;
}

// Tag names that only series carry.
const std::vector<std::string> SERIES_TAG_NAMES = {
    "show", "season", "tvshow", "episode", "episode_id", "episode_sort", "season_number"};

// The result follows the order of `keys`, not of the catalogue, and a key the catalogue lacks is
// skipped silently. It reads METADATA_TAG_FIELDS, so namespace-level lists that call it must be
// defined after that table in this file.
MetadataFieldList fields_of(const std::vector<std::string>& keys) {
    MetadataFieldList fields;
    for (const auto& key : keys)
        for (const auto& field : METADATA_TAG_FIELDS)
            if (field.key == key) fields.push_back(field);
    return fields;
}

// Returns a copy, so the callers can add detected numbers without changing the record they were
// given.
Json tags_of(const Json& record) {
    if (const Json* tags = find_object_member(record, "tags")) return *tags;
    return Json::object();
}

Json cover_of(const Json& record) {
    if (const Json* cover = find_object_member(record, "cover")) return *cover;
    return Json{{"action", COVER_ACTION_KEEP}};
}

}  // namespace

// Moving an entry changes the order in which tags are normalised and written. The tables below
// copy from this one during start-up, so it has to stay above them.
const MetadataFieldList METADATA_TAG_FIELDS = {
    {"title", N_("Title")},
    {"artist", N_("Artist")},
    {"album", N_("Album")},
    {"album_artist", N_("Album artist")},
    {"composer", N_("Composer")},
    {"date", N_("Year")},
    {"track", N_("Track number")},
    {"disc", N_("Disc number")},
    {"genre", N_("Genre")},
    {"comment", N_("Comment")},
    {"grouping", N_("Grouping")},
    {"copyright", N_("Copyright")},
    {"lyrics", N_("Lyrics")},
    {"description", N_("Synopsis")},
    {"show", N_("Series")},
    {"season_number", N_("Season")},
    {"episode_id", N_("Episode")},
};

// Derived from the catalogue, so a new entry there also reaches the prefill, the normaliser and
// the argument builder.
const std::vector<std::string> METADATA_TAG_KEYS = [] {
    std::vector<std::string> keys;
    for (const auto& field : METADATA_TAG_FIELDS) keys.push_back(field.key);
    return keys;
}();

const MetadataFieldList AUDIO_METADATA_FIELDS =
    fields_of({"title", "artist", "album", "album_artist", "composer", "date", "track", "disc",
               "genre", "comment", "grouping", "copyright", "lyrics"});
// The audio list without title, track, disc and lyrics.
const MetadataFieldList AUDIO_BATCH_FIELDS =
    fields_of({"artist", "album", "album_artist", "composer", "date", "genre", "comment",
               "grouping", "copyright"});
const MetadataFieldList VIDEO_FILM_FIELDS = {
    {"title", N_("Title")},
    {"date", N_("Year")},
    {"genre", N_("Genre")},
    {"description", N_("Synopsis")},
    {"comment", N_("Comment")},
};
// Spelled out instead of built with fields_of, which would copy the catalogue label "Title" where
// this list needs "Episode title".
const MetadataFieldList VIDEO_SERIES_FIELDS = {
    {"title", N_("Episode title")},
    {"show", N_("Series")},
    {"season_number", N_("Season")},
    {"episode_id", N_("Episode")},
    {"date", N_("Year")},
    {"genre", N_("Genre")},
    {"description", N_("Synopsis")},
    {"comment", N_("Comment")},
};
const MetadataFieldList VIDEO_OTHER_FIELDS = {
    {"title", N_("Title")},
    {"date", N_("Year")},
    {"genre", N_("Genre")},
    {"comment", N_("Comment")},
};
const MetadataFieldList VIDEO_SERIES_BATCH_FIELDS = {
    {"show", N_("Series")},
    {"date", N_("Year")},
    {"genre", N_("Genre")},
    {"comment", N_("Comment")},
};

const std::vector<std::string> MULTILINE_TAG_KEYS = {"lyrics"};
const std::vector<std::string> NUMERIC_TAG_KEYS = {"season_number"};

// Each entry points at one of the lists above and does not own it; those lists live as long as the
// program.
const std::vector<VideoContentType> VIDEO_CONTENT_TYPES = {
    {CONTENT_TYPE_FILM, N_("Film"), &VIDEO_FILM_FIELDS},
    {CONTENT_TYPE_SERIES, N_("TV series"), &VIDEO_SERIES_FIELDS},
    {CONTENT_TYPE_OTHER, N_("Other"), &VIDEO_OTHER_FIELDS},
};

// format_supports_cover lowers its argument before searching here, so only lower-case keys can
// match.
const std::vector<std::string> COVER_CAPABLE_FORMATS = [] {
    std::vector<std::string> keys;
    for (const auto& facts : all_format_facts()) {
        if (facts.cover_in_editor) keys.emplace_back(facts.key);
    }
    return keys;
}();
const std::vector<std::string> COVER_CAPABLE_CONTAINERS = {"m4a",  "mov",  "mp3",     "mp4",
                                                           "flac", "ipod", "matroska"};
const std::vector<std::string> VALID_COVER_ACTIONS = {COVER_ACTION_KEEP, COVER_ACTION_REPLACE,
                                                      COVER_ACTION_REMOVE};

// For example "ALBUMARTIST" is lowered to "albumartist" and gives "album_artist".
std::optional<std::string> catalogue_key_for_tag_alias(const std::string& source_tag_name) {
    const std::string name = to_lower_ascii(source_tag_name);
    for (const auto& [alias, key] : tag_aliases())
        if (alias == name) return key;
    return std::nullopt;
}

// An unknown or empty type gets the film list. The reference is to a namespace-level list, so it
// stays valid after the call.
const MetadataFieldList& fields_for_content_type(const std::string& content_type) {
    for (const auto& type : VIDEO_CONTENT_TYPES)
        if (type.id == content_type) return *type.fields;
    return VIDEO_FILM_FIELDS;
}

// Tags are tried before the name, and the presence of one series tag is enough, whatever its
// value. CONTENT_TYPE_OTHER is never returned from here.
std::string detect_content_type(const MediaFacts& meta) {
    if (meta.format_tags.is_object())
        for (const auto& item : meta.format_tags.items())
            if (contains(SERIES_TAG_NAMES, to_lower_ascii(item.key()))) return CONTENT_TYPE_SERIES;
    // The parser looks only at the last path component, so "S01E02/clip.mkv" is judged by "clip"
    // and counts as a film.
    const std::string& name = meta.full_path.empty() ? meta.filename : meta.full_path;
    if (parse_episode_from_filename(name)) return CONTENT_TYPE_SERIES;
    return CONTENT_TYPE_FILM;
}

bool format_supports_cover(const std::string& format_key) {
    return !format_key.empty() && contains(COVER_CAPABLE_FORMATS, to_lower_ascii(format_key));
}

// The probed name may be a comma-separated list, and one capable entry is enough.
bool source_supports_cover(const std::string& format_name) {
    const std::string name = to_lower_ascii(format_name);
    if (name.empty()) return false;
    size_t start = 0;
    while (start <= name.size()) {
        // With no comma left, the end of the text closes the last entry and the next start lies
        // past the end, which stops the loop. For "x,flac" the entries are [0,1) and [2,6), and
        // the second matches.
        const size_t comma = std::min(name.find(',', start), name.size());
        if (contains(COVER_CAPABLE_CONTAINERS, trim_blanks(name.substr(start, comma - start))))
            return true;
        start = comma + 1;
    }
    // Also accepts an entry that merely contains one of these two names.
    return name.find("mp4") != std::string::npos || name.find("matroska") != std::string::npos;
}

Json read_prefill_tags(const Json& format_tags) {
    Json prefill = Json::object();
    // Every key is set to a text first, which fixes the order and lets the loop below take a
    // string reference without a type error.
    for (const auto& key : METADATA_TAG_KEYS) prefill[key] = "";
    if (!format_tags.is_object()) return prefill;
    for (const auto& item : format_tags.items()) {
        const auto key = catalogue_key_for_tag_alias(item.key());
        // The first source tag with a value wins; an empty one leaves the key
        // open for a later alias.
        if (key && prefill[*key].get_ref<const std::string&>().empty())
            prefill[*key] = value_as_text(item.value());
    }
    return prefill;
}

bool overrides_are_effective(const Json& overrides) {
    if (!overrides.is_object()) return false;
    // A tag holding "" counts too, since clearing a tag is a change.
    if (const Json* tags = find_object_member(overrides, "tags"); tags && !tags->empty()) return true;
    if (const Json* found = find_object_member(overrides, "cover")) {
        const Json& cover = *found;
        const std::string action =
            cover.contains("action") ? to_lower_ascii(value_as_text(cover["action"])) : "";
        return !action.empty() && action != COVER_ACTION_KEEP;
    }
    return false;
}

Json normalize_metadata_overrides(const Json& overrides) {
    if (!overrides.is_object()) return Json::object();

    Json tags = Json::object();
    if (const Json* found = find_object_member(overrides, "tags")) {
        const Json& source = *found;
        // Walking the catalogue instead of the source puts the tags in fixed order and drops
        // foreign keys. Null means not set, while "" is kept as a request to clear. The contains
        // test must come first, because reading a missing key of a const Json is undefined.
        for (const auto& key : METADATA_TAG_KEYS)
            if (source.contains(key) && !source[key].is_null()) tags[key] = value_as_text(source[key]);
    }

    std::string action = COVER_ACTION_KEEP;
    std::string path;
    if (const Json* found = find_object_member(overrides, "cover")) {
        const Json& cover = *found;
        if (cover.contains("action")) action = to_lower_ascii(value_as_text(cover["action"]));
        if (action.empty()) action = COVER_ACTION_KEEP;
        if (cover.contains("path")) path = value_as_text(cover["path"]);
    }
    if (!contains(VALID_COVER_ACTIONS, action)) action = COVER_ACTION_KEEP;
    // A replacement without a picture falls back to keep; with no tags either, {"cover":
    // {"action": "Replace", "path": ""}} ends as {}.
    if (action == COVER_ACTION_REPLACE && path.empty()) action = COVER_ACTION_KEEP;

    Json cover = Json{{"action", action}};
    if (action == COVER_ACTION_REPLACE) cover["path"] = path;
    Json record = Json{{"tags", std::move(tags)}, {"cover", std::move(cover)}};
    // A record that changes nothing becomes {}, so callers can test for it with empty().
    return overrides_are_effective(record) ? record : Json::object();
}

MetadataOverrides metadata_overrides_from_json(const Json& overrides) {
    const Json record = normalize_metadata_overrides(overrides);
    MetadataOverrides result;
    // An empty record has neither "tags" nor "cover", so the reads below depend on this return. In
    // any other record both exist and every tag value is a string.
    if (record.empty()) return result;
    for (const auto& [key, value] : record["tags"].items()) result.tags.emplace_back(key, value.get<std::string>());
    result.cover.action = record["cover"]["action"].get<std::string>();
    if (record["cover"].contains("path")) result.cover.path = record["cover"]["path"].get<std::string>();
    return result;
}

// Found by the JSON library through the record's namespace, so get<MetadataOverrides>() normalises
// as well.
void from_json(const Json& json, MetadataOverrides& overrides) { overrides = metadata_overrides_from_json(json); }

Json tags_to_json(const MetadataOverrides& overrides) {
    Json tags = Json::object();
    for (const auto& [key, value] : overrides.tags) tags[key] = value;
    return tags;
}

void to_json(Json& json, const MetadataOverrides& overrides) {
    // Assigns an object explicitly, since a new Json value would otherwise stay null.
    if (overrides.empty()) {
        json = Json::object();
        return;
    }
    Json cover = Json{{"action", overrides.cover.action}};
    if (overrides.cover.action == COVER_ACTION_REPLACE) cover["path"] = overrides.cover.path;
    json = Json{{"tags", tags_to_json(overrides)}, {"cover", std::move(cover)}};
}

bool has_metadata_overrides(const MediaMetadata& meta) { return !meta.choices.metadata_overrides.empty(); }

Json get_metadata_overrides(const MediaMetadata& meta) { return Json(meta.choices.metadata_overrides); }

// Detected numbers replace those in the base record, and other tags and the cover stay. Leading
// zeros are lost: "S01E05" gives "1" and "5".
Json overrides_with_detected_episode(const Json& base_overrides, const std::string& filename) {
    const auto episode = parse_episode_from_filename(filename);
    if (!episode) return base_overrides;
    Json tags = tags_of(base_overrides);
    tags["season_number"] = std::to_string(episode->season);
    tags["episode_id"] = std::to_string(episode->episode);
    return normalize_metadata_overrides(Json{{"tags", tags}, {"cover", cover_of(base_overrides)}});
}

Json overrides_with_detected_track(const Json& base_overrides, const std::string& filename) {
    const auto track = parse_track_from_filename(filename);
    if (!track) return base_overrides;
    Json tags = tags_of(base_overrides);
    tags["track"] = std::to_string(track->track);
    // Disc 0 means the name did not really number discs: the disc tag is left alone.
    if (track->disc && *track->disc != 0) tags["disc"] = std::to_string(*track->disc);
    // New keys are appended at the end, and normalising restores catalogue order: {"genre",
    // "track"} becomes {"track", "genre"}.
    return normalize_metadata_overrides(Json{{"tags", tags}, {"cover", cover_of(base_overrides)}});
}

Json overrides_with_detected_numbers(const Json& base_overrides, const std::string& filename,
                                     const std::string& kind) {
    if (kind == "episode") return overrides_with_detected_episode(base_overrides, filename);
    if (kind == "track") return overrides_with_detected_track(base_overrides, filename);
    return base_overrides;
}

MetadataOverrides overrides_for_item(const MetadataOverrides& shared, const MediaMetadata& item,
                                     const std::string& autodetect_kind) {
    if (autodetect_kind.empty()) return shared;
    // The shared record goes to JSON, takes this file's numbers and comes back as a new record, so
    // `shared` can serve the next file unchanged.
    return metadata_overrides_from_json(overrides_with_detected_numbers(Json(shared), item.full_path.empty() ? item.filename : item.full_path, autodetect_kind));
}

std::vector<std::string> build_tag_metadata_args(const Json& tags) {
    std::vector<std::string> args;
    if (!tags.is_object()) return args;
    for (const auto& key : METADATA_TAG_KEYS) {
        // An absent key adds no argument, unlike "", which gives for example "title=".
        if (!tags.contains(key)) continue;
        // One argument of the child process: no quoting, so quotes, "=" and
        // line breaks (lyrics) reach ffmpeg unchanged.
        args.push_back("-metadata");
        args.push_back(key + "=" + value_as_text(tags[key]));
    }
    return args;
}

// The index counts only the output's video streams, so a cover that follows one film stream is
// v:1.
std::vector<std::string> cover_stream_args(int output_video_index) {
    const std::string stream = "v:" + std::to_string(output_video_index);
    return {"-disposition:" + stream, "attached_pic", "-metadata:s:" + stream,
            std::string("title=") + COVER_STREAM_TITLE};
}

}  // namespace tovrelle
