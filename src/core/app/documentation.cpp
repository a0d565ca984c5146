// Local user guide lookup: docs/<language>/index.html in the resource folder.
#include "core/app/documentation.h"

#include <thread>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "core/app/app_info.h"
#include "core/base/i18n.h"
#include "core/base/logger.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;
#endif

namespace tovrelle {
namespace {

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path made_absolute(const std::filesystem::path& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal();
}

bool file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool is_uri_safe(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
}

#ifndef _WIN32
// Starts the opener and returns at once: some openers run the browser in the
// foreground until it closes, and the window must not wait for that. The exit
// status is collected (and a failure logged) on a thread of its own.
bool start_without_waiting(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawn_error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawn_error != 0) {
        LOG_WARNING("Impossible de lancer {} : {}", arguments[0], std::strerror(spawn_error));
        return false;
    }
    std::thread([child, program = arguments[0]] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) return;
        }
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) LOG_WARNING("{} a échoué (état {})", program, status);
    }).detach();
    return true;
}
#endif

}  // namespace

std::filesystem::path get_documentation_base_path() { return get_resource_dir(); }

std::filesystem::path get_documentation_index_path(const std::string& language,
                                                   const std::filesystem::path& base) {
    return base / "docs" / language / "index.html";
}

std::vector<std::string> get_documentation_language_candidates(const std::optional<std::string>& language) {
    std::string requested = language ? normalize_ui_language(*language) : AUTO_LANGUAGE_CODE;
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
        opened = opener ? opener(location.path) : open_with_default_program(location.path);
    } catch (const std::exception& error) {
        LOG_WARNING("Ouverture de la documentation impossible : {}", error.what());
    }
    if (!opened) return {false, path_text, DOCUMENTATION_ERROR_OPEN_FAILED};
    LOG_INFO("Documentation ouverte : {}", path_text);
    return {true, path_text, DOCUMENTATION_ERROR_NONE};
}

std::string file_uri_from_path(const std::filesystem::path& absolute_path) {
    const std::u8string generic = absolute_path.generic_u8string();
    std::string uri = "file://";
    // Windows paths start with a drive letter; the URI path still needs its slash.
    if (generic.empty() || generic.front() != u8'/') uri += '/';
    for (const char8_t byte : generic) {
        const auto c = static_cast<unsigned char>(byte);
        if (is_uri_safe(c))
            uri += static_cast<char>(c);
        else
            uri += fmt::format("%{:02X}", c);
    }
    return uri;
}

bool open_with_default_program(const std::filesystem::path& absolute_path) {
#ifdef _WIN32
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", absolute_path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return true;
    LOG_WARNING("ShellExecute a échoué ({}) pour {}", static_cast<long long>(result),
                path_to_utf8(absolute_path));
    return false;
#else
    return start_without_waiting({"xdg-open", file_uri_from_path(absolute_path)});
#endif
}

}  // namespace tovrelle
