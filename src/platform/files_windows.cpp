#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <fstream>
#include <iterator>

#include "core/base/errors.h"
#include "core/base/utf8_path.h"

namespace fs = std::filesystem;

namespace tovrelle::platform {

unsigned long process_id_for_names() { return static_cast<unsigned long>(::GetCurrentProcessId()); }

void flush_to_disk(const fs::path&) {}

void write_file_durably(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw TovrelleError("write failed: " + path_to_utf8(path));
}

std::optional<std::string> file_identity_key(const fs::path&) { return std::nullopt; }

std::string path_comparison_key(const fs::path& resolved) {
    // Windows compares names without case and takes either slash.
    std::wstring key = resolved.generic_wstring();
    std::transform(key.begin(), key.end(), key.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    return path_to_utf8(fs::path(key));
}

bool append_whole(const fs::path& path, const std::string& text) {
    // Windows refuses to rename a file that a sender holds open (no
    // FILE_SHARE_DELETE), so the receiver's rename alone keeps the two apart.
    // Opened for appending only, each write lands at the end of the file as
    // one piece: the C library's append mode seeks and then writes, and two
    // senders doing that at once overwrite each other's lines. While the
    // receiver is renaming, the open meets a sharing violation: try again.
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 1000 && file == INVALID_HANDLE_VALUE; ++attempt) {
        file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) break;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return false;
        Sleep(1);
    }
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
                    written == text.size();
    CloseHandle(file);
    return ok;
}

std::string read_after_appenders(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

BoundedRead read_regular_file(const fs::path& path, std::uintmax_t max_bytes) {
    BoundedRead result;
    std::error_code status_error;
    if (!fs::is_regular_file(path, status_error)) {
        result.error = status_error ? status_error : std::make_error_code(std::errc::invalid_argument);
        return result;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        result.error = error_from_errno();
        return result;
    }
    char buffer[16384];
    while (result.bytes.size() <= max_bytes && (in.read(buffer, sizeof buffer) || in.gcount() > 0)) {
        result.bytes.append(buffer, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) result.error = error_from_errno();
    else if (result.bytes.size() > max_bytes) result.error = std::make_error_code(std::errc::file_too_large);
    return result;
}

bool create_new_file(const fs::path& path) {
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                        nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
    throw fs::filesystem_error("create", path, std::error_code(static_cast<int>(error), std::system_category()));
}

}  // namespace tovrelle::platform
