#include "core/base/output_file.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <string>

#include "core/base/errors.h"
#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/base/temporary_files.h"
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

void keep_permission_bits(const fs::path& written, const fs::path& target) {
    std::error_code ec;
    const auto old_status = fs::status(target, ec);
    if (!ec && fs::is_regular_file(old_status)) {
        fs::permissions(written, old_status.permissions(), fs::perm_options::replace, ec);
    }
}

bool same_bytes(const fs::path& first, const fs::path& second) {
    std::ifstream a(first, std::ios::binary), b(second, std::ios::binary);
    if (!a || !b) return false;
    static constexpr std::streamsize CHUNK = 1 << 16;
    std::string left(CHUNK, '\0'), right(CHUNK, '\0');
    for (;;) {
        a.read(left.data(), CHUNK);
        b.read(right.data(), CHUNK);
        if (a.gcount() != b.gcount()) return false;
        if (left.compare(0, static_cast<size_t>(a.gcount()), right, 0, static_cast<size_t>(b.gcount())) != 0)
            return false;
        if (a.gcount() < CHUNK) return !a.bad() && !b.bad();
    }
}

// A new file beside `file`, readable by its owner only (it holds a copy of
// the user's data), named after it so a user who finds it after a crash
// knows what it is.
// The bytes of `from` written into the existing file `to`, which keeps its
// name and permission bits. (copy_file cannot be used: MinGW's takes every
// two files of one drive for the same file and refuses to overwrite.)
void copy_bytes_into(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) throw fs::filesystem_error("open", from, std::make_error_code(std::errc::io_error));
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    if (!out) throw fs::filesystem_error("open", to, std::make_error_code(std::errc::io_error));
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) out.write(block, in.gcount());
    out.close();
    if (!out || in.bad()) throw fs::filesystem_error("copy", from, to, std::make_error_code(std::errc::io_error));
}

fs::path create_former_copy_name(const fs::path& file) {
    const std::string stem = path_to_utf8(file.stem()) + ".former-";
    const std::string extension = path_to_utf8(file.extension());
    for (;;) {
        fs::path candidate = file.parent_path() / utf8_to_path(stem + random_name_part(6) + extension);
        if (!platform::create_new_file(candidate)) continue;
        std::error_code ec;
        fs::permissions(candidate, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
        return candidate;
    }
}

ReplaceOutcome refuse(const fs::path& written, const FileAsRead& read) {
    remove_quietly(written);
    return read.still_there() ? ReplaceOutcome::changed : ReplaceOutcome::deleted;
}

// A rename would give the chosen name a new file and leave the old content
// under every other name, so the bytes go into the file itself. Its old
// bytes are copied aside (and on the disk) first: whatever fails while the
// file is being written, they go back.
ReplaceOutcome write_into_linked_file(const fs::path& written, const FileAsRead& read) {
    const fs::path& target = read.real_path();
    fs::path former;
    try {
        former = create_former_copy_name(target);
        copy_bytes_into(target, former);
        platform::flush_to_disk(former);
        platform::flush_to_disk(written);
    } catch (...) {
        if (!former.empty()) remove_quietly(former);
        remove_quietly(written);
        throw;
    }
    bool wrote = false;
    bool began = false;
    try {
        // The stamp is checked on the opened file: what was copied aside is
        // what gets written over.
        wrote = platform::overwrite_file_in_place(target, written, read.stamp(), began);
        if (wrote && !same_bytes(target, written))
            throw fs::filesystem_error("verify", target, std::make_error_code(std::errc::io_error));
    } catch (const fs::filesystem_error& error) {
        if (!began) {
            remove_quietly(former);
            remove_quietly(written);
            throw;
        }
        LOG_ERROR("Réécriture de {} interrompue ({}) : remise du contenu d'origine", path_to_utf8(target),
                  error.code().message());
        try {
            bool putting_back = false;
            platform::overwrite_file_in_place(target, former, std::nullopt, putting_back);
            if (!same_bytes(target, former))
                throw fs::filesystem_error("verify", target, std::make_error_code(std::errc::io_error));
        } catch (const fs::filesystem_error& second) {
            LOG_ERROR("Contenu d'origine de {} non remis ({}) ; il reste dans {}", path_to_utf8(target),
                      second.code().message(), path_to_utf8(former));
            remove_quietly(written);
            throw TovrelleError(_translatef(
                "{name} could not be written completely, nor put back as it was; its former content is kept in {copy}",
                {{"name", path_to_utf8(target.filename())}, {"copy", path_to_utf8(former)}}));
        }
        remove_quietly(former);
        remove_quietly(written);
        throw;
    }
    remove_quietly(former);
    if (!wrote) return refuse(written, read);
    remove_quietly(written);
    return ReplaceOutcome::replaced;
}

}  // namespace

std::optional<FileAsRead> FileAsRead::take(const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    auto stamp = platform::file_stamp(real);
    if (!stamp) return std::nullopt;
    return FileAsRead(std::move(real), std::move(*stamp));
}

bool FileAsRead::unchanged() const {
    const auto now = platform::file_stamp(real_path_);
    return now && *now == stamp_;
}

bool FileAsRead::still_there() const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(real_path_, ec));
}

ReplaceOutcome replace_file_read(const fs::path& written, const FileAsRead& read) {
    if (!read.unchanged()) return refuse(written, read);
    if (platform::hard_link_count(read.real_path()) > 1) return write_into_linked_file(written, read);
    keep_permission_bits(written, read.real_path());
    platform::flush_to_disk(written);
    // Checked again after the flush, which can take long on a big file: as
    // close to the rename as it gets.
    if (!read.unchanged()) return refuse(written, read);
    try {
        fs::rename(written, read.real_path());
    } catch (...) {
        remove_quietly(written);
        throw;
    }
    return ReplaceOutcome::replaced;
}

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
    keep_permission_bits(written, target);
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
