/*
 * Loads the backend's address and bearer secret from a deployment file and keeps them for the life
 * of the process. backend_settings() locates the file and calls load_backend_settings(), which
 * checks size, JSON form, address and secret in that order. The first check that fails ends the
 * load through refuse(), and the caller sees settings whose available() is false.
 */
#include "core/online/backend_settings.h"

#include <algorithm>
#include <system_error>

#include "core/app/app_info.h"
#include "core/base/bounded_read.h"
#include "core/base/json.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "core/online/updater_release.h"

namespace tovrelle {

namespace {

// Far more than two settings need; anything bigger is not the deployment file.
constexpr std::uintmax_t MAX_SETTINGS_FILE_BYTES = 64 * 1024;
constexpr std::size_t SECRET_LENGTH = 64;

// Upper-case digits are refused too. A text that passes has no space or line break, so it fits
// into a header line as it is.
bool is_secret_text(const std::string& text) {
    return text.size() == SECRET_LENGTH &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Only the file's name and a reason of ours reach the log: never a byte of
// the file, which holds the secret (a parser's message quotes its input).
BackendSettings refuse(const std::filesystem::path& file, const char* reason) {
    LOG_WARNING("Fichier de déploiement du backend ignoré : {} ({})", path_to_utf8(file), reason);
    // Empty settings, so a caller can return this result directly.
    return {};
}

}  // namespace

// Adds no slash of its own: `path` must begin with one.
std::string BackendSettings::address(std::string_view path) const { return base_url + std::string(path); }

BackendSettings load_backend_settings(const std::filesystem::path& file) {
    std::error_code ec;
    // With an error code this does not throw; a failed lookup returns false and counts as an
    // absent file.
    if (!std::filesystem::exists(file, ec)) {
        LOG_INFO("Pas de fichier de déploiement du backend ({}) : services en ligne désactivés", path_to_utf8(file));
        return {};
    }
    const BoundedRead read = read_bounded_file(file, MAX_SETTINGS_FILE_BYTES);
    // Tested before the general error, which would otherwise report an oversized file as
    // unreadable.
    if (read.error == std::errc::file_too_large) return refuse(file, "trop volumineux");
    if (read.error) return refuse(file, "illisible");
    const Json document = parse_json_text(read.bytes);
    if (document.is_discarded() || !document.is_object()) return refuse(file, "pas un objet JSON");
    const auto url = document.find("base_url");
    if (url == document.end() || !url->is_string()) return refuse(file, "base_url absent");
    // Trailing slashes are stripped below, as paths bring their own; a text made of slashes alone
    // ends empty and is refused.
    std::string base_url = url->get<std::string>();
    while (!base_url.empty() && base_url.back() == '/') base_url.pop_back();
    if (base_url.empty() || !is_allowed_update_address(base_url))
        return refuse(file, "base_url refusée (https, ou http vers cet ordinateur seulement)");
    const auto secret = document.find("bearer_secret");
    if (secret == document.end() || !secret->is_string() || !is_secret_text(secret->get<std::string>()))
        return refuse(file, "bearer_secret absent ou pas 64 caractères hexadécimaux minuscules");
    // Filled in only after both values have passed, so the result is complete or empty, never half
    // set.
    BackendSettings settings;
    settings.base_url = std::move(base_url);
    settings.bearer_secret = BearerSecret(secret->get<std::string>());
    return settings;
}

const BackendSettings& backend_settings() {
    // The first call does the loading, and C++ makes concurrent first calls wait for it. Later
    // changes to the file go unnoticed until a restart.
    static const BackendSettings settings = [] {
        const auto folder = get_executable_dir();
        // An empty folder would leave a relative path, and the file would be looked for in the
        // working directory.
        if (folder.empty()) {
            LOG_INFO("Dossier du programme introuvable : services en ligne désactivés");
            return BackendSettings{};
        }
        return load_backend_settings(folder / BACKEND_SETTINGS_FILENAME);
    }();
    return settings;
}

}  // namespace tovrelle
