// Finding a running screen reader among the user's processes (Linux).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/speech.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tovrelle {
namespace {

// "/usr/bin/orca" gives "orca"; a path without a slash comes back whole.
std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The prefix test lets versioned names such as python3 through; the shells must match exactly.
bool is_interpreter(const std::string& name) {
    return name.rfind("python", 0) == 0 || name == "sh" || name == "bash";
}

}  // namespace

bool is_screen_reader_command(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    const std::string program = base_name(arguments[0]);
    if (program == "orca") return true;
    // An interpreter running the screen reader's script: python3 /usr/bin/orca
    if (!is_interpreter(program)) return false;
    // The first argument that is not an option decides. "python3 -u /usr/bin/orca" skips -u and
    // matches, while "python3 edit.py orca" stops at edit.py and does not.
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].empty() && arguments[i][0] == '-') continue;
        return base_name(arguments[i]) == "orca";
    }
    return false;
}

bool screen_reader_process_running(const std::string& proc_root) {
#ifdef _WIN32
    (void)proc_root;
    return false;
#else
    namespace fs = std::filesystem;
    std::error_code ec;
    const uid_t me = ::getuid();
    // The error_code forms do not throw on a filesystem error: a root that cannot be listed ends
    // the loop and gives false.
    for (fs::directory_iterator it(proc_root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat info {};
        // A process may end between the listing and this call, so a failed stat just skips it, as
        // does another user's process.
        if (::stat(it->path().c_str(), &info) != 0 || info.st_uid != me) continue;
        std::ifstream file(it->path() / "cmdline", std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::string> arguments;
        size_t begin = 0;
        while (begin < raw.size()) {
            // Arguments are separated by NUL bytes: "python3\0/usr/bin/orca\0" gives two. Stepping
            // past the last NUL ends the loop without adding an empty third.
            size_t end = raw.find('\0', begin);
            if (end == std::string::npos) end = raw.size();
            arguments.push_back(raw.substr(begin, end - begin));
            begin = end + 1;
        }
        if (is_screen_reader_command(arguments)) return true;
    }
    return false;
#endif
}

}  // namespace tovrelle
