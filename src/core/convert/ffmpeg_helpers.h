#pragma once
// Where ffmpeg and ffprobe are, and the argument fragments every converter
// run shares, so a conversion, a merge and a cut export encode one format
// and settings record the same way. Each builder appends to an argument list
// in place; the caller decides where in the command the fragment goes.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.h"

namespace tovrelle {

using ArgumentList = std::vector<std::string>;

// EBU R128 single pass: -16 LUFS integrated, -1 dBTP true peak, 7 LU range.
inline constexpr const char* STREAMING_LOUDNORM_FILTER = "loudnorm=I=-16:TP=-1:LRA=7";
inline const std::vector<std::string> TRANSPORT_STREAM_EXTENSIONS = {".ts", ".mts", ".m2ts"};

// The video containers of the format table, and "mov": never offered, but
// every rule that names it applies should it be.
bool is_video_container_output(const std::string& target_format);
// Audio formats that can carry a cover picture, from the format table.
bool can_carry_cover_art(const std::string& target_format);

// ---- tools -------------------------------------------------------------------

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

// ---- settings readers ---------------------------------------------------------

bool is_transport_stream(const std::filesystem::path& path);
// Input options that make ffmpeg's image reader take `path` as one file:
// left alone it reads "img%d.png" as a numbered sequence (img1.png...).
// `probed_format` is the reader ffprobe chose (empty when the file was not
// probed); the option is only given to that reader, which refuses it otherwise.
ArgumentList literal_image_input_args(const std::filesystem::path& path, const std::string& probed_format);
// Output options that make ffmpeg's image writer write exactly `path`.
ArgumentList literal_image_output_args();
// Encoder threads from `ffmpeg_threads`: nothing for "auto" or an unreadable
// value (no "-threads" argument then), otherwise at least 1.
std::optional<int> parse_ffmpeg_threads(const Json& settings);
// The codec key the encoder arguments are chosen by ("m4b" encodes as "aac").
std::string resolve_audio_codec_key(const std::string& target_format, const Json& settings);

// ---- builders ------------------------------------------------------------------

// "-map_metadata 0 -map_chapters 0" when `preserve_metadata` is on; returns
// whether it appended them.
bool apply_metadata_preservation(ArgumentList& args, const Json& settings);
// Whether `audio_sample_rate` asks for the source's rate ("original" or empty).
bool keeps_source_sample_rate(const Json& settings);
// The rate the encoder of `codec_key` writes for a source at `source_rate` Hz:
// the source's rate when the encoder takes it, else the nearest rate above it
// that it takes, else its highest. 0 (unknown source) gives 0.
int encoder_sample_rate(const std::string& codec_key, int source_rate);
// "-ar" and "-ac" from `audio_sample_rate` and `audio_channels`.
void apply_common_audio_options(ArgumentList& args, const Json& settings);
// H.264 encoding (or stream copy) from the video keys of a container record.
void apply_video_codec_args(ArgumentList& args, const Json& settings);
// Encoder and its quality arguments for a codec key (see resolve_audio_codec_key).
void apply_audio_codec_args(ArgumentList& args, const std::string& codec_key, const Json& settings);

// A setting as the text an argument takes: strings as stored, numbers in
// decimal; `fallback` when the key is absent or null.
std::string setting_text(const Json& settings, const std::string& key, const std::string& fallback);
// Same, with `fallback` also for an empty text.
std::string setting_text_or_default(const Json& settings, const std::string& key, const std::string& fallback);

}  // namespace tovrelle
