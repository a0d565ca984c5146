#pragma once
// Where ffmpeg and ffprobe are: the program's own bin/ folder, the build
// tree's, a test's stand-in, or the search path. Below every folder that
// starts a converter or a probe.
#include <filesystem>
#include <optional>
#include <string>

namespace tovrelle {

enum class MediaTool { ffmpeg, ffprobe };

// "ffmpeg" / "ffprobe", with ".exe" on Windows.
std::string tool_file_name(MediaTool tool);
// The tool in `resource_dir`/bin when it is a file there, else nothing.
std::optional<std::filesystem::path> find_bundled_tool(MediaTool tool, const std::filesystem::path& resource_dir);
// A program started from its build tree takes the tools the build laid in
// `build_folder`/bin, when the resource folder has none; nothing forgets them.
// Process-wide; called once at start-up, before tasks exist.
void use_build_tree_tools(std::optional<std::filesystem::path> build_folder);
// Bundled ffmpeg, else "ffmpeg" from the search path (with a warning in the log).
std::filesystem::path get_ffmpeg_path();
// Bundled ffprobe, else "ffprobe" from the search path.
std::filesystem::path get_ffprobe_path();
// Tests and benchmarks only: make get_*_path return a stand-in program
// (nothing restores the normal lookup). Process-wide; set it before tasks exist.
void set_tool_path_override(MediaTool tool, std::optional<std::filesystem::path> path);

}  // namespace tovrelle
