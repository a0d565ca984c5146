/*
 * Tests paths against a fixed extension list and expands files and folders into supported files
 * without repeats. The same list yields the dialog pattern at start-up, so one edit reaches both.
 * The collecting function normalises each given path, walks folders through an explicit pending
 * list, and sends every file through one local step that filters, drops repeats and records the
 * relative folder.
 */
#include "core/media/media_paths.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"

namespace fs = std::filesystem;

namespace tovrelle {
namespace {

std::string build_wildcard() {
    // Sorts a copy, so the public list keeps its grouping by kind.
    std::vector<std::string> sorted = SUPPORTED_MEDIA_EXTENSIONS;
    std::sort(sorted.begin(), sorted.end());
    std::string pattern;
    for (const auto& extension : sorted) {
        if (!pattern.empty()) pattern += ';';
        pattern += '*' + extension;
    }
    return pattern;
}


}  // namespace

const std::vector<std::string> SUPPORTED_MEDIA_EXTENSIONS = {
    // audio
    ".mp3", ".mp2", ".wav", ".flac", ".aac", ".ogg", ".wma", ".m4a", ".m4b", ".opus", ".aiff",
    ".aif", ".ac3", ".eac3", ".dts", ".mka", ".amr",
    // video
    ".mp4", ".mkv", ".avi", ".mov", ".wmv", ".webm", ".ts", ".m2ts", ".mts", ".mpg", ".mpeg",
    ".vob", ".m4v", ".3gp", ".3g2", ".flv", ".ogv",
    // image
    ".jpg", ".jpeg", ".png", ".webp", ".avif", ".tiff", ".tif", ".bmp", ".heic", ".heif",
    // cue sheet
    ".cue",
};

// Must stay below SUPPORTED_MEDIA_EXTENSIONS: objects in one source file are initialised from top
// to bottom, and build_wildcard reads that list.
const std::string SUPPORTED_MEDIA_WILDCARD = build_wildcard();

bool is_supported_media_path(const std::string& path) {
    // "Clip.MP4" gives ".mp4" and matches; a name without an extension gives "", which is not in
    // the list.
    const std::string extension = to_lower_ascii(path_to_utf8(utf8_to_path(path).extension()));
    return std::find(SUPPORTED_MEDIA_EXTENSIONS.begin(), SUPPORTED_MEDIA_EXTENSIONS.end(),
                     extension) != SUPPORTED_MEDIA_EXTENSIONS.end();
}

std::vector<CollectedMedia> collect_media_paths(const std::vector<std::string>& paths) {
    std::vector<CollectedMedia> taken;
    std::set<std::string> seen;
    auto take = [&](const std::string& path, const std::string& relative_dir) {
        // insert reports false for a path already taken, so the first occurrence keeps its place
        // and its relative_dir.
        if (!is_supported_media_path(path) || !seen.insert(path).second) return;
        taken.push_back({path, relative_dir});
    };

    for (const auto& given : paths) {
        if (given.empty()) continue;
        // Works on the text alone: "music/./a.mp3" becomes "music/a.mp3", so both spellings count
        // as one file.
        const fs::path normalised = fs::path(given).lexically_normal();
        std::error_code ec;
        if (!fs::exists(normalised, ec)) continue;
        if (!fs::is_directory(normalised, ec)) {
            take(path_to_utf8(normalised), "");
            continue;
        }
        // Top-down walk: a folder's files come before its subfolders' files.
        std::vector<fs::path> pending{normalised};
        while (!pending.empty()) {
            const fs::path folder = pending.front();
            pending.erase(pending.begin());
            std::vector<fs::path> subfolders;
            fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
            // A folder that cannot be opened is passed over and the walk goes on with the rest.
            if (ec) continue;
            for (; it != fs::directory_iterator(); it.increment(ec)) {
                if (ec) break;
                const fs::path entry = it->path();
                if (it->is_directory(ec)) {
                    // Linked folders are not walked: a link back up would never end.
                    if (!it->is_symlink(ec)) subfolders.push_back(entry);
                } else {
                    // With "music" added, "music/live/a.mp3" gets "live"; files directly in
                    // "music" give ".", stored as "".
                    const fs::path relative = folder.lexically_relative(normalised);
                    take(path_to_utf8(entry), relative == "." ? "" : path_to_utf8(relative));
                }
            }
            // Inserting at the front finishes one subfolder's whole tree before its next sibling
            // starts.
            pending.insert(pending.begin(), subfolders.begin(), subfolders.end());
        }
    }
    return taken;
}

}  // namespace tovrelle
