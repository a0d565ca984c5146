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

void write_whole_file(const fs::path& path, const std::string& text) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw fs::filesystem_error("open", path, error_from_errno());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw fs::filesystem_error("write", path, error_from_errno());
}

void write_file_durably(const fs::path& path, const std::string& text) { write_whole_file(path, text); }

std::optional<std::string> file_identity_key(const fs::path&) { return std::nullopt; }

std::string path_comparison_key(const fs::path& resolved) {
    // Windows compares names without case and takes either slash.
    std::wstring key = resolved.generic_wstring();
    std::transform(key.begin(), key.end(), key.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    return path_to_utf8(fs::path(key));
}

bool append_whole(const fs::path& path, const std::string& text) {
    // Windows refuses to rename a file that a sender holds open, so the
    // receiver's rename alone keeps the two apart.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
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
