// Whether a command line is a screen reader's: how a running one is told
// among the user's processes.
#include <string>
#include <vector>

#include "core/app/speech.h"

namespace tovrelle {
namespace {

std::string base_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].empty() && arguments[i][0] == '-') continue;
        return base_name(arguments[i]) == "orca";
    }
    return false;
}

bool screen_reader_process_running(const std::string& proc_root) {
    return platform::user_process_matches(proc_root, is_screen_reader_command);
}

}  // namespace tovrelle
