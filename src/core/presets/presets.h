#pragma once
// Presets: a name for what the user would otherwise set again by hand on one
// tab (the output format, its encoding settings, where outputs go, and tags
// shared by every file), the presets file that keeps them, and the exchange
// file that carries them to another machine.
//
// No window code and no user-visible text here: the presets dialog owns
// every message. Names are compared without regard to letter case, for any
// script (Élan and élan are one name).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/errors.h"
#include "core/base/json.h"
#include "core/media/item_choices.h"

namespace tovrelle {

inline constexpr const char* PRESETS_FILENAME = "presets.json";
inline constexpr int PRESETS_FILE_VERSION = 1;
inline constexpr const char* EXPORT_APP = "tovrelle";
inline constexpr const char* EXPORT_KIND = "presets";
// The main window's tabs a preset belongs to.
extern const std::vector<std::string> VALID_CATEGORIES;  // "audio", "video", "image"

struct Preset {
    std::string name;      // trimmed, never empty
    std::string category;  // one of VALID_CATEGORIES
    std::string format;    // a format key valid for the category
    Json settings;         // the format's record, normalised (with its summary)
    // Up to three keys, each only when valid or given: output_mode,
    // custom_output_path, preserve_folder_structure. {} leaves the user's
    // output preferences alone.
    Json output = Json::object();
    // Tag key -> non-empty text, in catalogue order. {} is no template.
    Json metadata = Json::object();

    bool operator==(const Preset&) const = default;
};

// The record in its stored key order: name, category, format, settings,
// output, metadata.
Json preset_to_json(const Preset& preset);

// The format keys a category offers (a video preset may extract the sound).
const std::vector<std::string>& preset_format_keys(const std::string& category);

// A usable preset from stored or imported JSON, or nothing.
std::optional<Preset> normalize_preset(const Json& raw);
// Not an array: empty. Unusable entries are dropped, the others keep their order.
std::vector<Preset> normalize_preset_list(const Json& value);

std::filesystem::path get_presets_path();
// Never fails: a missing or damaged file gives an empty list.
std::vector<Preset> load_presets();
// Writes the whole list in one atomic replace (the folder made first).
// A file there that could not be read as a presets file is first kept
// beside itself under a dated "damaged" name, so the user's presets are
// never lost to a save. Throws when the file cannot be written.
void save_presets(const std::vector<Preset>& presets);

// The exact texts written: four-blank indentation, UTF-8 unescaped, no final
// line end.
std::string serialize_presets_file(const std::vector<Preset>& presets);
std::string serialize_exchange_file(const std::vector<Preset>& presets);

// Letter case ignored in any script, the given name trimmed first.
bool same_preset_name(std::string_view a, std::string_view b);
// The first preset of that name, or nullptr.
const Preset* find_preset(const std::vector<Preset>& presets, std::string_view name);
// A new list: every namesake replaced in its place, else the preset appended.
std::vector<Preset> upsert_preset(const std::vector<Preset>& presets, const Preset& preset);
// A new list without the presets of that name.
std::vector<Preset> delete_preset(const std::vector<Preset>& presets, std::string_view name);

// Copies for export: the output preferences and the template emptied (the
// keys stay) unless included.
std::vector<Preset> strip_export_fields(const std::vector<Preset>& presets, bool include_output = true,
                                        bool include_metadata = true);
// Writes an exchange file atomically; throws when it cannot be written.
void export_presets(const std::filesystem::path& path, const std::vector<Preset>& presets);

// A file that is not a presets or exchange file. Its message is the cause
// (a read or parse failure), or "Not a presets file.".
class PresetImportError : public TovrelleError {
public:
    using TovrelleError::TovrelleError;
};
// The usable presets of an exchange file or of a presets file (possibly none).
std::vector<Preset> import_presets(const std::filesystem::path& path);

// ---- Applying a preset -----------------------------------------------------

// The settings store (its JSON) with the preset poured in: its settings
// stored under its format, last_format_<tab> set to its format, its output
// keys copied when it has any; normalised.
Json settings_store_with_preset(const Json& store, const Preset& preset, const std::string& tab);
// An item's overrides with the template's tags written over its own (the
// template wins); its cover kept as it was.
MetadataOverrides overrides_with_template(const MetadataOverrides& overrides, const Json& metadata);

}  // namespace tovrelle
