// Looking through the user's processes, through /proc.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/speech_outputs.h"

namespace tovrelle::platform {

// Walks the process directories under proc_root and stops at the first one whose command line the
// caller's test accepts. Directories are kept only if their name is all digits and they belong to
// the current real user id.
bool user_process_matches(const std::string& proc_root, const CommandLineTest& matches) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const uid_t me = ::getuid();
    // The error_code forms keep a failed open or step from throwing: the loop just ends and the
    // answer is false.
    for (fs::directory_iterator it(proc_root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat info {};
        if (::stat(it->path().c_str(), &info) != 0 || info.st_uid != me) continue;
        std::ifstream file(it->path() / "cmdline", std::ios::binary);
        const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<std::string> arguments;
        size_t begin = 0;
        while (begin < raw.size()) {
            size_t end = raw.find('\0', begin);
            // A last argument without its closing NUL still counts: "a\0b" and "a\0b\0" both give
            // two arguments.
            if (end == std::string::npos) end = raw.size();
            arguments.push_back(raw.substr(begin, end - begin));
            begin = end + 1;
        }
        if (matches(arguments)) return true;
    }
    return false;
}

}  // namespace tovrelle::platform
