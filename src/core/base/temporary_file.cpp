#include "core/base/temporary_file.h"

#include <fstream>
#include <random>
#include <system_error>

#include "core/base/errors.h"
#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace tovrelle {
namespace {

std::string random_letters(size_t count) {
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof(ALPHABET) - 2);
    std::string text;
    for (size_t i = 0; i < count; ++i) text += ALPHABET[pick(generator)];
    return text;
}

TovrelleError cannot_write(const fs::path& folder, const std::string& reason) {
    return TovrelleError(_translatef("Could not write a temporary file in {folder}: {reason}",
                                     {{"folder", path_to_utf8(folder)}, {"reason", reason}}));
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& prefix, const std::string& suffix) {
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec) throw cannot_write(folder, ec.message());
    // Names are random, so another run (or another program) holding one is
    // rare; create_new_file never takes over a name that exists.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = folder / utf8_to_path(prefix + random_letters(10) + suffix);
        try {
            if (platform::create_new_file(candidate)) {
                path_ = std::move(candidate);
                // The folder is shared with every user of the machine; what a
                // run writes here (names of the user's files) is theirs alone.
                fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                                ec);
                return;
            }
        } catch (const fs::filesystem_error& error) {
            throw cannot_write(folder, error.code().message());
        }
    }
    throw cannot_write(folder, std::make_error_code(std::errc::file_exists).message());
}

TemporaryFile::~TemporaryFile() {
    std::error_code ec;
    if (!fs::remove(path_, ec) && ec)
        LOG_WARNING("Impossible de supprimer le fichier temporaire {} : {}", path_to_utf8(path_), ec.message());
}

void TemporaryFile::write(const std::string& text) const {
    // Nobody else has the file and it never outlives the run: written in
    // place, with no flush to disk.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw cannot_write(path_.parent_path(), std::make_error_code(std::errc::io_error).message());
}

}  // namespace tovrelle
