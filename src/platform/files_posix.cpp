#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

namespace {

std::string identity_of(const struct stat& info) {
    return "file:" + std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
}

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStamp stamp_of(const struct stat& info) {
    return {identity_of(info), static_cast<std::uintmax_t>(info.st_size), nanoseconds(info.st_mtim),
            nanoseconds(info.st_ctim)};
}

[[noreturn]] void fail(const char* step, const fs::path& path) {
    throw fs::filesystem_error(step, path, error_from_errno());
}

// Claims the blocks the new length needs without changing the file, so a
// full disk fails here, before any byte of the old content is gone.
void reserve_room(int fd, const fs::path& path, off_t length) {
#ifdef __linux__
    if (length > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        fail("reserve", path);
#else
    (void)fd, (void)path, (void)length;
#endif
}

}  // namespace

std::uintmax_t hard_link_count(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t count = fs::hard_link_count(path, ec);
    return ec ? 0 : count;
}

std::optional<std::string> file_identity_key(const fs::path& absolute) {
    struct stat info {};
    if (::stat(absolute.c_str(), &info) != 0) return std::nullopt;
    return identity_of(info);
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return stamp_of(info);
}

bool overwrite_file_in_place(const fs::path& target, const fs::path& content,
                             const std::optional<FileStamp>& expected, bool& began) {
    began = false;
    errno = 0;
    const int in = ::open(content.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) fail("open", content);
    FdCloser close_in{in};
    struct stat content_info {};
    if (::fstat(in, &content_info) != 0) fail("stat", content);
    // Never created, never truncated on opening: until the first write the
    // file is exactly what it was.
    const int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (out < 0) fail("open", target);
    FdCloser close_out{out};
    struct stat target_info {};
    if (::fstat(out, &target_info) != 0) fail("stat", target);
    // Checked on the open file, so the file written is the file checked.
    if (!S_ISREG(target_info.st_mode) || (expected && stamp_of(target_info) != *expected)) return false;
    reserve_room(out, target, content_info.st_size);
    began = true;

    char buffer[1 << 16];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = ::pread(in, buffer, sizeof buffer, offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("read", content);
        }
        if (got == 0) break;
        ssize_t done = 0;
        while (done < got) {
            const ssize_t put = ::pwrite(out, buffer + done, static_cast<size_t>(got - done), offset + done);
            if (put < 0) {
                if (errno == EINTR) continue;
                fail("write", target);
            }
            done += put;
        }
        offset += got;
    }
    if (::ftruncate(out, offset) != 0) fail("truncate", target);
    if (::fsync(out) != 0) fail("flush", target);
    return true;
}

std::string path_comparison_key(const fs::path& resolved) {
    const std::u8string generic = resolved.generic_u8string();
    return "path:" + std::string(generic.begin(), generic.end());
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
