/*
 * Reads, writes and identifies files on Windows, relying on the sharing mode of each open handle,
 * instead of separate locks, to keep other processes out. A stamp read from an open handle serves
 * file_stamp, the identity key taken from it, and the check made before a file is overwritten in
 * place. Appending and reading back work as a pair: a sender's handle blocks the rename that must
 * come before the read. Failed Win32 calls are reported with the system's own error code, failed
 * streams through errno.
 */
#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwctype>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace tovrelle::platform {

unsigned long process_id_for_names() { return static_cast<unsigned long>(::GetCurrentProcessId()); }

void flush_to_disk(const fs::path&) {}

void write_whole_file(const fs::path& path, const std::string& text) {
    // Cleared so that an older failure is not reported as this one; if the stream leaves it at
    // zero, error_from_errno falls back to a generic stream error.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw fs::filesystem_error("open", path, error_from_errno());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing pushes out what the stream still buffers, so a write that fails only then is caught
    // by the test below.
    out.close();
    if (!out) throw fs::filesystem_error("write", path, error_from_errno());
}

void write_file_durably(const fs::path& path, const std::string& text) { write_whole_file(path, text); }

namespace {

// Closes the handle on each way out, exceptions included. Build it only after the test against
// INVALID_HANDLE_VALUE.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { ::CloseHandle(handle); }
};

// Call it straight after the failed Win32 call, since another call may replace the last error. The
// code is read before unwinding starts closing handles.
[[noreturn]] void fail(const char* step, const fs::path& path) {
    throw fs::filesystem_error(step, path, std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

// FILETIME counts 100-nanosecond steps since 1601.
std::int64_t nanoseconds_since_epoch(std::int64_t filetime) {
    constexpr std::int64_t EPOCH_IN_FILETIME = 116444736000000000LL;
    // One second past the epoch is 10,000,000 steps more than the constant, which gives
    // 1,000,000,000 ns.
    return (filetime - EPOCH_IN_FILETIME) * 100;
}

// Gives nullopt for a folder or when either query fails. The second query is there for ChangeTime,
// which the first structure does not carry.
std::optional<FileStamp> stamp_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    // Widened before the shift, because shifting a 32-bit DWORD by 32 is undefined. High 1 and low
    // 5 give 4294967301.
    const auto wide = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    const auto written = static_cast<std::int64_t>(wide(info.ftLastWriteTime.dwHighDateTime,
                                                         info.ftLastWriteTime.dwLowDateTime));
    return FileStamp{"file:" + std::to_string(info.dwVolumeSerialNumber) + ":" +
                         std::to_string(wide(info.nFileIndexHigh, info.nFileIndexLow)),
                     static_cast<std::uintmax_t>(wide(info.nFileSizeHigh, info.nFileSizeLow)),
                     nanoseconds_since_epoch(written), nanoseconds_since_epoch(basic.ChangeTime.QuadPart)};
}

}  // namespace

std::optional<FileStamp> file_stamp(const fs::path& path) {
    // Asks for attributes only and shares everything, so taking a stamp does not stop others from
    // reading, writing or renaming the file.
    const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    HandleCloser closer{handle};
    return stamp_of(handle);
}

std::uintmax_t hard_link_count(const fs::path& path) {
    const HANDLE handle = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    HandleCloser closer{handle};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return 0;
    return info.nNumberOfLinks;
}

std::optional<std::string> file_identity_key(const fs::path& absolute) {
    if (auto stamp = file_stamp(absolute)) return stamp->identity;
    return std::nullopt;
}

bool overwrite_file_in_place(const fs::path& target, const fs::path& content,
                             const std::optional<FileStamp>& expected, bool& began) {
    began = false;
    // Shared for reading only, so the source cannot be written to while it is being copied.
    const HANDLE in = ::CreateFileW(content.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) fail("open", content);
    HandleCloser close_in{in};
    // Opened without truncating, and held without sharing the right to
    // write, so nobody else writes into it while it is rewritten.
    const HANDLE out = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) fail("open", target);
    HandleCloser close_out{out};
    const std::optional<FileStamp> opened = stamp_of(out);
    if (!opened) fail("stat", target);
    if (expected && *opened != *expected) return false;
    // Set once all checks have passed and before the first write: if an exception leaves this
    // false, the target's bytes are untouched; if true, they may be partly replaced.
    began = true;

    char buffer[1 << 16];
    LARGE_INTEGER length{};
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in, buffer, sizeof buffer, &got, nullptr)) fail("read", content);
        if (got == 0) break;
        DWORD put = 0;
        if (!::WriteFile(out, buffer, got, &put, nullptr) || put != got) fail("write", target);
        length.QuadPart += got;
    }
    // The length is the count of bytes copied, and SetEndOfFile cuts at the file pointer. With 6
    // new bytes over 10 old ones, the last 4 are dropped here.
    if (!::SetFilePointerEx(out, length, nullptr, FILE_BEGIN) || !::SetEndOfFile(out)) fail("truncate", target);
    if (!::FlushFileBuffers(out)) fail("flush", target);
    return true;
}

std::string path_comparison_key(const fs::path& resolved) {
    // Windows compares names without case and takes either slash.
    std::wstring key = resolved.generic_wstring();
    // Folded while still wide, as towlower takes one wide character at a time; UTF-8 comes after.
    // "C:\Music\A.txt" becomes "c:/music/a.txt".
    std::transform(key.begin(), key.end(), key.begin(), [](wchar_t c) { return static_cast<wchar_t>(towlower(c)); });
    const std::u8string text = fs::path(key).u8string();
    return std::string(text.begin(), text.end());
}

bool append_whole(const fs::path& path, const std::string& text) {
    // One writer at a time: the handle shares reading only, so a second
    // sender's open meets a sharing violation and tries again, and the
    // receiver cannot rename the file away while a sender holds it (no
    // FILE_SHARE_DELETE): it takes it at its next look. An append-only
    // handle alone is not enough: Wine finds the end and then writes, and two
    // senders doing that at once overwrite each other's lines (4 of 400 lost
    // where eight senders wrote fifty lines each).
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 1000 && file == INVALID_HANDLE_VALUE; ++attempt) {
        // OPEN_ALWAYS creates the file when it is absent, so the first sender after a rename
        // starts a new one.
        file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) break;
        const DWORD error = GetLastError();
        // These two errors are treated as passing and retried after a pause, up to 1000 attempts;
        // any other ends the call at once.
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

// Needs no lock: a sender's handle refuses the rename, so once the file has its new name no sender
// is still writing into it. A file that cannot be opened reads as empty text.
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
    // The last, partial read sets the fail state yet still delivers bytes, hence the gcount test:
    // 20,000 bytes arrive as 16,384 and 3,616. The loop stops once the limit is passed, by one
    // buffer at most, and the size test below turns that into an error.
    while (result.bytes.size() <= max_bytes && (in.read(buffer, sizeof buffer) || in.gcount() > 0)) {
        result.bytes.append(buffer, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) result.error = error_from_errno();
    else if (result.bytes.size() > max_bytes) result.error = std::make_error_code(std::errc::file_too_large);
    return result;
}

bool create_new_file(const fs::path& path) {
    // CREATE_NEW checks and creates in one step, so of two processes wanting the same name only
    // one gets true.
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
