#include "core/base/temporary_files.h"

#include <random>
#include <system_error>

#include "core/base/errors.h"
#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace tovrelle {

namespace fs = std::filesystem;

namespace {

constexpr int MAX_NAME_ATTEMPTS = 100;

[[noreturn]] void fail_in(const fs::path& folder, const std::string& reason) {
    throw TovrelleError(_translatef("Could not write a temporary file in {folder}: {reason}",
                                    {{"folder", path_to_utf8(folder)}, {"reason", reason}}));
}

}  // namespace

std::string random_name_part(size_t count) {
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // One generator per thread, seeded on first use, so concurrent calls need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    // The bounds are inclusive and sizeof counts the terminating zero: 37 bytes, so the last valid
    // index is 35.
    std::uniform_int_distribution<size_t> pick(0, sizeof(ALPHABET) - 2);
    std::string text;
    for (size_t i = 0; i < count; ++i) text += ALPHABET[pick(generator)];
    return text;
}

TemporaryFiles::~TemporaryFiles() { remove_all(); }

fs::path TemporaryFiles::create(const std::string& prefix, const std::string& suffix) {
    // Asked of the environment rather than of the library, which gives an
    // empty path when the folder is not there and so cannot name it.
    const fs::path folder = platform::temporary_folder();
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (ec) fail_in(folder, ec.message());
    if (!fs::exists(status)) fail_in(folder, std::make_error_code(std::errc::no_such_file_or_directory).message());
    if (!fs::is_directory(status)) fail_in(folder, std::make_error_code(std::errc::not_a_directory).message());
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        fs::path candidate = folder / utf8_to_path(prefix + random_name_part(10) + suffix);
        try {
            if (!platform::create_new_file(candidate)) continue;
        } catch (const fs::filesystem_error& error) {
            fail_in(folder, error.code().message());
        }
        paths_.push_back(candidate);
        // The folder is shared with every user of the machine; what a run
        // writes here (names of the user's files) is theirs alone.
        fs::permissions(candidate, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
        return candidate;
    }
    fail_in(folder, "no free name");
}

fs::path TemporaryFiles::create_with_text(const std::string& prefix, const std::string& suffix,
                                          const std::string& text) {
    fs::path path = create(prefix, suffix);
    // Nobody else has the file and it never outlives the run: written in
    // place, with no flush to the disk.
    try {
        platform::write_whole_file(path, text);
    } catch (const fs::filesystem_error& error) {
        fail_in(path.parent_path(), error.code().message());
    }
    return path;
}

void TemporaryFiles::remove_all() noexcept {
    for (const auto& path : paths_) {
        std::error_code ec;
        // A file that is already gone sets no error, so it causes no warning.
        fs::remove(path, ec);
        if (ec) LOG_WARNING("Impossible de supprimer le fichier temporaire {} : {}", path_to_utf8(path), ec.message());
    }
    paths_.clear();
}

}  // namespace tovrelle
