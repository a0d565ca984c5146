/*
 * Turns stored track settings and the probed streams of an item into one normalized map of entries
 * per track type. normalize_track_settings builds defaults from the metadata, then picks a path
 * for each type: defaults alone, everything dropped, the older entry form or the current one. Both
 * stored forms pass through read_stored_entry and build_track_entry, so their entries share one
 * shape before DefaultMatcher lays them over the defaults. The tables at the top drive the loops,
 * and their order sets the order of types and flags.
 */
#include "core/media/track_settings.h"
#include "core/base/text_utils.h"
#include "core/base/value_reading.h"

#include <algorithm>
#include <stdexcept>

namespace tovrelle {

const std::vector<std::pair<std::string, std::string>> TRACK_TYPE_CONFIG_KEYS = {
    {TRACK_TYPE_VIDEO, "video_tracks"},
    {TRACK_TYPE_AUDIO, "audio_tracks"},
    {TRACK_TYPE_SUBTITLE, "subtitle_tracks"},
};

const std::vector<std::pair<std::string, std::vector<std::string>>> BASE_DISPOSITIONS_BY_TYPE = {
    {TRACK_TYPE_VIDEO, {"default"}},
    {TRACK_TYPE_AUDIO, {"default", "visual_impaired"}},
    {TRACK_TYPE_SUBTITLE, {"default", "forced", "hearing_impaired"}},
};

const std::vector<std::pair<std::string, std::vector<std::string>>> ADVANCED_DISPOSITIONS_BY_TYPE = {
    {TRACK_TYPE_VIDEO, {}},
    {TRACK_TYPE_AUDIO, {"dub", "original", "comment"}},
    {TRACK_TYPE_SUBTITLE, {"original", "comment", "dub", "captions", "descriptions"}},
};

// Joins the two tables above by position, not by type name, so both must list the track types in
// the same order and with the same length. Audio, for example, becomes default, visual_impaired,
// dub, original, comment. It must also stay below them: within one source file such constants are
// initialized from top to bottom, and the lambda reads both.
const std::vector<std::pair<std::string, std::vector<std::string>>> EDITABLE_DISPOSITIONS_BY_TYPE =
    [] {
        std::vector<std::pair<std::string, std::vector<std::string>>> editable;
        for (size_t i = 0; i < BASE_DISPOSITIONS_BY_TYPE.size(); ++i) {
            auto names = BASE_DISPOSITIONS_BY_TYPE[i].second;
            const auto& advanced = ADVANCED_DISPOSITIONS_BY_TYPE[i].second;
            names.insert(names.end(), advanced.begin(), advanced.end());
            editable.emplace_back(BASE_DISPOSITIONS_BY_TYPE[i].first, std::move(names));
        }
        return editable;
    }();

const std::vector<std::string> EXCLUDED_UI_DISPOSITIONS = {
    "metadata", "dependent", "multilayer", "still_image", "attached_pic", "timed_thumbnails"};

const std::vector<std::string> LEGACY_DISPOSITION_KEYS = {"forced", "comment", "default",
                                                          "visual_impaired", "hearing_impaired"};

namespace {

// Stored settings may come from older versions or hand-edited files: read
// each value leniently and fall back to the default instead of failing.
bool read_flag(const Json& object, const std::string& name, bool fallback) {
    return read_flag_member(object, name, fallback);
}

// Missing and null both come back as absent, so callers can tell them from an empty string. Other
// types are turned into their JSON spelling: a ui_id stored as 5 reads as "5".
std::optional<std::string> read_text(const Json& object, const std::string& name) {
    if (!object.is_object() || !object.contains(name)) return std::nullopt;
    const Json& value = object[name];
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return std::nullopt;
    return value.dump();
}

std::optional<int> read_index(const Json& object, const std::string& name) {
    if (!object.is_object() || !object.contains(name)) return std::nullopt;
    const Json& value = object[name];
    // Clamped: a stored 1e300 or 2^40 must not wrap or overflow.
    if (value.is_number()) return read_whole_int(value);
    if (value.is_string()) {
        try {
            size_t used = 0;
            const int index = std::stoi(value.get<std::string>(), &used);
            // The whole string has to be a number: "3" gives 3, while "3a" stops after one of two
            // characters and counts as absent. Text that is no number, or one too large for int,
            // makes stoi throw and ends as absent too.
            if (used == value.get_ref<const std::string&>().size()) return index;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

// The loose fields of a stored entry; flags come from `flag_source`: the
// entry's dispositions map (current form) or the entry itself (older form).
TrackEntryFields read_stored_entry(const Json& entry, const Json& flag_source,
                                   const std::vector<std::string>& allowed_flags) {
    TrackEntryFields fields;
    fields.ui_id = read_text(entry, "ui_id");
    fields.original_index = read_index(entry, "original_index");
    // An empty codec or language is treated like a missing one, which leaves the "unknown" and
    // "und" defaults of TrackEntryFields in place.
    if (auto codec = read_text(entry, "codec_name"); codec && !codec->empty())
        fields.codec_name = *codec;
    if (auto language = read_text(entry, "language"); language && !language->empty())
        fields.language = *language;
    fields.title = read_text(entry, "title").value_or("");
    // An entry that does not mention keep is a kept one; get_kept_track_entries reads the same
    // member with the opposite fallback.
    fields.keep = read_flag(entry, "keep", true);
    fields.dispositions = Json::object();
    for (const auto& name : allowed_flags)
        fields.dispositions[name] = read_flag(flag_source, name, false);
    return fields;
}

// Gives -1 when the member is missing, the same value build_track_entry writes for an entry
// without an index.
int entry_index(const Json& entry) { return entry.value("original_index", -1); }

// Walks stored entries against the item's defaults: a stored entry for a
// stream the item has takes that stream's place in the stored order; streams
// the settings do not mention are appended after them.
class DefaultMatcher {
public:
    explicit DefaultMatcher(const Json& defaults) : defaults_(defaults) {
        taken_.assign(defaults_.size(), false);
    }

    // The matching default with the stored values laid over it, or the stored
    // entry itself when no remaining default has its index.
    Json place(Json stored, const std::string& fallback_ui_id) {
        // The stored entry must come from build_track_entry: the code below reads ui_id as a
        // string and copies the other members without checking that they exist.
        const int index = entry_index(stored);
        for (size_t i = 0; i < defaults_.size(); ++i) {
            // Skipping taken defaults means a second stored entry with the same index finds no
            // match and is returned as its own entry, instead of using up the stream twice.
            if (taken_[i] || entry_index(defaults_[i]) != index) continue;
            taken_[i] = true;
            Json merged = defaults_[i];
            // An empty stored ui_id keeps the default's own one, so fallback_ui_id is used only
            // for entries without a match.
            if (!stored["ui_id"].get_ref<const std::string&>().empty())
                merged["ui_id"] = stored["ui_id"];
            for (const char* field : {"codec_name", "language", "title", "keep", "dispositions"})
                merged[field] = stored[field];
            return merged;
        }
        if (stored["ui_id"].get_ref<const std::string&>().empty()) stored["ui_id"] = fallback_ui_id;
        return stored;
    }

    // Defaults no stored entry claimed, in stream order.
    std::vector<Json> remaining() const {
        std::vector<Json> rest;
        for (size_t i = 0; i < defaults_.size(); ++i)
            if (!taken_[i]) rest.push_back(defaults_[i]);
        return rest;
    }

private:
    // Held by reference, so the array passed to the constructor has to outlive the matcher.
    const Json& defaults_;
    std::vector<bool> taken_;
};

// Reads the current form, where flags sit in a dispositions map. The counter advances only for
// entries that are objects, so skipped junk leaves no gap in the fallback ids, and it runs on into
// the appended defaults.
Json normalize_new_entries(const std::string& track_type, const Json& stored, const Json& defaults) {
    DefaultMatcher matcher(defaults);
    Json result = Json::array();
    int counter = 1;
    const auto& allowed = editable_dispositions(track_type);
    for (const auto& entry : stored) {
        if (!entry.is_object()) continue;
        const Json flags = entry.contains("dispositions") ? entry["dispositions"] : Json::object();
        TrackEntryFields fields = read_stored_entry(entry, flags, allowed);
        // Left absent, the id would be filled by build_track_entry with the index as text, and
        // place would then prefer that to the default's id. The empty string keeps the choice open
        // for place.
        if (!fields.ui_id) fields.ui_id = "";
        result.push_back(matcher.place(build_track_entry(track_type, fields), std::to_string(counter)));
        ++counter;
    }
    for (Json rest : matcher.remaining()) {
        if (rest["ui_id"].get_ref<const std::string&>().empty()) rest["ui_id"] = std::to_string(counter);
        result.push_back(std::move(rest));
        ++counter;
    }
    return result;
}

// Reads the older form, where the flags are members of the entry itself. Unlike the current form,
// streams without a stored entry are appended with keep set to false.
Json normalize_legacy_entries(const std::string& track_type, const Json& stored,
                              const Json& defaults) {
    // A stream the older settings did not know is left out of the output.
    Json dropped_defaults = defaults;
    // Changed on a copy, because the caller's defaults are const; the copy also lives as long as
    // the matcher that refers to it.
    for (auto& entry : dropped_defaults) entry["keep"] = false;
    DefaultMatcher matcher(dropped_defaults);

    // Only flags that are both editable for the type and part of the older form are read. For
    // audio that leaves default, visual_impaired and comment; build_track_entry then adds dub and
    // original as false.
    std::vector<std::string> legacy_flags;
    for (const auto& name : editable_dispositions(track_type))
        if (contains(LEGACY_DISPOSITION_KEYS, name)) legacy_flags.push_back(name);

    Json result = Json::array();
    int position = 0;
    for (const auto& entry : stored) {
        ++position;
        if (!entry.is_object()) continue;
        TrackEntryFields fields = read_stored_entry(entry, entry, legacy_flags);
        // The id is filled in before place is called, so here the stored id or the position
        // replaces the default's id. The position counts skipped elements as well: an object after
        // one non-object gets "2".
        if (!fields.ui_id || fields.ui_id->empty()) fields.ui_id = std::to_string(position);
        result.push_back(matcher.place(build_track_entry(track_type, fields), std::to_string(position)));
    }
    for (Json rest : matcher.remaining()) {
        if (rest["ui_id"].get_ref<const std::string&>().empty())
            rest["ui_id"] = std::to_string(result.size() + 1);
        result.push_back(std::move(rest));
    }
    return result;
}

// Only one stream of a type can be the default one: the first flagged wins.
void ensure_default_exclusive(Json& entries) {
    bool seen = false;
    for (auto& entry : entries) {
        if (!entry.is_object() || !entry.contains("dispositions")) continue;
        Json& dispositions = entry["dispositions"];
        if (!dispositions.is_object() || !dispositions.contains("default")) continue;
        // Reading the flag as bool relies on build_track_entry having written it; a value of
        // another type would throw here.
        if (dispositions["default"].get<bool>()) {
            if (seen) dispositions["default"] = false;
            seen = true;
        }
    }
}

// A single object without a dispositions member makes the whole list count as the older form.
// Elements that are not objects have no say.
bool is_legacy_list(const Json& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const Json& entry) {
        return entry.is_object() && !entry.contains("dispositions");
    });
}

}  // namespace

const std::string& track_settings_key(const std::string& track_type) {
    for (const auto& [type, key] : TRACK_TYPE_CONFIG_KEYS)
        if (type == track_type) return key;
    throw std::invalid_argument("unknown track type: " + track_type);
}

const std::vector<std::string>& editable_dispositions(const std::string& track_type) {
    for (const auto& [type, names] : EDITABLE_DISPOSITIONS_BY_TYPE)
        if (type == track_type) return names;
    throw std::invalid_argument("unknown track type: " + track_type);
}

bool is_ui_track_visible(const MediaTrack& track) {
    for (const auto& name : EXCLUDED_UI_DISPOSITIONS) {
        const auto found = track.disposition.find(name);
        // Probed flags are numbers, so a listed name with the value 0 does not hide the track.
        if (found != track.disposition.end() && found->second != 0) return false;
    }
    return true;
}

// The result refers into meta and is valid only as long as meta is.
const std::vector<MediaTrack>& iter_media_tracks(const MediaMetadata& meta,
                                                 const std::string& track_type) {
    if (track_type == TRACK_TYPE_VIDEO) return meta.video_tracks;
    if (track_type == TRACK_TYPE_AUDIO) return meta.audio_tracks;
    if (track_type == TRACK_TYPE_SUBTITLE) return meta.subtitle_tracks;
    throw std::invalid_argument("unknown track type: " + track_type);
}

Json build_track_entry(const std::string& track_type, const TrackEntryFields& fields) {
    const int index = fields.original_index.value_or(-1);
    // Walks the editable names, not the given ones: each editable flag is present as a bool, and
    // flags the type cannot edit are dropped. ensure_default_exclusive depends on this.
    Json dispositions = Json::object();
    for (const auto& name : editable_dispositions(track_type))
        dispositions[name] = read_flag(fields.dispositions, name, false);
    return Json{
        {"ui_id", fields.ui_id.value_or(fields.original_index ? std::to_string(index) : "")},
        {"original_index", index},
        {"codec_name", fields.codec_name},
        {"language", fields.language.empty() ? std::string("und") : fields.language},
        {"title", fields.title},
        {"keep", fields.keep},
        {"dispositions", std::move(dispositions)},
    };
}

Json build_track_entry(const std::string& track_type, const MediaTrack& track,
                       std::optional<std::string> ui_id, bool keep) {
    TrackEntryFields fields;
    fields.ui_id = std::move(ui_id);
    // A negative index stays absent, which ends as original_index -1 in the entry.
    if (track.index >= 0) fields.original_index = track.index;
    fields.codec_name = track.codec_name.empty() ? "unknown" : track.codec_name;
    fields.language = track.language.empty() ? "und" : track.language;
    fields.title = track.title;
    fields.keep = keep;
    for (const auto& [name, value] : track.disposition) fields.dispositions[name] = value != 0;
    return build_track_entry(track_type, fields);
}

Json build_default_track_settings(const MediaMetadata& meta) {
    Json settings = Json::object();
    for (const auto& [type, key] : TRACK_TYPE_CONFIG_KEYS) {
        Json entries = Json::array();
        // Ids restart at "1" for each type and follow the position in the list, not the stream
        // index: the first audio track has ui_id "1" even if its original_index is 3.
        int position = 1;
        for (const auto& track : iter_media_tracks(meta, type))
            entries.push_back(build_track_entry(type, track, std::to_string(position++)));
        settings[key] = std::move(entries);
    }
    return settings;
}

// The result holds exactly the keys of TRACK_TYPE_CONFIG_KEYS; other members of the stored map are
// not carried over. Without meta the defaults are empty arrays, so stored entries are only brought
// into the current shape.
Json normalize_track_settings(const Json& track_settings, const MediaMetadata* meta) {
    Json defaults = Json::object();
    if (meta != nullptr) {
        defaults = build_default_track_settings(*meta);
    } else {
        for (const auto& [type, key] : TRACK_TYPE_CONFIG_KEYS) defaults[key] = Json::array();
    }
    // No choice of the user's: the source's own flags stand, even when several
    // streams of one type are flagged default.
    if (!track_settings.is_object()) return defaults;

    Json normalized = Json::object();
    for (const auto& [type, key] : TRACK_TYPE_CONFIG_KEYS) {
        const Json& type_defaults = defaults[key];
        Json entries;
        // A missing key is different from an empty array: the first means nothing was chosen and
        // keeps the default entries, the second drops them.
        if (!track_settings.contains(key) || !track_settings[key].is_array()) {
            entries = type_defaults;
        } else if (track_settings[key].empty()) {
            // The user dropped every stream of this type.
            entries = type_defaults;
            for (auto& entry : entries) entry["keep"] = false;
            // The entries stay in the list with keep false rather than vanishing, so they can
            // still be shown and switched on again. The step below that clears extra default flags
            // is skipped for them.
            normalized[key] = std::move(entries);
            continue;
        } else if (is_legacy_list(track_settings[key])) {
            entries = normalize_legacy_entries(type, track_settings[key], type_defaults);
        } else {
            entries = normalize_new_entries(type, track_settings[key], type_defaults);
        }
        ensure_default_exclusive(entries);
        normalized[key] = std::move(entries);
    }
    return normalized;
}

Json get_effective_track_settings(const MediaMetadata& meta) {
    return normalize_track_settings(meta.track_settings, &meta);
}

Json get_kept_track_entries(const Json& track_settings, const std::string& track_type) {
    Json kept = Json::array();
    // Settings that are not a map return before the type is looked up, so an unknown type throws
    // only when there is a map to search.
    if (!track_settings.is_object()) return kept;
    const std::string& key = track_settings_key(track_type);
    if (!track_settings.contains(key) || !track_settings[key].is_array()) return kept;
    // An entry without a readable keep flag is left out, so entries should have gone through
    // normalize_track_settings first.
    for (const auto& entry : track_settings[key])
        if (entry.is_object() && read_flag(entry, "keep", false)) kept.push_back(entry);
    return kept;
}

}  // namespace tovrelle
