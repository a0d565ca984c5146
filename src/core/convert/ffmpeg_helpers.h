#pragma once
// The argument fragments every converter run shares, so a conversion, a
// merge and a cut export encode one format and settings record the same way.
// Each builder appends to an argument list in place; the caller decides where
// in the command the fragment goes. Where the tools themselves are is
// core/app/converter_tools.h.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app/converter_tools.h"
#include "core/base/json.h"
#include "core/formats/format_settings.h"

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
std::string resolve_audio_codec_key(const std::string& target_format, const FormatSettings& settings);

// ---- builders ------------------------------------------------------------------

// "-map_metadata 0 -map_chapters 0" when `preserve_metadata` is on; returns
// whether it appended them.
bool apply_metadata_preservation(ArgumentList& args, const Json& settings);
// Whether `audio_sample_rate` asks for the source's rate ("original" or empty).
bool keeps_source_sample_rate(const FormatSettings& settings);
// The rate the encoder of `codec_key` writes for a source at `source_rate` Hz:
// the source's rate when the encoder takes it, else the nearest rate above it
// that it takes, else its highest. 0 (unknown source) gives 0.
int encoder_sample_rate(const std::string& codec_key, int source_rate);
// "-ar" and "-ac" from `audio_sample_rate` and `audio_channels`.
void apply_common_audio_options(ArgumentList& args, const FormatSettings& settings);
// H.264 encoding (or stream copy) from the video keys of a container record.
void apply_video_codec_args(ArgumentList& args, const FormatSettings& settings);
// Encoder and its quality arguments for a codec key (see resolve_audio_codec_key).
void apply_audio_codec_args(ArgumentList& args, const std::string& codec_key, const FormatSettings& settings);

// Whether the record copies the audio stream as it is.
bool copies_audio(const FormatSettings& settings);

// A setting as the text an argument takes: strings as stored, numbers in
// decimal; `fallback` when the key is absent or null.
std::string setting_text(const Json& settings, const std::string& key, const std::string& fallback);

}  // namespace tovrelle
