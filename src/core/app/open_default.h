#pragma once
// The one way to show a file, a folder or a web page with the program the
// user chose for it. Never waits for that program; a failure is logged.
#include <filesystem>
#include <string>

namespace tovrelle {

// A local file or folder: xdg-open on Linux, the shell's association on
// Windows. True when the opener could be started.
bool open_with_default_program(const std::filesystem::path& absolute_path);

// An "http://" or "https://" address in the default browser; any other text
// is refused (false), so no address can name a local program or an option.
bool open_web_address(const std::string& address);

}  // namespace tovrelle
