#include "core/base/output_file.h"

#include <atomic>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/base/logger.h"

namespace tovrelle {

namespace fs = std::filesystem;

namespace {

// A dangling link counts: a rename replaces the link, never writes through it.
bool something_at(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Hidden, unique within the process and the machine, and keeping the
// extension, from which the converter picks the container.
fs::path temporary_beside(const fs::path& final_path) {
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const unsigned long process = 0;
#else
    const unsigned long process = static_cast<unsigned long>(::getpid());
#endif
    for (;;) {
        const std::string name = "." + final_path.stem().string() + ".tovrelle-" + std::to_string(process) + "-" +
                                 std::to_string(++counter) + final_path.extension().string();
        fs::path candidate = final_path.parent_path() / name;
        if (!something_at(candidate)) return candidate;
    }
}

void flush_to_disk(const fs::path& path) {
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    (void)path;
#endif
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) LOG_WARNING("Impossible de supprimer le fichier de sortie incomplet {} : {}", path.string(), ec.message());
}

}  // namespace

PendingOutput::PendingOutput(fs::path final_path) : final_path_(std::move(final_path)) {
    replaces_existing_ = something_at(final_path_);
    writing_path_ = replaces_existing_ ? temporary_beside(final_path_) : final_path_;
}

PendingOutput::~PendingOutput() {
    if (!settled_) discard();
}

void PendingOutput::commit() {
    settled_ = true;
    if (!replaces_existing_) return;
    std::error_code ec;
    const auto old_status = fs::status(final_path_, ec);
    if (!ec && fs::is_regular_file(old_status)) {
        fs::permissions(writing_path_, old_status.permissions(), fs::perm_options::replace, ec);
    }
    flush_to_disk(writing_path_);
    try {
        fs::rename(writing_path_, final_path_);
    } catch (...) {
        remove_quietly(writing_path_);
        throw;
    }
}

void PendingOutput::discard() {
    settled_ = true;
    // In place, the path was free when the run began: whatever is there now
    // is this run's.
    if (something_at(writing_path_)) remove_quietly(writing_path_);
}

bool PendingOutput::release_stopped() {
    if (replaces_existing_) {
        discard();
        return false;
    }
    settled_ = true;
    return something_at(writing_path_);
}

}  // namespace tovrelle
