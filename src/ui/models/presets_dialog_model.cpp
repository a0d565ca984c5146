// What the presets dialog decides, kept apart from any window.
#include "ui/models/presets_dialog_model.h"

#include "core/base/text_utils.h"
#include "core/base/value_reading.h"
#include "core/formats/formatting.h"

namespace tovrelle {

std::string preset_row_text(const Preset& preset) {
    const std::string label = build_format_label(preset.format, preset.category);
    std::string text = preset.name + " \u2014 " + label;
    if (const auto summary = read_string_member(preset.settings, "summary"); summary && !summary->empty()) {
        const std::string part = " (" + *summary + ")";
        // The size test comes first because the subtraction is unsigned and would wrap for a label
        // shorter than the summary. `part` carries its blank and parentheses, so only a whole
        // bracketed ending counts as already said.
        const bool said = label.size() >= part.size() && label.compare(label.size() - part.size(), part.size(), part) == 0;
        if (!said) text += part;
    }
    return text;
}

std::vector<size_t> presets_of_category(const std::vector<Preset>& presets, const std::string& category) {
    std::vector<size_t> positions;
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].category == category) positions.push_back(i);
    return positions;
}

std::optional<Preset> preset_from_current_state(const std::string& name, const CurrentPresetState& state,
                                                const Json& metadata) {
    return normalize_preset(Json{{"name", name},
                                 {"category", state.category},
                                 {"format", state.format},
                                 {"settings", state.settings},
                                 {"output",
                                  {{"output_mode", state.output_mode},
                                   {"custom_output_path", state.custom_output_path},
                                   {"preserve_folder_structure", state.preserve_folder_structure}}},
                                 {"metadata", metadata}});
}

RenameCheck check_preset_rename(const std::vector<Preset>& presets, std::string_view current_name,
                                std::string_view new_name) {
    // The same-name test must come before the search: the preset being renamed is itself in the
    // list, so "Voice" to "voice" would otherwise be found there and reported as taken.
    if (trim_blanks_view(new_name).empty() || same_preset_name(current_name, new_name)) return RenameCheck::unchanged;
    return find_preset(presets, new_name) ? RenameCheck::taken : RenameCheck::allowed;
}

std::string free_preset_name(const std::vector<Preset>& presets, const std::string& name) {
    // Counting ends at the first gap. A counter already in the name is not read, so a clash on
    // "Voice (2)" tries "Voice (2) (2)" first.
    for (int counter = 2;; ++counter) {
        std::string candidate = name + " (" + std::to_string(counter) + ")";
        if (!find_preset(presets, candidate)) return candidate;
    }
}

ImportMerge merge_imported_presets(const std::vector<Preset>& presets, const std::vector<Preset>& imported,
                                   const std::function<bool(const std::string& clash_name)>& overwrite) {
    ImportMerge merge{presets, 0};
    std::optional<bool> overwrite_answer;
    for (const auto& preset : imported) {
        // The search runs on the growing result, not on `presets`, so two imported presets of one
        // name also clash with each other.
        if (!find_preset(merge.presets, preset.name)) {
            merge.presets.push_back(preset);
        } else {
            // One question per import: the first clash's answer holds for the others.
            if (!overwrite_answer) overwrite_answer = overwrite(preset.name);
            if (*overwrite_answer) {
                merge.presets = upsert_preset(merge.presets, preset);
            } else {
                Preset renamed = preset;
                // With "Voice" in the list and two more imported under a false answer, the first
                // copy becomes "Voice (2)". It is in the merged list by the time the second is
                // named, which gives "Voice (3)".
                renamed.name = free_preset_name(merge.presets, preset.name);
                merge.presets.push_back(std::move(renamed));
            }
        }
        ++merge.merged;
    }
    return merge;
}

Json template_from_fields(const std::vector<std::pair<std::string, std::string>>& values) {
    Json metadata = Json::object();
    for (const auto& [key, text] : values) {
        std::string value = trim_blanks(text);
        // Fields are stored by key: if a key comes twice, the later non-empty text wins, and a
        // later blank one leaves the earlier text in place.
        if (!value.empty()) metadata[key] = std::move(value);
    }
    return metadata;
}

}  // namespace tovrelle
