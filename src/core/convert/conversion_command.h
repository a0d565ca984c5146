#pragma once
// The converter command of one conversion, planned by a few builders that
// each append their part in command order: input and clip, stream mapping,
// metadata and cover, codecs, output. ConversionTask plans through here;
// every builder reads the same inputs and the choices derived from them once.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/media/probe.h"

namespace tovrelle {

// A stretch of the input, in milliseconds; no end means "to the end".
struct ClipRange {
    long long start_ms = 0;
    std::optional<long long> end_ms;
};

struct ConversionCommandInputs {
    const MediaMetadata* item = nullptr;  // null for a bare path (nothing probed)
    std::filesystem::path input_path;
    std::filesystem::path output_path;
    std::filesystem::path ffmpeg_program;
    std::string target_format;
    const Json* settings = nullptr;  // the job settings record; never null
    std::optional<ClipRange> clip;
    const Json* extra_tags = nullptr;  // a clip's own tags; may be null
    bool drop_cover = false;           // the retry after a truncated output
};

// What the inputs decide once for every builder.
struct ConversionCommandChoices {
    bool audio_output = false;    // not a video container
    bool video_to_audio = false;  // the sound of a video
    bool has_clip_end = false;
    MetadataOverrides overrides;      // the item's, or none
    std::string cover_path;           // the picture that replaces the cover
    bool cover_replace = false;
    bool cover_removal = false;

    static ConversionCommandChoices from(const ConversionCommandInputs& in);
};

struct ConversionCommand {
    ArgumentList args;
    bool copied_cover = false;  // the source's cover is copied: the retry drops it
    bool has_mapping = false;   // explicit stream maps were written
    bool preserved_metadata = false;  // "-map_metadata 0" was written
    size_t mapped_audio = 0;
    size_t mapped_subtitles = 0;
    std::vector<int> mapped_audio_rates;       // source rate of each mapped audio stream, 0 unknown
    std::vector<std::string> subtitle_codecs;  // encoder of each mapped subtitle stream
};

// The whole command for audio and video targets, program first, output path
// last. Throws ConversionError when a video container output keeps no video.
ConversionCommand plan_conversion_command(const ConversionCommandInputs& in);
// The command for image targets.
ArgumentList plan_image_command(const ConversionCommandInputs& in);

// ---- the builders, in command order ----
// Program, input options, the input and a replacing cover, clip start and length.
void append_input_and_clip(const ConversionCommandInputs& in, const ConversionCommandChoices& choices,
                           ConversionCommand& command);
// Explicit maps of a video container output, the audio stream of an
// extraction, the maps of a replacing cover.
void append_stream_mapping(const ConversionCommandInputs& in, const ConversionCommandChoices& choices,
                           ConversionCommand& command);
// Tags: a clip's own, or the source's kept and the overrides written.
void append_metadata(const ConversionCommandInputs& in, const ConversionCommandChoices& choices,
                     ConversionCommand& command);
// Audio encoding and loudness, then video and subtitle encoding.
void append_audio_codecs(const ConversionCommandInputs& in, const ConversionCommandChoices& choices,
                         ConversionCommand& command);
void append_video_codecs(const ConversionCommandInputs& in, ConversionCommand& command);
// Sample rate of the audio stream an audio output is made from; 0 unknown.
int source_audio_rate(const MediaMetadata& item, bool video_to_audio);
// An audio output's picture stream: a replacing cover, the source's copied, or none.
void append_cover_stream(const ConversionCommandInputs& in, const ConversionCommandChoices& choices,
                         ConversionCommand& command);
// Encoder threads, the muxer where the extension does not say it, the output.
void append_output(const ConversionCommandInputs& in, ArgumentList& args);

// Every path handed to the converter is absolute, so no file name can be
// read as an option ("-i.mp3") or a protocol ("concat:a|b").
std::string converter_path_argument(const std::filesystem::path& path);

}  // namespace tovrelle
