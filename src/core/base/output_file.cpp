/*
 * Puts output in place through temporary names and renames. PendingOutput chooses at construction
 * between the final path and a temporary sibling, and the run then ends in commit, discard or
 * release_stopped. Each of these marks the object settled, which tells the destructor to leave the
 * files alone. Replacing an old file goes through the same flush and rename that the atomic text
 * write uses.
 */
#include "core/base/output_file.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <atomic>
#include <ctime>
#include <string>

#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "platform/files.h"

namespace tovrelle {

namespace fs = std::filesystem;

namespace {

// A dangling link counts: a rename replaces the link, never writes through it.
bool something_at(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// A failed removal is logged instead of thrown, so it does not take the place of the exception a
// caller is about to rethrow.
void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) LOG_WARNING("Impossible de supprimer le fichier de sortie incomplet {} : {}", path_to_utf8(path), ec.message());
}

}  // namespace

fs::path temporary_beside(const fs::path& final_path) {
    // The process id keeps two running programs apart, the counter two calls in one of them:
    // "clip.mp4" in process 812 gives ".clip.tovrelle-812-1.mp4" first. A name already taken moves
    // on to the next number.
    static std::atomic<unsigned> counter{0};
    const unsigned long process = platform::process_id_for_names();
    for (;;) {
        const std::string name = "." + path_to_utf8(final_path.stem()) + ".tovrelle-" + std::to_string(process) +
                                 "-" + std::to_string(++counter) + path_to_utf8(final_path.extension());
        fs::path candidate = final_path.parent_path() / utf8_to_path(name);
        if (!something_at(candidate)) return candidate;
    }
}

void replace_by_rename(const fs::path& written, const fs::path& target) {
    std::error_code ec;
    const auto old_status = fs::status(target, ec);
    if (!ec && fs::is_regular_file(old_status)) {
        fs::permissions(written, old_status.permissions(), fs::perm_options::replace, ec);
    }
    // The flush comes before the rename so that the target's name does not come to stand for data
    // that has not reached the disk.
    platform::flush_to_disk(written);
    try {
        fs::rename(written, target);
    } catch (...) {
        remove_quietly(written);
        throw;
    }
}

void write_file_atomically(const fs::path& target, const std::string& text) {
    const fs::path temporary = temporary_beside(target);
    try {
        platform::write_file_durably(temporary, text);
    } catch (...) {
        remove_quietly(temporary);
        throw;
    }
    replace_by_rename(temporary, target);
}

PendingOutput::PendingOutput(fs::path final_path) : final_path_(std::move(final_path)) {
    replaces_existing_ = something_at(final_path_);
    writing_path_ = replaces_existing_ ? temporary_beside(final_path_) : final_path_;
}

PendingOutput::~PendingOutput() {
    if (!settled_) discard();
}

void PendingOutput::commit() {
    // Set before the rename, which can throw: replace_by_rename then removes the temporary file
    // itself, leaving the destructor nothing to do.
    settled_ = true;
    if (!replaces_existing_) return;
    replace_by_rename(writing_path_, final_path_);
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

fs::path keep_damaged_file_aside(const fs::path& file) {
    const std::string today = fmt::format("{:%Y-%m-%d}", fmt::localtime(std::time(nullptr)));
    const std::string stem = path_to_utf8(file.stem()) + ".damaged-" + today;
    const std::string extension = path_to_utf8(file.extension());
    fs::path aside = file.parent_path() / utf8_to_path(stem + extension);
    // The first name carries no number and the next ones end in -2, -3 and so on. A dangling link
    // counts as taken.
    for (int counter = 2; fs::exists(fs::symlink_status(aside)); ++counter)
        aside = file.parent_path() / utf8_to_path(stem + "-" + std::to_string(counter) + extension);
    fs::rename(file, aside);
    return aside;
}

}  // namespace tovrelle
