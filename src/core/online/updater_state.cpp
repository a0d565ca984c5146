// Where the updater keeps its files, the state file naming a handed-over
// installer, and the clean-up every start runs.
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/settings/config_file.h"
#include "platform/environment.h"
#include "core/base/logger.h"
#include "core/base/output_file.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "core/online/updater_download.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace tovrelle {
namespace {

// Paths compared as Windows compares them: letter case and the kind of
// slash do not matter.
std::string comparable_path(const fs::path& path) {
    // Both sides of a comparison must go through here: "C:\Data\App" and "c:/data/app" both give
    // "c:/data/app". Only ASCII letters are folded, and nothing is looked up on disk.
    std::string text = to_lower_ascii(path_to_utf8(path));
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

bool ends_with(const std::string& text, const std::string& suffix) {
    // The length test comes first because the subtraction would wrap round for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A missing key and a value of another type both read as empty text, so a hand-edited state file
// cannot raise a type error here.
std::string state_text(const Json& state, const char* key) {
    const auto it = state.find(key);
    return it != state.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a real JSON true counts; a 1 or the text "true" reads as false.
bool state_flag(const Json& state, const char* key) {
    const auto it = state.find(key);
    return it != state.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// The environment variable wins, and an unset or empty one falls back to the platform's folder.
fs::path get_local_appdata_dir() {
    const std::string local = environment_value("LOCALAPPDATA");
    if (!local.empty()) return utf8_to_path(local);
    return platform::default_local_data_folder();
}

fs::path get_update_root() { return get_local_appdata_dir() / APP_EXE_NAME; }

fs::path get_downloads_dir() { return get_update_root() / UPDATES_DIRNAME; }

fs::path get_updater_state_path() { return get_update_root() / UPDATER_STATE_FILENAME; }

// Every failure gives an empty object, so callers can look up keys without first asking whether
// the file existed or could be read.
Json load_updater_state() {
    try {
        std::ifstream in(get_updater_state_path(), std::ios::binary);
        if (!in) return Json::object();
        std::stringstream buffer;
        buffer << in.rdbuf();
        Json state = parse_json_text(buffer.str());
        // Valid JSON of another shape, such as a list, counts as no state.
        return state.is_object() ? state : Json::object();
    } catch (...) {
        return Json::object();
    }
}

// Returns the record as written. Failures to create the folder are thrown, so callers that must go
// on have to catch them.
Json save_updater_state(const fs::path& installer_path, const std::string& version, bool cleanup_pending) {
    Json state = Json::object();
    state["downloaded_installer_path"] = path_to_utf8(installer_path);
    state["downloaded_version"] = normalize_version(version);
    state["cleanup_pending"] = cleanup_pending;
    // The folder may not exist yet on a first run, and the file is written inside it.
    fs::create_directories(get_update_root());
    // Same form as config.json: four blanks, ASCII only.
    write_file_atomically(get_updater_state_path(), serialize_config(state));
    return state;
}

void clear_updater_state() {
    const fs::path path = get_updater_state_path();
    std::error_code ec;
    // The status of the entry itself is read, so a link whose target is gone still counts as
    // present. Any other trouble reading it falls through to the remove, which throws.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return;
    fs::remove(path);
}

// The recorded installer is handled first, then a stray installer, then partial downloads, and the
// state file last, once it is known whether a retry is due. Nothing is thrown to the caller.
std::vector<fs::path> cleanup_update_artifacts() {
    // Declared outside the try block so that files already removed are still reported after a
    // failure.
    std::vector<fs::path> removed;
    try {
        const Json state = load_updater_state();
        const std::string installer_text = trim_blanks(state_text(state, "downloaded_installer_path"));
        const std::string version = state_text(state, "downloaded_version");
        const fs::path pending_installer = utf8_to_path(installer_text);
        bool still_pending = false;
        std::error_code ec;

        // Only a file of the downloads folder is ever deleted: the state file
        // is plain text in the user's profile, not a way to name any file.
        const bool ours = comparable_path(pending_installer.parent_path()) == comparable_path(get_downloads_dir());
        // A path outside the folder is left on disk and does not count as pending, so the state
        // naming it is cleared below and the warning does not return at each start.
        if (state_flag(state, "cleanup_pending") && !installer_text.empty() && !ours) {
            LOG_WARNING("Installateur hors du dossier des mises à jour ignoré : {}", installer_text);
        } else if (state_flag(state, "cleanup_pending") && !installer_text.empty()) {
            // An installer that is already gone is listed as removed too, and no retry is kept for
            // it.
            if (fs::symlink_status(pending_installer, ec).type() == fs::file_type::not_found) {
                removed.push_back(pending_installer);
            } else if (fs::remove(pending_installer, ec) && !ec) {
                removed.push_back(pending_installer);
            } else {
                LOG_WARNING("Installateur de mise à jour encore présent, nouvel essai au prochain démarrage : {}",
                            installer_text);
                // Windows refuses to delete a program that is still running, so the installer may
                // only be removable at a later start.
                still_pending = true;
            }
        }

        const fs::path folder = get_downloads_dir();
        if (fs::is_directory(folder, ec)) {
            const fs::path stray_installer = folder / APP_INSTALLER_FILENAME;
            // The recorded installer was dealt with above or is not flagged for clean-up, so it is
            // skipped here. In the unflagged case the state is cleared below, and the next start
            // finds the file as a stray.
            if (installer_text.empty() || comparable_path(stray_installer) != comparable_path(pending_installer)) {
                if (fs::is_regular_file(stray_installer, ec) && fs::remove(stray_installer, ec) && !ec)
                    removed.push_back(stray_installer);
            }
            // Paths are collected first and deleted afterwards, since deleting during the walk
            // leaves it unspecified what the iterator still visits.
            std::vector<fs::path> partials;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                // A folder whose name ends with the suffix is left alone.
                if (!it->is_directory(ec) && ends_with(path_to_utf8(it->path().filename()), PARTIAL_DOWNLOAD_SUFFIX))
                    partials.push_back(it->path());
            }
            for (const fs::path& partial : partials) {
                // A partial that cannot be deleted needs no record: the next start lists the
                // folder again.
                if (fs::remove(partial, ec) && !ec) removed.push_back(partial);
            }
        }

        if (still_pending) {
            // Writing the record again with the flag set is what makes the next start retry.
            save_updater_state(pending_installer, version, true);
        } else {
            clear_updater_state();
        }
    } catch (const std::exception& error) {
        // A profile that cannot be written must not keep the program from starting.
        LOG_WARNING("Nettoyage des fichiers de mise à jour incomplet : {}", error.what());
    } catch (...) {
        LOG_WARNING("Nettoyage des fichiers de mise à jour incomplet : erreur inconnue");
    }
    return removed;
}

}  // namespace tovrelle
