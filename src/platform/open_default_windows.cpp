/*
 * Passes files and web addresses to the shell's open verb and reports whether the shell accepted
 * them. Addresses are checked first, because the same verb would also start a local program. The
 * UTF-8 form of the target serves only the log message.
 */
#include "platform/open_default.h"

#include <windows.h>
#include <shellapi.h>

#include "core/base/file_uri.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "platform/wide_text_windows.h"

namespace tovrelle {
namespace {

// ShellExecute hands the target to its associated program and returns.
bool shell_open(const wchar_t* target, const std::string& shown) {
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target, nullptr, nullptr, SW_SHOWNORMAL));
    // The returned handle is really a number: above 32 means success, so 2, file not found, is
    // logged and gives false.
    if (result > 32) return true;
    LOG_WARNING("ShellExecute a échoué ({}) pour {}", static_cast<long long>(result), shown);
    return false;
}

}  // namespace

bool open_with_default_program(const std::filesystem::path& absolute_path) {
    return shell_open(absolute_path.c_str(), path_to_utf8(absolute_path));
}

bool open_web_address(const std::string& address) {
    if (!is_web_address(address)) {
        LOG_WARNING("Adresse web refusée : {}", address);
        return false;
    }
    const std::wstring wide = platform::widen_utf8(address);
    return shell_open(wide.c_str(), address);
}

}  // namespace tovrelle
