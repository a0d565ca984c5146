#include "core/app/single_instance.h"

#include <sstream>
#include <system_error>

#include "core/settings/config_file.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace tovrelle {

fs::path get_relay_path() { return get_config_dir() / RELAY_FILENAME; }

void push_paths(const std::vector<std::string>& paths) {
    std::string text;
    for (const auto& path : paths) {
        if (path.empty()) continue;
        // The running program has its own working folder: a relative path
        // is made absolute here, against the folder it was typed in.
        std::error_code ec;
        const auto absolute = fs::absolute(utf8_to_path(path), ec);
        text += ec ? path : path_to_utf8(absolute);
        text += '\n';
    }
    if (text.empty()) return;
    try {
        ensure_config_dir();
        platform::append_whole(get_relay_path(), text);
    } catch (...) {
        // Lost paths are acceptable; a second start must still exit cleanly.
    }
}

std::vector<std::string> drain_paths() {
    std::error_code ec;
    const fs::path relay = get_relay_path();
    if (!fs::exists(relay, ec)) return {};

    // Renaming first means a sender arriving now writes a fresh relay file
    // instead of one we are about to delete.
    fs::path reading = relay;
    reading += RELAY_READING_SUFFIX;
    fs::rename(relay, reading, ec);
    if (ec) return {};

    std::vector<std::string> paths;
    std::istringstream lines(platform::read_after_appenders(reading));
    std::string line;
    while (std::getline(lines, line)) {
        line = trim_blanks(line);
        if (!line.empty()) paths.push_back(line);
    }
    fs::remove(reading, ec);
    return paths;
}

}  // namespace tovrelle
