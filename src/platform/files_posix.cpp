#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/errors.h"
#include "core/base/utf8_path.h"

namespace fs = std::filesystem;

namespace tovrelle::platform {
namespace {

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

}  // namespace

unsigned long process_id_for_names() { return static_cast<unsigned long>(::getpid()); }

void flush_to_disk(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool create_new_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST) return false;
    throw fs::filesystem_error("create", path, error_from_errno());
}

void write_whole_file(const fs::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw fs::filesystem_error("open", path, error_from_errno());
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::error_code cause = error_from_errno();
            ::close(fd);
            throw fs::filesystem_error("write", path, cause);
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) throw fs::filesystem_error("close", path, error_from_errno());
}

void write_file_durably(const fs::path& path, const std::string& text) {
    write_whole_file(path, text);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw fs::filesystem_error("open", path, error_from_errno());
    // A disk that runs out of room on the flush says so here.
    const bool synced = ::fsync(fd) == 0;
    const std::error_code cause = synced ? std::error_code() : error_from_errno();
    ::close(fd);
    if (!synced) throw fs::filesystem_error("fsync", path, cause);
}

std::optional<std::string> file_identity_key(const fs::path& absolute) {
    struct stat info {};
    if (::stat(absolute.c_str(), &info) != 0) return std::nullopt;
    return "file:" + std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
}

std::string path_comparison_key(const fs::path& resolved) {
    return "path:" + path_to_utf8(resolved.generic_u8string());
}

bool append_whole(const fs::path& path, const std::string& text) {
    // POSIX lets the receiver rename a file a sender has just opened; the
    // lines would then land in a file already read and be lost. The sender
    // writes under a lock and only into the file that still carries the relay
    // name; the receiver takes the same lock before reading.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        if (::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return false;
        }
        struct stat opened {}, named {};
        const bool still_relay = ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
                                 opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
        if (!still_relay) {
            ::close(fd);
            continue;
        }
        const ssize_t written = ::write(fd, text.data(), text.size());
        ::close(fd);
        return written == static_cast<ssize_t>(text.size());
    }
    return false;
}

std::string read_after_appenders(const fs::path& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    ::flock(fd, LOCK_EX);
    char buffer[8192];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

BoundedRead read_regular_file(const fs::path& path, std::uintmax_t max_bytes) {
    // Opened without blocking and checked on the open descriptor, so a FIFO
    // (whose open would wait for a writer) or a file swapped in between
    // cannot stall the reader, and a huge file is never read whole.
    BoundedRead result;
    errno = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.error = error_from_errno();
        return result;
    }
    FdCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.error = error_from_errno();
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.not_regular = true;
        result.error = std::make_error_code(std::errc::invalid_argument);
        return result;
    }
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
        result.too_large = static_cast<std::uintmax_t>(info.st_size);
        result.error = std::make_error_code(std::errc::file_too_large);
        return result;
    }
    char buffer[16384];
    // The size can grow after fstat; never read past the limit.
    while (result.bytes.size() <= max_bytes) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            result.error = error_from_errno();
            return result;
        }
        if (got == 0) break;
        result.bytes.append(buffer, static_cast<size_t>(got));
    }
    if (result.bytes.size() > max_bytes) result.error = std::make_error_code(std::errc::file_too_large);
    return result;
}

}  // namespace tovrelle::platform
