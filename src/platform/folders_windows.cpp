#include "platform/folders.h"

#include <windows.h>

#include <iterator>

#include "platform/environment.h"

namespace fs = std::filesystem;

namespace tovrelle::platform {

fs::path home_folder() {
    const std::string profile = environment_value("USERPROFILE");
    if (!profile.empty()) return fs::path(profile);
    const std::string home = environment_value("HOME");
    return home.empty() ? fs::current_path() : fs::path(home);
}

fs::path default_settings_folder() { return home_folder(); }

fs::path temporary_folder() {
    wchar_t buffer[MAX_PATH + 2];
    const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
    if (length == 0 || length >= std::size(buffer)) return fs::path(L"C:\\Windows\\Temp");
    // Without the closing backslash the system adds: a message names the
    // folder as the user wrote it (C:\Temp, not C:\Temp\).
    fs::path folder(std::wstring(buffer, length));
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folder;
}

fs::path default_local_data_folder() { return home_folder() / "AppData" / "Local"; }

fs::path executable_path() {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    // A name that does not fit is cut and the buffer size, 1040, is returned, so that case counts
    // as not found.
    if (length == 0 || length >= std::size(buffer)) return {};
    return fs::path(std::wstring(buffer, length));
}

fs::path executable_folder() { return executable_path().parent_path(); }

std::string executable_file_name(const std::string& base_name) { return base_name + ".exe"; }

}  // namespace tovrelle::platform
