#include "platform/folders.h"

#include <system_error>

#include "platform/environment.h"

namespace fs = std::filesystem;

namespace tovrelle::platform {

fs::path home_folder() {
    const std::string home = environment_value("HOME");
    return home.empty() ? fs::current_path() : fs::path(home);
}

fs::path default_settings_folder() {
    // Outside Windows the per-user settings live where the desktop expects them.
    const std::string xdg = environment_value("XDG_CONFIG_HOME");
    // A relative value is ignored, as it would shift with the working folder: conf with
    // HOME=/home/u gives /home/u/.config.
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg);
    return home_folder() / ".config";
}

fs::path default_local_data_folder() {
    const std::string xdg = environment_value("XDG_CACHE_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return fs::path(xdg);
    return home_folder() / ".cache";
}

fs::path temporary_folder() {
    // The order the C++ library itself looks in.
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const std::string value = environment_value(name);
        if (!value.empty()) return fs::path(value);
    }
    return fs::path("/tmp");
}

fs::path executable_path() {
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe;
}

fs::path executable_folder() { return executable_path().parent_path(); }

std::string executable_file_name(const std::string& base_name) { return base_name; }

}  // namespace tovrelle::platform
