/*
 * Resolves the paths of ffmpeg and ffprobe afresh at each request. The order is the override, bin
 * under the resource folder, bin under the registered build folder, then the bare program name.
 * The override and the build folder are process-wide values behind one mutex: a change takes
 * effect at the next lookup and leaves paths already handed out as they are.
 */
#include "core/app/converter_tools.h"

#include <mutex>
#include <system_error>

#include "core/app/app_info.h"
#include "core/base/logger.h"
#include "platform/folders.h"

namespace tovrelle {

namespace {

// Guards the three optionals below; readers copy the value out and never keep a reference.
std::mutex g_override_mutex;
std::optional<std::filesystem::path> g_ffmpeg_override;
std::optional<std::filesystem::path> g_ffprobe_override;

std::optional<std::filesystem::path> g_build_tree_folder;

std::optional<std::filesystem::path> tool_override(MediaTool tool) {
    std::lock_guard lock(g_override_mutex);
    return tool == MediaTool::ffmpeg ? g_ffmpeg_override : g_ffprobe_override;
}

std::optional<std::filesystem::path> find_installed_tool(MediaTool tool) {
    if (auto bundled = find_bundled_tool(tool, get_resource_dir())) return bundled;
    std::optional<std::filesystem::path> build_folder;
    {
        // Held only for the copy, so no disk access happens under the lock.
        std::lock_guard lock(g_override_mutex);
        build_folder = g_build_tree_folder;
    }
    if (build_folder) return find_bundled_tool(tool, *build_folder);
    return std::nullopt;
}

}  // namespace

std::string tool_file_name(MediaTool tool) {
    std::string name = tool == MediaTool::ffmpeg ? "ffmpeg" : "ffprobe";
    return platform::executable_file_name(name);
}

std::optional<std::filesystem::path> find_bundled_tool(MediaTool tool, const std::filesystem::path& resource_dir) {
    const auto candidate = resource_dir / "bin" / tool_file_name(tool);
    // With an error code, a missing or unreadable folder counts as "not there" instead of
    // throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    return std::nullopt;
}

void use_build_tree_tools(std::optional<std::filesystem::path> build_folder) {
    std::lock_guard lock(g_override_mutex);
    g_build_tree_folder = std::move(build_folder);
}

std::filesystem::path get_ffmpeg_path() {
    if (auto forced = tool_override(MediaTool::ffmpeg)) return *forced;
    if (auto bundled = find_installed_tool(MediaTool::ffmpeg)) return *bundled;
    LOG_WARNING("{} introuvable dans bin/, recherche dans le PATH du système", tool_file_name(MediaTool::ffmpeg));
    // A bare name, not a path: whoever starts the program has to search PATH for it.
    return "ffmpeg";
}

std::filesystem::path get_ffprobe_path() {
    if (auto forced = tool_override(MediaTool::ffprobe)) return *forced;
    if (auto bundled = find_installed_tool(MediaTool::ffprobe)) return *bundled;
    return "ffprobe";
}

void set_tool_path_override(MediaTool tool, std::optional<std::filesystem::path> path) {
    std::lock_guard lock(g_override_mutex);
    (tool == MediaTool::ffmpeg ? g_ffmpeg_override : g_ffprobe_override) = std::move(path);
}

}  // namespace tovrelle
