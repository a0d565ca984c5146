#pragma once
// Output formats and settings: the catalogue of output
// formats with their default records and allowed values, the one definition
// of the settings store and its normalisation, and the labels and summaries
// shown for formats.
//
// Every function here is safe on any stored data: normalisation never throws
// and falls back to defaults (reading rules in core/value_reading.h). Labels
// and summaries are translated with _translate / _translatef at the time of
// the call; the tables below keep untranslated message ids.
#include <optional>
#include <string>
#include <vector>

#include "core/base/i18n.h"
#include "core/base/json.h"
#include "core/formats/format_facts.h"

namespace tovrelle {

// ---- Format keys -------------------------------------------------------------

// Read from the one table of format facts (core/formats/format_facts.h).
// Order of the format choice on each tab.
inline const std::vector<std::string> AUDIO_OUTPUT_FORMAT_KEYS = audio_tab_format_keys();
inline const std::vector<std::string> VIDEO_CONTAINER_FORMAT_KEYS = format_keys_of_kind(FormatKind::video);
// The video tab also offers every audio key (to extract the sound).
inline const std::vector<std::string> VIDEO_OUTPUT_FORMAT_KEYS = [] {
    std::vector<std::string> keys = VIDEO_CONTAINER_FORMAT_KEYS;
    keys.insert(keys.end(), AUDIO_OUTPUT_FORMAT_KEYS.begin(), AUDIO_OUTPUT_FORMAT_KEYS.end());
    return keys;
}();
inline const std::vector<std::string> IMAGE_OUTPUT_FORMAT_KEYS = format_keys_of_kind(FormatKind::image);
inline const std::vector<std::string> LOSSLESS_AUDIO_FORMAT_KEYS = lossless_audio_format_keys();
// Every key of DEFAULT_FORMAT_SETTINGS, in catalogue order (the order of
// the format records in the settings store).
inline const std::vector<std::string> FORMAT_SETTINGS_KEYS = all_format_keys();

// Allowed audio codecs inside each video container, in offering order.
struct ContainerAudioCodecOptions {
    std::string container;
    std::vector<std::string> codecs;
};
inline const std::vector<ContainerAudioCodecOptions> CONTAINER_AUDIO_CODEC_OPTIONS = [] {
    std::vector<ContainerAudioCodecOptions> options;
    for (const auto& row : all_format_facts()) {
        if (row.container_codecs.empty()) continue;
        options.push_back({std::string(row.key), {row.container_codecs.begin(), row.container_codecs.end()}});
    }
    return options;
}();

inline const std::vector<std::string> M4B_CHAPTER_NAMING_MODES = enum_words<ChapterNaming>();
inline constexpr const char* DEFAULT_M4B_CHAPTER_NAMING = "title_or_number";

// Image size limits; the labels are shown untranslated.
struct ImageResizeOption {
    std::string key;
    std::string label;
};
inline const std::vector<ImageResizeOption> IMAGE_RESIZE_OPTIONS = {
    {"original", "Original"},
    {"3840x2160", "4K (3840\u00D72160)"},
    {"1920x1080", "Full HD (1920\u00D71080)"},
    {"1280x720", "HD (1280\u00D7720)"},
    {"800x600", "800\u00D7600"},
};

// Video quality profiles; the order decides which profile a record matches first.
struct VideoPresetProfile {
    std::string key;
    int video_crf;
    std::string video_encoder_preset;
    std::string video_profile;
    std::string video_pixel_format;
};
inline const std::vector<VideoPresetProfile> VIDEO_PRESET_PROFILE_SETTINGS = {
    {"compatible", 23, "medium", "high", "yuv420p"},
    {"balanced", 22, "medium", "high", "yuv420p"},
    {"high_quality", 18, "slow", "high", "yuv420p"},
    {"small_file", 28, "medium", "high", "yuv420p"},
    {"fast_encode", 23, "veryfast", "high", "yuv420p"},
};
inline constexpr const char* CUSTOM_VIDEO_PRESET_PROFILE = "custom";
inline constexpr const char* DEFAULT_VIDEO_PRESET_PROFILE = "balanced";

// ---- Allowed values ------------------------------------------------------------

inline const std::vector<std::string> VALID_VIDEO_ENCODER_PRESETS = enum_words<EncoderPreset>();
inline const std::vector<std::string> VALID_VIDEO_PROFILES = enum_words<VideoProfile>();
inline const std::vector<std::string> VALID_VIDEO_PIXEL_FORMATS = enum_words<PixelFormat>();
inline const std::vector<std::string> VALID_OUTPUT_MODES = enum_words<OutputMode>();
inline const std::vector<std::string> VALID_EXISTING_OUTPUT_POLICIES = enum_words<ExistingOutputPolicy>();
inline const std::vector<std::string> VALID_TIFF_COMPRESSIONS = enum_words<TiffCompression>();

inline constexpr int MIN_CONCURRENT_JOBS = 1;
inline constexpr int MAX_CONCURRENT_JOBS = 4;
inline constexpr int DEFAULT_CONCURRENT_JOBS = 2;
inline constexpr const char* DEFAULT_FFMPEG_THREADS = "auto";
inline constexpr int MIN_VIDEO_CRF = 0;
inline constexpr int MAX_VIDEO_CRF = 51;
inline constexpr int DEFAULT_VIDEO_CRF = 22;

// Keys removed from the store whenever it is normalised.
inline const std::vector<std::string> TRANSIENT_SETTINGS_KEYS = {
    "session_restore_pending", "debug_restore_pending", "debug_enabled"};

// ---- Default records -------------------------------------------------------------

// One member per format key (catalogue order), each the format's default
// record in its fixed member order, without `summary` (that text
// is translated, so it is added by normalisation). Built once, read-only.
const Json& DEFAULT_FORMAT_SETTINGS();
// The global settings with their defaults, in table order (last_format_audio
// ... seen_announcements). Built once, read-only.
const Json& APP_DEFAULT_SETTINGS();

// ---- Catalogue queries --------------------------------------------------------------

bool is_format_settings_key(const std::string& format_key);  // a key of the catalogue
bool is_image_format_key(const std::string& format_key);
bool is_video_container_format_key(const std::string& format_key);

// The allowed audio codecs of a container ("mp4", "mkv"); empty for other formats.
std::vector<std::string> get_container_audio_codec_options(const std::string& format_key);

// The audio codec key the settings produce: for "mov" the settings'
// audio_codec in lower case ("aac" when empty); for "mp4"/"mkv" the same,
// replaced by "aac" when the container does not allow it; for any other format
// the format key itself ("m4b" gives "m4b").
std::string get_effective_audio_codec(const std::string& format_key, const FormatSettings& settings);
std::string get_effective_audio_codec(const std::string& format_key, const Json& settings);

// The first profile key, in table order, all four of whose values equal the
// settings' values with the same type (video_crf must be a JSON integer), or nullopt.
std::optional<std::string> get_matching_video_preset_profile(const Json& settings);

// Logical processors (std::thread::hardware_concurrency), at least 1.
int get_detected_cpu_threads();
// 1 .. get_detected_cpu_threads().
std::vector<int> get_ffmpeg_thread_values();
// Test hook: makes get_detected_cpu_threads() return `threads` (nullopt restores detection).
void _set_detected_cpu_threads_override(std::optional<int> threads);

// ---- Settings store ----------------------------------------------------------------

// Each format's default record (normalised, so with its summary) in catalogue
// order, followed by the global defaults.
Json build_default_settings_store();

// A new normalised store (the argument is not changed). A non-object gives the
// default store. Member order: the format records, the global keys in
// table order, then any other stored key in stored order. Never throws.
Json normalize_settings_store(const Json& store);

// A new normalised record of `format_key` (a key of the catalogue; any other
// key is a caller's error and gets std::invalid_argument). `settings` members
// are written over the default record (a non-object counts as empty), values
// are read and clamped, and `summary` is refreshed.
Json normalize_format_settings(const std::string& format_key, const Json& settings);
// The typed record of a stored one, through the normaliser: what every reader
// of a format's settings works on. Written back with format_settings_json it
// is the normalised record, member for member.
FormatSettings read_format_settings(const std::string& format_key, const Json& settings);

// ---- Labels and summaries -----------------------------------------------

// `context` is the tab: "audio", "video" or "image". "image" uses the image
// labels; "video" gives audio keys their extraction label; otherwise the
// general label. A key outside the tables gives the key in upper case.
std::string build_format_label(const std::string& format_key,
                               const std::string& context = "audio");
std::string build_image_format_label(const std::string& format_key);
// "AAC", "MP3", "Opus", "FLAC" (translated); "WAV", "ALAC", "OGG", "WMA"
// (untranslated); any other key in upper case; "" for "".
std::string get_audio_codec_label(const std::string& codec_key);
// Image summary for image formats, video summary for mp4/mkv, audio summary
// with channels for every other key.
std::string build_format_summary(const std::string& format_key, const FormatSettings& settings);
std::string build_image_format_summary(const std::string& format_key, const FormatSettings& settings);
// The same for a record still in its stored form.
std::string build_format_summary(const std::string& format_key, const Json& settings);
std::string build_image_format_summary(const std::string& format_key, const Json& settings);

}  // namespace tovrelle
