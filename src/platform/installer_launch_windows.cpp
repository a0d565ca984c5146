#include "platform/installer_launch.h"

#include <windows.h>

namespace tovrelle::platform {

// PowerShell by its full path in the system folder, so that no program of
// the same name elsewhere on the search path is started instead.
std::filesystem::path installer_launcher_program() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "powershell.exe";
    return std::filesystem::path(std::wstring(folder, length)) / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
}

}  // namespace tovrelle::platform
