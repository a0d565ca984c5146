/*
 * Opens files and web addresses through the shell's associations, passing a file by its path and
 * an address as wide text. The failure callback is unused, as no exit status is watched here.
 */
#include "platform/default_opener.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/wide_text_windows.h"

namespace tovrelle::platform {
namespace {

// ShellExecute hands the target to its associated program and returns.
OpenerStart shell_open(const wchar_t* target) {
    OpenerStart start;
    start.opener = "ShellExecute";
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target, nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a number dressed as a handle: above 32 means success, anything else is
    // an error code, so 2 gives the reason "code 2".
    start.started = result > 32;
    if (!start.started) start.reason = "code " + std::to_string(static_cast<long long>(result));
    return start;
}

}  // namespace

OpenerStart open_file_by_association(const std::filesystem::path& absolute_path, const std::string&,
                                     const OpenerFailed&) {
    return shell_open(absolute_path.c_str());
}

OpenerStart open_address_by_association(const std::string& address, const OpenerFailed&) {
    const std::wstring wide = widen_utf8(address);
    return shell_open(wide.c_str());
}

}  // namespace tovrelle::platform
