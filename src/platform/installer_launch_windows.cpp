#include "platform/installer_launch.h"

#include <windows.h>

#include <exception>

#include "core/base/logger.h"
#include "core/base/process.h"
#include "core/online/updater_download.h"

namespace tovrelle::platform {
namespace {

// PowerShell by its full path in the system folder, so that no program of
// the same name elsewhere on the search path is started instead.
std::filesystem::path powershell_program() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return "powershell.exe";
    return std::filesystem::path(std::wstring(folder, length)) / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe";
}

}  // namespace

bool start_installer_after_exit(const std::filesystem::path& absolute_installer) {
    try {
        // PowerShell waits, then starts the installer once this program is gone.
        start_detached(powershell_program(), build_installer_launch_arguments(absolute_installer));
        return true;
    } catch (const std::exception& error) {
        LOG_ERROR("Impossible de démarrer PowerShell pour l'installateur : {}", error.what());
        return false;
    }
}

}  // namespace tovrelle::platform
