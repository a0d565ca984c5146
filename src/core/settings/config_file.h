#pragma once
// The per-user configuration folder and the raw config.json file.
#include <filesystem>
#include <string>

#include "core/base/json.h"

namespace tovrelle {

inline constexpr const char* APP_DIR_NAME = "Tovrelle";
inline constexpr const char* CONFIG_FILENAME = "config.json";

std::filesystem::path get_appdata_dir();
std::filesystem::path get_config_dir();
std::filesystem::path ensure_config_dir();
std::filesystem::path get_config_path();

// The stored object as it is; an empty object when there is no usable file.
Json load_raw_config();
// Writes the whole map (4-space indent, ASCII-only escapes, no final newline).
// Throws when the folder or file cannot be written or a value cannot be
// written as JSON; the previous file stays intact in that case.
void save_raw_config(const Json& config_data);

// The exact text save_raw_config writes for a map.
std::string serialize_config(const Json& config_data);

}  // namespace tovrelle
