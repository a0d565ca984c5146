// Local user guide lookup: docs/<language>/index.html in the resource folder.
#include "core/app/documentation.h"

#include <algorithm>

#include "core/app/app_info.h"
#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"

namespace tovrelle {
namespace {

// The error_code overload keeps a failed lookup of the working folder from throwing; the path then
// comes back unchanged. lexically_normal folds "." and ".." from the text alone, so the file need
// not exist and symbolic links are not followed.
std::filesystem::path made_absolute(const std::filesystem::path& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

// An error while asking, such as a folder that may not be entered, counts as no file and does not
// throw.
bool file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

std::filesystem::path get_documentation_base_path() { return get_resource_dir(); }

std::filesystem::path get_documentation_index_path(const std::string& language,
                                                   const std::filesystem::path& base) {
    return base / "docs" / language / "index.html";
}

std::vector<std::string> get_documentation_language_candidates(const std::optional<std::string>& language) {
    std::string requested = language ? normalize_ui_language(*language) : AUTO_LANGUAGE_CODE;
    // An absent language was given this code just above, and normalising may yield it too, so one
    // test covers both.
    if (requested == AUTO_LANGUAGE_CODE) requested = get_current_language_code();
    std::vector<std::string> candidates{requested};
    for (const auto& fallback : DOCUMENTATION_FALLBACK_LANGUAGES)
        if (std::find(candidates.begin(), candidates.end(), fallback) == candidates.end())
            candidates.push_back(fallback);
    return candidates;
}

DocumentationLocation resolve_documentation_index_path(const std::optional<std::string>& language,
                                                       const std::filesystem::path& base) {
    const auto candidates = get_documentation_language_candidates(language);
    for (const auto& code : candidates) {
        auto path = made_absolute(get_documentation_index_path(code, base));
        if (file_exists(path)) return {std::move(path), code, DOCUMENTATION_ERROR_NONE};
    }
    // The list holds at least the requested code, so front() has an element. On a miss the result
    // names the guide of that first choice, not of the last fallback tried, so the warning shows
    // the path expected for the user's language.
    return {made_absolute(get_documentation_index_path(candidates.front(), base)), candidates.front(),
            DOCUMENTATION_ERROR_MISSING};
}

DocumentationOpenResult open_documentation(const std::optional<std::string>& language,
                                           const std::filesystem::path& base,
                                           const DocumentationOpener& opener) {
    const DocumentationLocation location = resolve_documentation_index_path(language, base);
    const std::string path_text = path_to_utf8(location.path);
    // Checked again: the file may have gone between the lookup and now.
    if (location.error == DOCUMENTATION_ERROR_MISSING || !file_exists(location.path)) {
        LOG_WARNING("Documentation introuvable : {}", path_text);
        return {false, path_text, DOCUMENTATION_ERROR_MISSING};
    }
    bool opened = false;
    try {
        // An empty std::function tests false, which selects the system's default program. A
        // std::exception from either route leaves `opened` false, so it is reported as
        // open_failed, like a plain refusal.
        opened = opener ? opener(location.path) : open_with_default_program(location.path);
    } catch (const std::exception& error) {
        LOG_WARNING("Ouverture de la documentation impossible : {}", error.what());
    }
    if (!opened) return {false, path_text, DOCUMENTATION_ERROR_OPEN_FAILED};
    LOG_INFO("Documentation ouverte : {}", path_text);
    return {true, path_text, DOCUMENTATION_ERROR_NONE};
}

}  // namespace tovrelle
