#pragma once
// Finding the local HTML user guide in the best available language and
// opening it in the user's browser.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app/open_default.h"
#include "core/base/file_uri.h"

namespace tovrelle {

inline constexpr const char* DOCUMENTATION_ERROR_NONE = "";
inline constexpr const char* DOCUMENTATION_ERROR_MISSING = "missing";
inline constexpr const char* DOCUMENTATION_ERROR_OPEN_FAILED = "open_failed";

struct DocumentationLocation {
    std::filesystem::path path;  // absolute
    std::string language;
    std::string error;           // "" or "missing"
};

struct DocumentationOpenResult {
    bool opened = false;
    std::string path;   // UTF-8
    std::string error;  // "", "missing" or "open_failed"
};

// Hands a file to the system to show; true when the system reports success.
using DocumentationOpener = std::function<bool(const std::filesystem::path&)>;

// The folder that holds "docs": the resource folder.
std::filesystem::path get_documentation_base_path();

std::filesystem::path get_documentation_index_path(
    const std::string& language, const std::filesystem::path& base = get_documentation_base_path());

// The language asked for (the interface language when absent or "auto"),
// then the fallback languages, each once.
std::vector<std::string> get_documentation_language_candidates(
    const std::optional<std::string>& language = std::nullopt);

DocumentationLocation resolve_documentation_index_path(
    const std::optional<std::string>& language = std::nullopt,
    const std::filesystem::path& base = get_documentation_base_path());

DocumentationOpenResult open_documentation(
    const std::optional<std::string>& language = std::nullopt,
    const std::filesystem::path& base = get_documentation_base_path(),
    const DocumentationOpener& opener = {});

}  // namespace tovrelle
