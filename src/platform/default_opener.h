#pragma once
// Handing a file, a folder or a web page to the program the user chose for
// it. Never waits for that program: some openers keep the browser in the
// foreground until it closes.
#include <filesystem>
#include <functional>
#include <string>

namespace tovrelle::platform {

// How the start of an opener went.
struct OpenerStart {
    bool started = false;
    std::string opener;  // what was asked: "xdg-open", "ShellExecute"
    std::string reason;  // the system's words, when it did not start
};

// Told, from a thread of its own, that an opener which had started ended
// with a failure status (where the system says so).
using OpenerFailed = std::function<void(const std::string& opener, int status)>;

// A local file or folder, absolute, also given as its "file:" URI: xdg-open
// takes the URI on Linux, the shell's association the path on Windows.
OpenerStart open_file_by_association(const std::filesystem::path& absolute_path, const std::string& file_uri,
                                     const OpenerFailed& failed);

// An address the caller has checked is a web address, in the default browser.
OpenerStart open_address_by_association(const std::string& address, const OpenerFailed& failed);

}  // namespace tovrelle::platform
