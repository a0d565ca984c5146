// CueSheet and CueTrack as JSON records, for the modules that keep them so.
#include "core/cue/cue.h"

#include <cmath>
#include <limits>

#include "core/base/value_reading.h"

namespace tovrelle {
namespace {

// Cue records are written by the program itself: only JSON numbers count,
// fractions are rounded, and a value outside long long is unreadable.
std::optional<long long> read_rounded_number(const Json& value) {
    // Unsigned values are tested first because the library's is_number_integer is also true for
    // them, and reading one above the long long maximum there would wrap to a negative number.
    if (value.is_number_unsigned()) {
        const auto number = value.get<unsigned long long>();
        if (number > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
            return std::nullopt;
        }
        return static_cast<long long>(number);
    }
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        constexpr double limit = 9.0e18;  // inside long long
        // NaN and infinities are refused before rounding, as llround has no defined result for
        // them. Halves round away from zero: 2.5 gives 3, -2.5 gives -3.
        if (std::isfinite(number) && std::fabs(number) < limit) return std::llround(number);
    }
    return std::nullopt;
}

// Empty for a missing key, a value that is not a number and one out of range alike, so each caller
// picks its own fallback.
std::optional<long long> rounded_member(const Json& json, const char* key) {
    const Json* member = find_member(json, key);
    return member ? read_rounded_number(*member) : std::nullopt;
}

// Leaves `field` untouched when no text can be read; the defaults come from the reset at the top
// of each from_json.
void read_text(const Json& json, const char* key, std::string& field) {
    if (auto text = read_string_member(json, key)) field = std::move(*text);
}

Json track_list(const std::vector<CueTrack>& tracks) {
    // Starting from an explicit array makes an empty track list come out as [] rather than null.
    Json list = Json::array();
    for (const CueTrack& track : tracks) list.push_back(Json(track));
    return list;
}

// Appends to `tracks` without clearing it, so the caller must pass an empty list. An element that
// is not an object still adds a track, with default values, which keeps the later tracks at their
// positions.
void read_track_list(const Json& json, const char* key, std::vector<CueTrack>& tracks) {
    const Json* list = find_member(json, key);
    if (list == nullptr || !list->is_array()) return;
    for (const Json& track : *list) tracks.push_back(track.get<CueTrack>());
}

}  // namespace

void to_json(Json& json, const CueTrack& track) {
    json = Json::object();
    json["number"] = track.number;
    json["title"] = track.title;
    json["performer"] = track.performer;
    json["start_ms"] = track.start_ms;
    json["end_ms"] = track.end_ms ? Json(*track.end_ms) : Json(nullptr);
    json["file_index"] = track.file_index;
    json["hidden"] = track.hidden;
}

void from_json(const Json& json, CueTrack& track) {
    track = CueTrack{};
    if (!json.is_object()) return;
    // The range is checked before narrowing to int: 3000000000 leaves the number at 0 instead of
    // wrapping.
    if (const auto value = rounded_member(json, "number");
        value && *value >= std::numeric_limits<int>::min() && *value <= std::numeric_limits<int>::max()) {
        track.number = static_cast<int>(*value);
    }
    read_text(json, "title", track.title);
    read_text(json, "performer", track.performer);
    track.start_ms = rounded_member(json, "start_ms").value_or(0);
    // The null written for an open end is not a number, so it comes back as empty.
    track.end_ms = rounded_member(json, "end_ms");
    // A negative index is refused as well, since it is used as a position in the sheet's `files`;
    // -1 leaves 0, the first file.
    if (const auto value = rounded_member(json, "file_index");
        value && *value >= 0 && *value <= std::numeric_limits<int>::max()) {
        track.file_index = static_cast<int>(*value);
    }
    if (const auto hidden = json.find("hidden"); hidden != json.end() && hidden->is_boolean()) {
        track.hidden = hidden->get<bool>();
    }
}

// The keys must stay the same as those in from_json below: one renamed on this side only would
// read back as its default, without any error.
void to_json(Json& json, const CueSheet& sheet) {
    json = Json::object();
    json["album"] = sheet.album;
    json["album_performer"] = sheet.album_performer;
    json["genre"] = sheet.genre;
    json["date"] = sheet.date;
    json["audio_ref"] = sheet.audio_ref ? Json(*sheet.audio_ref) : Json(nullptr);
    json["tracks"] = track_list(sheet.tracks);
    json["multi_file"] = sheet.multi_file;
    json["files"] = sheet.files;
    json["data_tracks"] = track_list(sheet.data_tracks);
    json["bad_index_line"] = sheet.bad_index_line;
    json["bad_index_text"] = sheet.bad_index_text;
}

void from_json(const Json& json, CueSheet& sheet) {
    // Needed before the lists are read, because tracks, files and data tracks are all appended; a
    // reused sheet would otherwise keep its old entries in front of the new ones.
    sheet = CueSheet{};
    if (!json.is_object()) return;
    read_text(json, "album", sheet.album);
    read_text(json, "album_performer", sheet.album_performer);
    read_text(json, "genre", sheet.genre);
    read_text(json, "date", sheet.date);
    if (const auto ref = json.find("audio_ref"); ref != json.end() && ref->is_string()) {
        sheet.audio_ref = ref->get<std::string>();
    }
    read_track_list(json, "tracks", sheet.tracks);
    if (const auto multi = json.find("multi_file"); multi != json.end() && multi->is_boolean()) {
        sheet.multi_file = multi->get<bool>();
    }
    if (const auto files = json.find("files"); files != json.end() && files->is_array()) {
        for (const Json& file : *files) {
            if (file.is_string()) sheet.files.push_back(file.get<std::string>());
        }
    }
    read_track_list(json, "data_tracks", sheet.data_tracks);
    // 0 means that no INDEX time was unreadable and real lines count from 1, so a negative value
    // is dropped.
    if (const auto value = rounded_member(json, "bad_index_line");
        value && *value >= 0 && *value <= std::numeric_limits<int>::max()) {
        sheet.bad_index_line = static_cast<int>(*value);
    }
    read_text(json, "bad_index_text", sheet.bad_index_text);
}

}  // namespace tovrelle
