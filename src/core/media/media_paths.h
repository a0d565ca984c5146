#pragma once
// Which files the program takes, and how added files and folders become an
// ordered list of files to probe.
#include <string>
#include <vector>

namespace tovrelle {

extern const std::vector<std::string> SUPPORTED_MEDIA_EXTENSIONS;  // lower case, with the dot
// The open-file dialog's pattern list: "*.3g2;*.3gp;...;*.wmv".
extern const std::string SUPPORTED_MEDIA_WILDCARD;

bool is_supported_media_path(const std::string& path);

struct CollectedMedia {
    std::string path;
    std::string relative_dir;  // folder below the folder the user added; "" otherwise
    bool operator==(const CollectedMedia&) const = default;
};

// Expands files and folders (recursively, in the file system's own order) into
// supported files, each taken once per call; paths that do not exist are left out.
std::vector<CollectedMedia> collect_media_paths(const std::vector<std::string>& paths);

}  // namespace tovrelle
