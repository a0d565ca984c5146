/*
 * Converts the choices made for a single item, an audio track and an output override, to and from
 * JSON. nlohmann finds to_json and from_json by argument type, while the read_ functions are the
 * entry for stored data and answer nullopt when it is not a map. Odd members inside a map are
 * tolerated, except that an override needs a format.
 */
#include "core/media/item_choices.h"

#include "core/base/value_reading.h"

namespace tovrelle {
namespace {

// Missing and null both give an empty text; a number or other non-string is turned into text.
std::string text_of(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return {};
    return found->is_string() ? found->get<std::string>() : value_to_text(*found);
}

bool flag_of(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && read_flag(*found);
}

}  // namespace

void to_json(Json& json, const AudioTrackChoice& choice) {
    json = Json::object();
    json["original_index"] = choice.original_index ? Json(*choice.original_index) : Json(nullptr);
    json["codec_name"] = choice.codec_name;
    json["language"] = choice.language;
    json["title"] = choice.title;
    json["default"] = choice.is_default;
    json["forced"] = choice.forced;
}

void from_json(const Json& json, AudioTrackChoice& choice) {
    // Clearing first means a reused struct keeps no old values, and a non-map leaves the defaults.
    choice = AudioTrackChoice{};
    if (!json.is_object()) return;
    if (const auto found = json.find("original_index"); found != json.end()) {
        choice.original_index = read_whole_int(*found);
    }
    choice.codec_name = text_of(json, "codec_name");
    choice.language = text_of(json, "language");
    choice.title = text_of(json, "title");
    choice.is_default = flag_of(json, "default");
    choice.forced = flag_of(json, "forced");
}

std::optional<AudioTrackChoice> read_audio_track_choice(const Json& stored) {
    // Without this test from_json would turn a non-map into a default choice, indistinguishable
    // from a stored one.
    if (!stored.is_object()) return std::nullopt;
    return stored.get<AudioTrackChoice>();
}

void to_json(Json& json, const OutputOverride& choice) {
    json = Json{{"format", choice.format}, {"settings", choice.settings}};
}

std::optional<OutputOverride> read_output_override(const Json& stored) {
    if (!stored.is_object()) return std::nullopt;
    const auto format = stored.find("format");
    // The type test must precede get_ref, which throws on a non-string.
    if (format == stored.end() || !format->is_string() || format->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    OutputOverride choice;
    choice.format = format->get<std::string>();
    // Settings that are missing or not a map do not reject the override; the member keeps its
    // initial value.
    if (const auto settings = stored.find("settings"); settings != stored.end() && settings->is_object()) {
        choice.settings = *settings;
    }
    return choice;
}

}  // namespace tovrelle
