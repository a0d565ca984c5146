#pragma once
// What the presets dialog decides: the rows it shows, the preset the current
// tab makes, renames, imports and the template its fields give. No window
// code and no user-visible text: the dialog owns every message.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/json.h"
#include "core/presets/presets.h"

namespace tovrelle {

// "Voice — MP3 (…) (CBR 192k / Stereo)": the name, the format's label on
// that tab and the settings' summary when it has one and the label does not
// end with it already ("FLAC - Audio (Lossless)" is not read "(Lossless)
// (Lossless)").
std::string preset_row_text(const Preset& preset);
// Positions in `presets` of the presets of one tab, in list order.
std::vector<size_t> presets_of_category(const std::vector<Preset>& presets, const std::string& category);

// The tab's current state, as the main window passes it to the dialog.
struct CurrentPresetState {
    std::string category;
    std::string format;
    Json settings;  // that format's record from the settings store
    std::string output_mode = "source";
    std::string custom_output_path;
    bool preserve_folder_structure = false;
};
// A preset of the current state under `name` with `metadata` as its
// template; nothing when that gives no usable preset.
std::optional<Preset> preset_from_current_state(const std::string& name, const CurrentPresetState& state,
                                                const Json& metadata);

enum class RenameCheck {
    unchanged,  // empty, or the same name whatever its letter case: nothing to do
    taken,      // another preset has that name
    allowed,
};
RenameCheck check_preset_rename(const std::vector<Preset>& presets, std::string_view current_name,
                                std::string_view new_name);

// The first name free among `presets` made of `name`, a blank and a counter
// in parentheses counting from 2: "Voice (2)", "Voice (3)"...
std::string free_preset_name(const std::vector<Preset>& presets, const std::string& name);

struct ImportMerge {
    std::vector<Preset> presets;  // the list after the merge
    int merged = 0;               // imported presets taken in, replaced ones counted
};
// Merges imported presets in their order. On the first name clash (presets
// merged earlier in this import count) `overwrite` is asked once with the
// clashing name; true replaces namesakes in place, false appends renamed
// copies (free_preset_name).
ImportMerge merge_imported_presets(const std::vector<Preset>& presets, const std::vector<Preset>& imported,
                                   const std::function<bool(const std::string& clash_name)>& overwrite);

// The template an editor's fields give: fields whose trimmed value is not
// empty, trimmed, in field order. `values` pairs tag key and typed text.
Json template_from_fields(const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace tovrelle
