// The format catalogue: default records, global defaults and the
// queries on them.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

#include "core/formats/formatting.h"
#include "core/base/value_reading.h"
#include "core/base/text_utils.h"

namespace tovrelle {
namespace {

// Each row's default record, in catalogue order.
Json build_default_format_settings() {
    // Rows go in by catalogue order, and normalize_format_settings both starts from these records
    // and uses them to decide whether a key is known: a key with no member here gets
    // std::invalid_argument.
    Json all = Json::object();
    for (const auto& row : all_format_facts()) all[std::string(row.key)] = format_settings_json(row.defaults);
    return all;
}

// normalize_settings_store reads the defaults of its choice members back from here with at() and
// get<std::string>(), so those members must stay present and hold text; dropping or retyping one
// would make normalisation throw.
Json build_app_default_settings() {
    Json globals = Json::object();
    // Each tab starts on its first format.
    globals["last_format_audio"] = AUDIO_OUTPUT_FORMAT_KEYS.front();
    // The video list puts the containers before the audio keys, so its front is a container.
    // front() needs a non-empty list, so each tab must keep at least one format.
    globals["last_format_video"] = VIDEO_OUTPUT_FORMAT_KEYS.front();
    globals["last_format_image"] = IMAGE_OUTPUT_FORMAT_KEYS.front();
    globals["output_mode"] = name_of(OutputMode::source);
    globals["custom_output_path"] = "";
    globals["support_user_email"] = "";
    globals["existing_output_policy"] = name_of(ExistingOutputPolicy::rename);
    globals["open_output_folder_after_batch"] = false;
    globals["preserve_folder_structure"] = false;
    globals["max_concurrent_jobs"] = DEFAULT_CONCURRENT_JOBS;
    // This member holds either the text "auto" or a whole number, so readers must handle both
    // types.
    globals["ffmpeg_threads"] = DEFAULT_FFMPEG_THREADS;
    globals["continue_on_error"] = true;
    globals["check_updates_on_startup"] = true;
    globals["include_prereleases"] = false;
    globals["preserve_metadata"] = false;
    globals["cutter_announce_transport"] = true;
    globals["cutter_announce_position"] = true;
    globals["m4b_chapter_naming"] = DEFAULT_M4B_CHAPTER_NAMING;
    globals["ui_language"] = AUTO_LANGUAGE_CODE;
    globals["install_id"] = "";
    globals["seen_announcements"] = Json::array();
    return globals;
}

// 0 means "detect".
std::atomic<int> g_cpu_threads_override{0};

}  // namespace

const Json& DEFAULT_FORMAT_SETTINGS() {
    // Built on the first call; C++ makes concurrent first callers wait, and later calls return the
    // same object.
    static const Json defaults = build_default_format_settings();
    return defaults;
}

const Json& APP_DEFAULT_SETTINGS() {
    static const Json defaults = build_app_default_settings();
    return defaults;
}

bool is_format_settings_key(const std::string& format_key) {
    return contains(FORMAT_SETTINGS_KEYS, format_key);
}

bool is_image_format_key(const std::string& format_key) {
    return contains(IMAGE_OUTPUT_FORMAT_KEYS, format_key);
}

bool is_video_container_format_key(const std::string& format_key) {
    return contains(VIDEO_CONTAINER_FORMAT_KEYS, format_key);
}

std::vector<std::string> get_container_audio_codec_options(const std::string& format_key) {
    for (const auto& entry : CONTAINER_AUDIO_CODEC_OPTIONS) {
        if (entry.container == format_key) return entry.codecs;
    }
    return {};
}

std::string get_effective_audio_codec(const std::string& format_key, const FormatSettings& settings) {
    if (format_key != "mov" && !is_video_container_format_key(format_key)) return format_key;
    // An empty codec counts as the container's default.
    std::string codec = to_lower_ascii(settings.audio_codec.value_or(std::string()));
    const std::string fallback = default_container_audio_codec(format_key);
    if (codec.empty()) codec = fallback;
    if (format_key == "mov") return codec;
    // The list holds exact keys, so the lower-casing above lets "AAC" match "aac". The fallback is
    // returned without a check against the list, so it has to be a codec the container allows.
    return contains(get_container_audio_codec_options(format_key), codec) ? codec : fallback;
}

std::string get_effective_audio_codec(const std::string& format_key, const Json& settings) {
    // The one-argument reader is needed here. The overload taking a format key normalises first,
    // and normalising a container record calls this function, so the two would recurse without
    // end.
    return get_effective_audio_codec(format_key, read_format_settings(settings));
}

// The normaliser calls this after repairing the four values, so they already have the right types.
// Profiles may share a crf: 23 with "veryfast", "high" and "yuv420p" fails "compatible" on its
// "medium" preset and goes on to match "fast_encode".
std::optional<std::string> get_matching_video_preset_profile(const Json& settings) {
    if (!settings.is_object()) return std::nullopt;
    auto text_equals = [&](const char* key, const std::string& expected) {
        const auto found = settings.find(key);
        // The type test must come before get_ref, which throws on a member that is not text.
        return found != settings.end() && found->is_string() &&
               found->get_ref<const std::string&>() == expected;
    };
    const auto crf = settings.find("video_crf");
    for (const auto& profile : VIDEO_PRESET_PROFILE_SETTINGS) {
        // Same type and value: the crf must be a JSON integer (not a float,
        // not a flag, not a text).
        const bool crf_equal = crf != settings.end() && crf->is_number_integer() &&
                               read_whole_number(*crf) == profile.video_crf;
        if (crf_equal && text_equals("video_encoder_preset", profile.video_encoder_preset) &&
            text_equals("video_profile", profile.video_profile) &&
            text_equals("video_pixel_format", profile.video_pixel_format)) {
            return profile.key;
        }
    }
    // No match is a normal result: normalize_container_video then picks "custom" or "balanced"
    // from the stored profile name.
    return std::nullopt;
}

// This is also the upper bound when ffmpeg_threads is normalised: with 8 processors a stored 16
// becomes 8. The result must stay at least 1, since std::clamp is undefined when the low bound
// exceeds the high one.
int get_detected_cpu_threads() {
    const int override_threads = g_cpu_threads_override.load();
    if (override_threads > 0) return override_threads;
    const unsigned detected = std::thread::hardware_concurrency();
    // The standard lets hardware_concurrency return 0 when the count cannot be determined.
    if (detected == 0) return 1;
    return detected > 4096u ? 4096 : static_cast<int>(detected);
}

std::vector<int> get_ffmpeg_thread_values() {
    std::vector<int> values;
    const int threads = get_detected_cpu_threads();
    for (int i = 1; i <= threads; ++i) values.push_back(i);
    return values;
}

void _set_detected_cpu_threads_override(std::optional<int> threads) {
    // Zero and negative counts are stored as 0 and so restore detection, just as nullopt does. The
    // value is shared by the whole process and lasts until the next call.
    g_cpu_threads_override.store(threads && *threads > 0 ? *threads : 0);
}

}  // namespace tovrelle
