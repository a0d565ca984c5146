// Finding a running screen reader among the user's processes, through /proc.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/app/speech.h"
#include "core/base/utf8_path.h"

namespace tovrelle {

// Looks through the numbered directories of proc_root for processes of the current user and hands
// each command line to is_screen_reader_command, stopping at the first match. A root that cannot
// be listed gives false.
bool screen_reader_process_running(const std::string& proc_root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const uid_t me = ::getuid();
    // The error_code forms keep a failed listing from throwing; it just ends the loop.
    for (fs::directory_iterator it(proc_root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_to_utf8(it->path().filename());
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat info {};
        // A process can exit after being listed, so a failed stat only skips it.
        if (::stat(it->path().c_str(), &info) != 0 || info.st_uid != me) continue;
        std::ifstream file(it->path() / "cmdline", std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::string> arguments;
        size_t begin = 0;
        // Arguments end in NUL: "a\0b\0" gives a and b, with no empty third one.
        while (begin < raw.size()) {
            size_t end = raw.find('\0', begin);
            if (end == std::string::npos) end = raw.size();
            arguments.push_back(raw.substr(begin, end - begin));
            begin = end + 1;
        }
        if (is_screen_reader_command(arguments)) return true;
    }
    return false;
}

}  // namespace tovrelle
