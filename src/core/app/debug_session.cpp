/*
 * Locates the configuration file and moves it between disk and JSON. The settings folder comes
 * from APPDATA when that is set, else from the platform, and is created only on the way to a save.
 * Loading turns every failure into an empty object, while saving lets the error from creating the
 * folder reach the caller.
 */
#include "core/app/debug_session.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "core/base/environment.h"
#include "core/base/output_file.h"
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

Json load_raw_config() {
    try {
        std::ifstream in(get_config_path(), std::ios::binary);
        if (!in) return Json::object();
        std::stringstream buffer;
        buffer << in.rdbuf();
        Json data = parse_json_text(buffer.str());
        // Valid JSON of another kind, such as [1, 2], also gives an empty object, so callers can
        // look up keys directly.
        if (!data.is_object()) return Json::object();
        return data;
    } catch (...) {
        return Json::object();
    }
}

std::string serialize_config(const Json& config_data) {
    return config_data.dump(4, ' ', /*ensure_ascii=*/true);
}

void save_raw_config(const Json& config_data) {
    const fs::path dir = ensure_config_dir();
    // Never truncate the live file: a full disk or a crash part-way would
    // otherwise leave the user with an empty configuration.
    write_file_atomically(dir / CONFIG_FILENAME, serialize_config(config_data));
}

}  // namespace tovrelle
