// What applying a preset does to the settings store and to an item's tags.
#include "core/base/value_reading.h"
#include "core/formats/formatting.h"
#include "core/media/metadata_edit.h"
#include "core/presets/presets.h"

namespace tovrelle {

// Works on a copy, and a store that is not an object starts empty. The output keys land at the top
// level, beside the format records. Normalising comes last so that it covers everything the preset
// brought in.
Json settings_store_with_preset(const Json& store, const Preset& preset, const std::string& tab) {
    Json updated = store.is_object() ? store : Json::object();
    updated[preset.format] = preset.settings;
    updated["last_format_" + tab] = preset.format;
    if (preset.output.is_object())
        for (const auto& [key, value] : preset.output.items()) updated[key] = value;
    return normalize_settings_store(updated);
}

MetadataOverrides overrides_with_template(const MetadataOverrides& overrides, const Json& metadata) {
    // Without a template the overrides are returned as they are, with no trip through JSON.
    if (!metadata.is_object() || metadata.empty()) return overrides;
    // The item's own tags go in first, so the template overwrites the shared keys and leaves the
    // others.
    Json tags = tags_to_json(overrides);
    for (const auto& [key, value] : metadata.items()) tags[key] = value_to_text(value);
    Json cover = Json{{"action", overrides.cover.action}};
    // The path is written only when there is one.
    if (!overrides.cover.path.empty()) cover["path"] = overrides.cover.path;
    return metadata_overrides_from_json(Json{{"tags", std::move(tags)}, {"cover", std::move(cover)}});
}

}  // namespace tovrelle
