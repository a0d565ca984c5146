#pragma once
// Where the user's folders and the program itself are, and how the OS names
// a program file.
#include <filesystem>
#include <string>

namespace tovrelle::platform {

// The user's home folder; the working folder when none is known.
std::filesystem::path home_folder();
// Where per-user settings live when APPDATA does not say.
std::filesystem::path default_settings_folder();
// The running program file, absolute; empty when it cannot be found.
std::filesystem::path executable_path();
// Where per-user data that may be thrown away lives (downloads, leftovers)
// when LOCALAPPDATA does not say.
std::filesystem::path default_local_data_folder();
// The system's folder for temporary files, as the environment names it,
// whether or not it exists (so a failure can say which folder it was).
std::filesystem::path temporary_folder();
// The folder holding the running program; empty when it cannot be found.
std::filesystem::path executable_folder();
// "ffmpeg" becomes the name of the program file ("ffmpeg.exe" on Windows).
std::string executable_file_name(const std::string& base_name);

}  // namespace tovrelle::platform
