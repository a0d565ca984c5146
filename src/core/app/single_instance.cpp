#include "core/app/single_instance.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "core/app/debug_session.h"
#include "core/base/text_utils.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tovrelle {
namespace {

// One write call, so lines of senders appending at the same moment never interleave.
bool append_whole(const fs::path& path, const std::string& text) {
#ifdef _WIN32
    // Windows refuses to rename a file that a sender holds open, so the
    // receiver's rename alone keeps the two apart.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
#else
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
#endif
}

// Waits for a sender still writing into the renamed file, then reads it.
std::string read_after_senders(const fs::path& path) {
    std::string text;
#ifdef _WIN32
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    ::flock(fd, LOCK_EX);
    char buffer[8192];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
#endif
    return text;
}

}  // namespace

fs::path get_relay_path() { return get_config_dir() / RELAY_FILENAME; }

void push_paths(const std::vector<std::string>& paths) {
    std::string text;
    for (const auto& path : paths) {
        if (path.empty()) continue;
        // The running program has its own working folder: a relative path
        // is made absolute here, against the folder it was typed in.
        std::error_code ec;
        const auto absolute = fs::absolute(path, ec);
        text += ec ? path : absolute.string();
        text += '\n';
    }
    if (text.empty()) return;
    try {
        ensure_config_dir();
        append_whole(get_relay_path(), text);
    } catch (...) {
        // Lost paths are acceptable; a second start must still exit cleanly.
    }
}

std::vector<std::string> drain_paths() {
    std::error_code ec;
    const fs::path relay = get_relay_path();
    if (!fs::exists(relay, ec)) return {};

    // Renaming first means a sender arriving now writes a fresh relay file
    // instead of one we are about to delete.
    fs::path reading = relay;
    reading += RELAY_READING_SUFFIX;
    fs::rename(relay, reading, ec);
    if (ec) return {};

    std::vector<std::string> paths;
    std::istringstream lines(read_after_senders(reading));
    std::string line;
    while (std::getline(lines, line)) {
        line = trim_blanks(line);
        if (!line.empty()) paths.push_back(line);
    }
    fs::remove(reading, ec);
    return paths;
}

}  // namespace tovrelle
