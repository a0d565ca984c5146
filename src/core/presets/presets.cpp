// The preset record, how stored or imported entries become one, and the list
// operations that keep names unique whatever their letter case.
#include "core/presets/presets.h"

#include <algorithm>

#include "core/base/regex.h"
#include "core/base/text_utils.h"
#include "core/base/value_reading.h"
#include "core/formats/formatting.h"
#include "core/media/metadata_edit.h"

namespace tovrelle {

// Spelling and letter case must match exactly. A new category also needs a branch in
// preset_format_keys: without one its list of formats is empty, and normalize_preset refuses every
// preset in it.
const std::vector<std::string> VALID_CATEGORIES = {"audio", "video", "image"};

namespace {

// Falsy values (missing, null, "", 0, false, [], {}) read as no text at all.
std::string text_or_empty(const Json& value) { return read_flag(value) ? value_to_text(value) : std::string(); }

// Stricter than text_or_empty: a value of another type is not converted but counts as missing.
std::optional<std::string> string_member(const Json& raw, const char* key) {
    const Json* found = find_member(raw, key);
    if (found == nullptr || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Only these three keys get through, because settings_store_with_preset copies every output key
// into the top level of the settings store.
Json normalized_output(const Json& raw_output) {
    Json output = Json::object();
    if (!raw_output.is_object()) return output;
    // An unknown mode is left out, not replaced by a default, so applying the preset keeps the
    // user's current mode.
    if (const auto mode = string_member(raw_output, "output_mode"); mode && contains(VALID_OUTPUT_MODES, *mode))
        output["output_mode"] = *mode;
    // A key that is present but null is kept as empty text, which differs from a missing key: it
    // clears the stored path when the preset is applied.
    if (const auto path = raw_output.find("custom_output_path"); path != raw_output.end())
        output["custom_output_path"] = text_or_empty(*path);
    if (const auto preserve = raw_output.find("preserve_folder_structure"); preserve != raw_output.end())
        output["preserve_folder_structure"] = read_flag(*preserve);
    return output;
}

Json normalized_template(const Json& raw_metadata) {
    Json metadata = Json::object();
    if (!raw_metadata.is_object()) return metadata;
    // Walking the catalogue, not the input, fixes the order of the keys and drops unknown ones.
    for (const auto& key : METADATA_TAG_KEYS) {
        const Json* value = find_member(raw_metadata, key);
        if (value == nullptr) continue;
        std::string text = value_to_text(*value);
        // An empty text kept here would blank the item's own tag, since the template wins in
        // overrides_with_template.
        if (!text.empty()) metadata[key] = std::move(text);
    }
    return metadata;
}

}  // namespace

// All six keys are written even when output or metadata is empty, and normalize_preset reads the
// same six back.
Json preset_to_json(const Preset& preset) {
    return Json{{"name", preset.name},         {"category", preset.category}, {"format", preset.format},
                {"settings", preset.settings}, {"output", preset.output},     {"metadata", preset.metadata}};
}

const std::vector<std::string>& preset_format_keys(const std::string& category) {
    // Static because a reference is returned: the empty list has to outlive the call.
    static const std::vector<std::string> none;
    if (category == "audio") return AUDIO_OUTPUT_FORMAT_KEYS;
    if (category == "video") return VIDEO_OUTPUT_FORMAT_KEYS;
    if (category == "image") return IMAGE_OUTPUT_FORMAT_KEYS;
    return none;
}

// A bad name, category, format or settings record rejects the whole preset, while output and
// metadata are only filtered. The checks run in this order because the valid formats depend on the
// category and the settings on the format.
std::optional<Preset> normalize_preset(const Json& raw) {
    if (!raw.is_object()) return std::nullopt;
    Preset preset;
    // The key is tested first because reading a missing key of a constant JSON object with [] is
    // undefined behaviour.
    preset.name = trim_blanks(text_or_empty(raw.contains("name") ? raw["name"] : Json()));
    if (preset.name.empty()) return std::nullopt;

    const auto category = string_member(raw, "category");
    if (!category || !contains(VALID_CATEGORIES, *category)) return std::nullopt;
    preset.category = *category;
    const auto format = string_member(raw, "format");
    if (!format || !contains(preset_format_keys(preset.category), *format)) return std::nullopt;
    preset.format = *format;

    // Settings that are missing or not an object are normalised from an empty record, so they
    // alone do not reject the preset.
    const Json* settings = find_object_member(raw, "settings");
    try {
        preset.settings = normalize_format_settings(preset.format, settings ? *settings : Json::object());
    } catch (const std::exception&) {
        // Settings that cannot make a record make no usable preset.
        return std::nullopt;
    }
    preset.output = normalized_output(raw.contains("output") ? raw["output"] : Json());
    preset.metadata = normalized_template(raw.contains("metadata") ? raw["metadata"] : Json());
    return preset;
}

// Entries sharing a name are all kept here; find_preset then returns the first of them.
std::vector<Preset> normalize_preset_list(const Json& value) {
    std::vector<Preset> presets;
    if (!value.is_array()) return presets;
    for (const auto& entry : value) {
        if (auto preset = normalize_preset(entry)) presets.push_back(std::move(*preset));
    }
    return presets;
}

bool same_preset_name(std::string_view a, std::string_view b) {
    // Both sides are trimmed for the comparison, so " Élan " matches "élan".
    return equal_ignoring_case(trim_blanks_view(a), trim_blanks_view(b));
}

// The pointer leads into the caller's list and is valid only until that list is changed or
// destroyed.
const Preset* find_preset(const std::vector<Preset>& presets, std::string_view name) {
    for (const auto& preset : presets)
        if (same_preset_name(preset.name, name)) return &preset;
    return nullptr;
}

// The replacement takes over the place and brings its own spelling: "jazz" put into Rock, Jazz,
// Pop gives Rock, jazz, Pop. The loop does not stop at the first match, so several namesakes all
// become equal to the new preset.
std::vector<Preset> upsert_preset(const std::vector<Preset>& presets, const Preset& preset) {
    std::vector<Preset> result = presets;
    bool replaced = false;
    for (auto& existing : result) {
        if (!same_preset_name(existing.name, preset.name)) continue;
        existing = preset;
        replaced = true;
    }
    if (!replaced) result.push_back(preset);
    return result;
}

// Every namesake goes, and an unknown name gives back an equal list.
std::vector<Preset> delete_preset(const std::vector<Preset>& presets, std::string_view name) {
    std::vector<Preset> result;
    for (const auto& preset : presets)
        if (!same_preset_name(preset.name, name)) result.push_back(preset);
    return result;
}

// The caller's presets are untouched, so stripping for an export does not alter the stored ones.
// An emptied field changes nothing when the preset is later applied.
std::vector<Preset> strip_export_fields(const std::vector<Preset>& presets, bool include_output,
                                        bool include_metadata) {
    std::vector<Preset> result = presets;
    for (auto& preset : result) {
        if (!include_output) preset.output = Json::object();
        if (!include_metadata) preset.metadata = Json::object();
    }
    return result;
}

}  // namespace tovrelle
