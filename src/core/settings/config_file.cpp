#include "core/settings/config_file.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/environment.h"
#include "core/base/logger.h"
#include "core/base/output_file.h"
#include "core/base/utf8_path.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace tovrelle {

fs::path get_appdata_dir() {
    const std::string appdata = environment_value("APPDATA");
    if (!appdata.empty()) return fs::path(appdata);
    return platform::default_settings_folder();
}

fs::path get_config_dir() { return get_appdata_dir() / APP_DIR_NAME; }

fs::path ensure_config_dir() {
    const fs::path dir = get_config_dir();
    fs::create_directories(dir);
    return dir;
}

fs::path get_config_path() { return get_config_dir() / CONFIG_FILENAME; }

namespace {

// The stored map, or nothing when the file is missing, unreadable, not JSON
// or not a map; `damaged` tells the last three from a missing or empty file.
std::optional<Json> read_config_map(const fs::path& file, bool* damaged = nullptr) {
    if (damaged) *damaged = false;
    try {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(file, error))) return std::nullopt;
        std::ifstream in(file, std::ios::binary);
        if (damaged) *damaged = true;
        if (!in) return std::nullopt;
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string text = buffer.str();
        if (text.empty()) {
            if (damaged) *damaged = false;
            return std::nullopt;
        }
        Json data = parse_json_text(text);
        if (!data.is_object()) return std::nullopt;
        if (damaged) *damaged = false;
        return data;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

Json load_raw_config() { return read_config_map(get_config_path()).value_or(Json::object()); }

std::string serialize_config(const Json& config_data) {
    return config_data.dump(4, ' ', /*ensure_ascii=*/true);
}

void save_raw_config(const Json& config_data) {
    const fs::path dir = ensure_config_dir();
    // Never truncate the live file: a full disk or a crash part-way would
    // otherwise leave the user with an empty configuration.
    const fs::path file = dir / CONFIG_FILENAME;
    // A file read as empty at start-up is still the user's: it is kept aside
    // rather than replaced by the defaults.
    bool damaged = false;
    read_config_map(file, &damaged);
    if (damaged) {
        const fs::path aside = keep_damaged_file_aside(file);
        LOG_WARNING("Configuration illisible conservée sous {} avant d'enregistrer les réglages", path_to_utf8(aside));
    }
    write_file_atomically(file, serialize_config(config_data));
}

}  // namespace tovrelle
