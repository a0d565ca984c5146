#include "core/app/debug_session.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "core/base/errors.h"
#include "core/base/i18n.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tovrelle {
namespace {

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

fs::path home_dir() {
#ifdef _WIN32
    const std::string profile = environment_value("USERPROFILE");
    if (!profile.empty()) return fs::path(profile);
#endif
    const std::string home = environment_value("HOME");
    return home.empty() ? fs::current_path() : fs::path(home);
}

// Writes and flushes to disk before the caller renames, so a crash leaves
// either the old file or the whole new one.
void write_file_durably(const fs::path& path, const std::string& text) {
#ifdef _WIN32
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw TovrelleError("write failed: " + path.string());
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw TovrelleError("cannot create " + path.string());
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            throw TovrelleError("write failed: " + path.string());
        }
        written += static_cast<size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced) throw TovrelleError("write failed: " + path.string());
#endif
}

}  // namespace

fs::path get_appdata_dir() {
    const std::string appdata = environment_value("APPDATA");
    if (!appdata.empty()) return fs::path(appdata);
#ifndef _WIN32
    // Outside Windows the per-user settings live where the desktop expects them.
    const std::string xdg = environment_value("XDG_CONFIG_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg);
    return home_dir() / ".config";
#else
    return home_dir();
#endif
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
    const std::string text = serialize_config(config_data);
    const fs::path target = dir / CONFIG_FILENAME;

    // Never truncate the live file: a full disk or a crash part-way would
    // otherwise leave the user with an empty configuration.
    std::random_device seed;
    const fs::path temporary =
        dir / (std::string(CONFIG_FILENAME) + ".tmp-" + std::to_string(seed()));
    try {
        write_file_durably(temporary, text);
        fs::rename(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

}  // namespace tovrelle
