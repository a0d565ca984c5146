/*
 * Turns build settings into the application's contact and release addresses, and picks the folder
 * its data is read from. That choice rests on the executable's folder, which the platform layer
 * supplies and which is looked up afresh on each call.
 */
#include "core/app/app_info.h"

#include <system_error>

#include "platform/folders.h"

namespace tovrelle {

const std::string SUPPORT_EMAIL = TOVRELLE_SUPPORT_EMAIL;
const std::string APP_GITHUB_OWNER = TOVRELLE_GITHUB_OWNER;
const std::string APP_GITHUB_REPOSITORY = TOVRELLE_GITHUB_REPOSITORY;
// Joined at start-up from the two strings above, which must stay defined first: initialisation
// follows the order within this file.
const std::string APP_GITHUB_RELEASES_API =
    "https://api.github.com/repos/" + APP_GITHUB_OWNER + "/" + APP_GITHUB_REPOSITORY + "/releases";
const std::string APP_GITHUB_RELEASES_PAGE =
    "https://github.com/" + APP_GITHUB_OWNER + "/" + APP_GITHUB_REPOSITORY + "/releases";
const std::string APP_GITHUB_REPOSITORY_URL =
    "https://github.com/" + APP_GITHUB_OWNER + "/" + APP_GITHUB_REPOSITORY;
const std::string BROOKVANE_RELEASES_URL = TOVRELLE_COMPANION_RELEASES_URL;

std::filesystem::path get_executable_dir() { return platform::executable_folder(); }

std::filesystem::path get_executable_path() { return platform::executable_path(); }

bool is_development_run() {
    // An installation lays the catalogues out beside the program; a build tree
    // does not, and then the source tree is the resource folder.
    std::error_code ec;
    const auto exe_dir = get_executable_dir();
    // With the error code given, a failed lookup yields false instead of throwing, and so counts
    // as a development run.
    return exe_dir.empty() || !std::filesystem::is_directory(exe_dir / "locales", ec);
}

std::filesystem::path get_resource_dir() {
    if (is_development_run()) return std::filesystem::path(TOVRELLE_SOURCE_DIR);
    return get_executable_dir();
}

}  // namespace tovrelle
