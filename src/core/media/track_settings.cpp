/*
 * Builds, reconciles and serialises per-type lists of track entries. Defaults come from the probed
 * tracks; a choice, whether a TrackSettings in memory or stored JSON, is then laid over them type
 * by type. Stored entries first become loose TrackEntryFields, then full entries through
 * build_track_entry, and DefaultMatcher pairs those with the defaults by stream index.
 * default_exclusive runs last, on the finished list, because its result depends on the final
 * order. The constant tables drive every loop over types and flags, and no state is kept between
 * calls.
 */
#include "core/media/track_settings.h"
#include "core/base/text_utils.h"
#include "core/base/value_reading.h"

#include <algorithm>
#include <utility>
#include <stdexcept>

namespace tovrelle {

const std::vector<std::pair<std::string, std::string>> TRACK_TYPE_CONFIG_KEYS = {
    {TRACK_TYPE_VIDEO, "video_tracks"},
    {TRACK_TYPE_AUDIO, "audio_tracks"},
    {TRACK_TYPE_SUBTITLE, "subtitle_tracks"},
};

// Row order matters: EDITABLE_DISPOSITIONS_BY_TYPE pairs this table with
// ADVANCED_DISPOSITIONS_BY_TYPE by row number, not by type name. A type added or moved here needs
// the same change there.
const std::vector<std::pair<std::string, std::vector<std::string>>> BASE_DISPOSITIONS_BY_TYPE = {
    {TRACK_TYPE_VIDEO, {"default"}},
    {TRACK_TYPE_AUDIO, {"default", "visual_impaired"}},
    {TRACK_TYPE_SUBTITLE, {"default", "forced", "hearing_impaired"}},
};

// The empty video row has to stay, since it keeps the audio and subtitle rows level with those of
// the base table.
const std::vector<std::pair<std::string, std::vector<std::string>>> ADVANCED_DISPOSITIONS_BY_TYPE = {
    {TRACK_TYPE_VIDEO, {}},
    {TRACK_TYPE_AUDIO, {"dub", "original", "comment"}},
    {TRACK_TYPE_SUBTITLE, {"original", "comment", "dub", "captions", "descriptions"}},
};

// Computed once at start-up from the two tables above. It must stay below them, because constants
// in one source file are initialised in the order they are defined. The audio row, for example,
// becomes default, visual_impaired, dub, original, comment.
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

// A flag the entry does not list reads as false, so callers cannot tell "off" from "absent" here.
bool TrackEntry::disposition(const std::string& name) const {
    for (const auto& flag : dispositions)
        if (flag.name == name) return flag.on;
    return false;
}

// Changes the flag in place when the name is already listed and appends it otherwise, so a name is
// not added twice and the existing order is kept.
void TrackEntry::set_disposition(const std::string& name, bool on) {
    for (auto& flag : dispositions) {
        if (flag.name != name) continue;
        flag.on = on;
        return;
    }
    dispositions.push_back({name, on});
}

TrackEntries& TrackSettings::of(const std::string& track_type) {
    // Reuses the const overload so that the type lookup exists once. Casting const away is allowed
    // because this overload only runs on a non-const object.
    return const_cast<TrackEntries&>(std::as_const(*this).of(track_type));
}

const TrackEntries& TrackSettings::of(const std::string& track_type) const {
    if (track_type == TRACK_TYPE_VIDEO) return video;
    if (track_type == TRACK_TYPE_AUDIO) return audio;
    if (track_type == TRACK_TYPE_SUBTITLE) return subtitle;
    throw std::invalid_argument("unknown track type: " + track_type);
}

namespace {

// Stored settings may come from older versions or hand-edited files: read
// each value leniently and fall back to the default instead of failing.
bool read_flag(const Json& object, const std::string& name, bool fallback) {
    return read_flag_member(object, name, fallback);
}

// Absent and null both give nullopt, so the caller's default applies. Any other value that is not
// a string is kept as its JSON text: the number 3 becomes "3".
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
    // An index stored as text counts only if the whole string is consumed: "12" gives 12, while
    // "12a" stops after two of three characters and gives nullopt.
    if (value.is_string()) {
        // std::stoi throws on text without a number and on values outside int; both end as "no
        // index" rather than an error.
        try {
            size_t used = 0;
            const int index = std::stoi(value.get<std::string>(), &used);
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
    // An empty codec or language is skipped so that the default already in TrackEntryFields stays.
    if (auto codec = read_text(entry, "codec_name"); codec && !codec->empty())
        fields.codec_name = *codec;
    if (auto language = read_text(entry, "language"); language && !language->empty())
        fields.language = *language;
    fields.title = read_text(entry, "title").value_or("");
    // The fallbacks differ on purpose: an entry that says nothing about keep is kept, while a flag
    // it does not mention is off.
    fields.keep = read_flag(entry, "keep", true);
    for (const auto& name : allowed_flags)
        fields.dispositions[name] = read_flag(flag_source, name, false);
    return fields;
}

// Walks chosen entries against the item's defaults: a chosen entry for a
// stream the item has takes that stream's place in the chosen order; streams
// the settings do not mention are appended after them.
class DefaultMatcher {
public:
    explicit DefaultMatcher(const TrackEntries& defaults) : defaults_(defaults) {
        // One mark per default, at the same position as in defaults_. A set mark means a chosen
        // entry has already claimed that stream.
        taken_.assign(defaults_.size(), false);
    }

    // The chosen entry, taking the place of the remaining default with its
    // index (and that default's number when it has none of its own); without
    // one, numbered `fallback_ui_id` when it has no number.
    TrackEntry place(TrackEntry chosen, const std::string& fallback_ui_id) {
        for (size_t i = 0; i < defaults_.size(); ++i) {
            // Claimed defaults are passed over, so each is used at most once. When several share
            // an index, such as -1 for none, successive chosen entries claim them one after the
            // other.
            if (taken_[i] || defaults_[i].original_index != chosen.original_index) continue;
            taken_[i] = true;
            if (chosen.ui_id.empty()) chosen.ui_id = defaults_[i].ui_id;
            return chosen;
        }
        // Reached when no unclaimed default has this index. The entry is still returned, so it
        // stays in the list.
        if (chosen.ui_id.empty()) chosen.ui_id = fallback_ui_id;
        return chosen;
    }

    // Defaults no chosen entry claimed, in stream order.
    TrackEntries remaining() const {
        TrackEntries rest;
        for (size_t i = 0; i < defaults_.size(); ++i)
            if (!taken_[i]) rest.push_back(defaults_[i]);
        return rest;
    }

private:
    // Held by reference, so the list given to the constructor must outlive the matcher.
    const TrackEntries& defaults_;
    std::vector<bool> taken_;
};

// An entry with exactly the editable flags of its type, in table order, and
// the record's defaults for an empty codec or language.
TrackEntry normalized_entry(const std::string& track_type, const TrackEntry& entry) {
    TrackEntry normalized = entry;
    if (normalized.codec_name.empty()) normalized.codec_name = UNKNOWN_CODEC;
    if (normalized.language.empty()) normalized.language = UNDETERMINED_LANGUAGE;
    normalized.dispositions.clear();
    // Flags are read from the untouched `entry`, since the copy's own list has just been cleared.
    // Names outside the type's table are lost here, and missing ones become false.
    for (const auto& name : editable_dispositions(track_type))
        normalized.dispositions.push_back({name, entry.disposition(name)});
    return normalized;
}

TrackEntries normalize_current_entries(const std::string& track_type, const TrackEntries& chosen,
                                       const TrackEntries& defaults) {
    DefaultMatcher matcher(defaults);
    TrackEntries result;
    // Numbers run on from the chosen entries into the remaining defaults. With two chosen entries,
    // a leftover default without a ui_id would get "3".
    int counter = 1;
    for (const auto& entry : chosen) {
        result.push_back(matcher.place(normalized_entry(track_type, entry), std::to_string(counter)));
        ++counter;
    }
    for (TrackEntry rest : matcher.remaining()) {
        if (rest.ui_id.empty()) rest.ui_id = std::to_string(counter);
        result.push_back(std::move(rest));
        ++counter;
    }
    return result;
}

// Works on its own copy, so the caller's defaults stay as they were. Entries are only marked and
// remain listed, which lets a stream be switched on again later.
TrackEntries dropped(TrackEntries entries) {
    for (auto& entry : entries) entry.keep = false;
    return entries;
}

TrackEntries normalize_legacy_entries(const std::string& track_type, const Json& stored,
                                      const TrackEntries& defaults) {
    // A stream the older settings did not know is left out of the output.
    const TrackEntries dropped_defaults = dropped(defaults);
    // The matcher refers to dropped_defaults, which is why that is a named local and not a
    // temporary passed straight in.
    DefaultMatcher matcher(dropped_defaults);

    // Only flags that are both editable for the type and known to the older form are read. For
    // subtitles these are default, forced, hearing_impaired and comment; build_track_entry sets
    // the others to false.
    std::vector<std::string> legacy_flags;
    for (const auto& name : editable_dispositions(track_type))
        if (contains(LEGACY_DISPOSITION_KEYS, name)) legacy_flags.push_back(name);

    TrackEntries result;
    int position = 0;
    for (const auto& entry : stored) {
        // Counted before the skip below, so numbers follow the stored positions: an object, a
        // string and another object give "1" and "3".
        ++position;
        if (!entry.is_object()) continue;
        TrackEntryFields fields = read_stored_entry(entry, entry, legacy_flags);
        // Must be filled before build_track_entry, which would otherwise use the stream index as
        // the number. As a result, place() finds a ui_id here and leaves it alone.
        if (!fields.ui_id || fields.ui_id->empty()) fields.ui_id = std::to_string(position);
        result.push_back(matcher.place(build_track_entry(track_type, fields), std::to_string(position)));
    }
    for (TrackEntry rest : matcher.remaining()) {
        if (rest.ui_id.empty()) rest.ui_id = std::to_string(result.size() + 1);
        result.push_back(std::move(rest));
    }
    return result;
}

// Only one stream of a type can be the default one: the first flagged wins.
TrackEntries default_exclusive(TrackEntries entries) {
    bool seen = false;
    for (auto& entry : entries) {
        for (auto& flag : entry.dispositions) {
            if (flag.name != "default" || !flag.on) continue;
            if (seen) flag.on = false;
            seen = true;
        }
    }
    return entries;
}

// Decides the form of the whole list: a single object without "dispositions" makes it the older
// form. Elements that are not objects have no say.
bool is_legacy_list(const Json& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const Json& entry) {
        return entry.is_object() && !entry.contains("dispositions");
    });
}

TrackEntries read_current_entries(const std::string& track_type, const Json& stored) {
    const auto& allowed = editable_dispositions(track_type);
    TrackEntries entries;
    for (const auto& entry : stored) {
        if (!entry.is_object()) continue;
        const Json flags = entry.contains("dispositions") ? entry["dispositions"] : Json::object();
        TrackEntryFields fields = read_stored_entry(entry, flags, allowed);
        // An empty string, unlike an absent value, stops build_track_entry from using the index as
        // the number. The matcher then supplies the matching default's ui_id or the running count.
        if (!fields.ui_id) fields.ui_id = "";
        entries.push_back(build_track_entry(track_type, fields));
    }
    return entries;
}

}  // namespace

// The returned reference points into the constant table, so it stays valid after the call.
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
        // A disposition that is listed with the value 0 does not hide the track.
        if (found != track.disposition.end() && found->second != 0) return false;
    }
    return true;
}

// Returns a reference into `meta`, which must therefore outlive the use of the result.
const std::vector<MediaTrack>& iter_media_tracks(const MediaFacts& meta, const std::string& track_type) {
    if (track_type == TRACK_TYPE_VIDEO) return meta.video_tracks;
    if (track_type == TRACK_TYPE_AUDIO) return meta.audio_tracks;
    if (track_type == TRACK_TYPE_SUBTITLE) return meta.subtitle_tracks;
    throw std::invalid_argument("unknown track type: " + track_type);
}

TrackEntry build_track_entry(const std::string& track_type, const TrackEntryFields& fields) {
    TrackEntry entry;
    // Only an absent ui_id is derived; a given empty one stays empty. With index 3 and no ui_id
    // the result is "3".
    entry.ui_id = fields.ui_id.value_or(fields.original_index ? std::to_string(*fields.original_index) : "");
    entry.original_index = fields.original_index.value_or(-1);
    entry.codec_name = fields.codec_name;
    entry.language = fields.language.empty() ? std::string(UNDETERMINED_LANGUAGE) : fields.language;
    entry.title = fields.title;
    entry.keep = fields.keep;
    // Walking the table instead of the given map fixes the order of the flags and discards names
    // that are not editable for this type.
    for (const auto& name : editable_dispositions(track_type)) {
        const auto found = fields.dispositions.find(name);
        entry.dispositions.push_back({name, found != fields.dispositions.end() && found->second});
    }
    return entry;
}

TrackEntry build_track_entry(const std::string& track_type, const MediaTrack& track,
                             std::optional<std::string> ui_id, bool keep) {
    TrackEntryFields fields;
    fields.ui_id = std::move(ui_id);
    // A negative index is left absent, so a track without a ui_id gets "" rather than "-1" as its
    // number.
    if (track.index >= 0) fields.original_index = track.index;
    fields.codec_name = track.codec_name.empty() ? UNKNOWN_CODEC : track.codec_name;
    fields.language = track.language.empty() ? UNDETERMINED_LANGUAGE : track.language;
    fields.title = track.title;
    fields.keep = keep;
    for (const auto& [name, value] : track.disposition) fields.dispositions[name] = value != 0;
    return build_track_entry(track_type, fields);
}

TrackSettings build_default_track_settings(const MediaFacts& meta) {
    TrackSettings settings;
    for (const auto& [type, key] : TRACK_TYPE_CONFIG_KEYS) {
        // ui_ids count from 1 within each type and are independent of the stream index: audio
        // streams with indexes 1 and 3 get "1" and "2".
        int position = 1;
        for (const auto& track : iter_media_tracks(meta, type))
            settings.of(type).push_back(build_track_entry(type, track, std::to_string(position++)));
    }
    return settings;
}

// Example: with source audio streams 1, 2, 3 and a choice naming 2 then 1, the result is 2, 1, 3,
// and stream 3 keeps the keep value of its default, which is true.
TrackSettings normalize_track_settings(const TrackSettings& chosen, const MediaFacts& meta) {
    const TrackSettings defaults = build_default_track_settings(meta);
    TrackSettings normalized;
    for (const auto& [type, key] : TRACK_TYPE_CONFIG_KEYS) {
        const TrackEntries& entries = chosen.of(type);
        // The user dropped every stream of this type.
        normalized.of(type) = entries.empty()
                                  ? dropped(defaults.of(type))
                                  : default_exclusive(normalize_current_entries(type, entries, defaults.of(type)));
    }
    return normalized;
}

TrackSettings get_effective_track_settings(const MediaMetadata& meta) {
    // No choice of the user's: the source's own flags stand, even when several
    // streams of one type are flagged default.
    if (!meta.choices.track_settings) return build_default_track_settings(meta);
    return normalize_track_settings(*meta.choices.track_settings, meta);
}

TrackEntries get_kept_track_entries(const TrackSettings& track_settings, const std::string& track_type) {
    TrackEntries kept;
    for (const auto& entry : track_settings.of(track_type))
        if (entry.keep) kept.push_back(entry);
    return kept;
}

void to_json(Json& json, const TrackEntry& entry) {
    Json dispositions = Json::object();
    for (const auto& flag : entry.dispositions) dispositions[flag.name] = flag.on;
    json = Json{
        {"ui_id", entry.ui_id},
        {"original_index", entry.original_index},
        {"codec_name", entry.codec_name},
        {"language", entry.language},
        {"title", entry.title},
        {"keep", entry.keep},
        {"dispositions", std::move(dispositions)},
    };
}

// Each type's key is written even when its list is empty. The difference counts on reading: an
// empty array means every stream was dropped, a missing key means the defaults.
void to_json(Json& json, const TrackSettings& settings) {
    json = Json::object();
    for (const auto& [type, key] : TRACK_TYPE_CONFIG_KEYS) {
        Json entries = Json::array();
        for (const auto& entry : settings.of(type)) entries.push_back(Json(entry));
        json[key] = std::move(entries);
    }
}

TrackSettings read_track_settings(const Json& stored, const MediaFacts* meta) {
    // Without an item the defaults are empty, so nothing is matched or appended and the stored
    // entries stand alone.
    const TrackSettings defaults = meta != nullptr ? build_default_track_settings(*meta) : TrackSettings{};
    // Not a map: no choice of the user's, the source's flags stand.
    if (!stored.is_object()) return defaults;

    TrackSettings settings;
    for (const auto& [type, key] : TRACK_TYPE_CONFIG_KEYS) {
        const TrackEntries& type_defaults = defaults.of(type);
        const auto found = stored.find(key);
        // A missing or malformed key affects its own type only. Unlike the case above where
        // nothing usable is stored, the defaults here are reduced to one default stream.
        if (found == stored.end() || !found->is_array()) {
            settings.of(type) = default_exclusive(type_defaults);
        } else if (found->empty()) {
            // The user dropped every stream of this type.
            settings.of(type) = dropped(type_defaults);
        } else if (is_legacy_list(*found)) {
            settings.of(type) = default_exclusive(normalize_legacy_entries(type, *found, type_defaults));
        } else {
            settings.of(type) =
                default_exclusive(normalize_current_entries(type, read_current_entries(type, *found), type_defaults));
        }
    }
    return settings;
}

}  // namespace tovrelle
