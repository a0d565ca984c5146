// Normalisation of format records and of the settings store.
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "core/formats/formatting.h"
#include "core/base/value_reading.h"
#include "core/base/text_utils.h"

namespace tovrelle {
namespace {

long long clamp_number(long long value, long long low, long long high) {
    return std::clamp(value, low, high);
}

// A whole number read from record[key] (fallback when unreadable), clamped.
void normalize_whole_number(Json& record, const char* key, long long fallback, long long low,
                            long long high) {
    const auto found = record.find(key);
    std::optional<long long> number;
    if (found != record.end()) number = read_whole_number(*found);
    record[key] = clamp_number(number.value_or(fallback), low, high);
}

void normalize_flag(Json& record, const char* key) {
    const auto found = record.find(key);
    record[key] = found != record.end() && read_flag(*found);
}

// record[key] must be a text of `allowed`; anything else becomes `fallback`.
void normalize_choice(Json& record, const char* key, const std::vector<std::string>& allowed,
                      const std::string& fallback) {
    const auto found = record.find(key);
    if (found != record.end() && found->is_string() &&
        contains(allowed, found->get_ref<const std::string&>())) {
        return;
    }
    record[key] = fallback;
}

std::vector<std::string> image_resize_keys() {
    std::vector<std::string> keys;
    for (const auto& option : IMAGE_RESIZE_OPTIONS) keys.push_back(option.key);
    return keys;
}

std::vector<std::string> video_profile_keys() {
    std::vector<std::string> keys;
    for (const auto& profile : VIDEO_PRESET_PROFILE_SETTINGS) keys.push_back(profile.key);
    return keys;
}

void normalize_image_record(const std::string& format_key, Json& record) {
    // The members the format's default record has are the ones it uses.
    const FormatSettings& defaults = find_format_facts(format_key)->defaults;
    if (defaults.image_quality) normalize_whole_number(record, "image_quality", *defaults.image_quality, 1, 100);
    if (defaults.png_compression) normalize_whole_number(record, "image_compression", *defaults.png_compression, 0, 9);
    if (defaults.image_lossless) normalize_flag(record, "image_lossless");
    if (defaults.tiff_compression) {
        const std::string fallback = name_of(*defaults.tiff_compression);
        const auto found = record.find("image_compression");
        const auto scheme = found != record.end() ? parse_tiff_compression(value_to_text(*found)) : std::nullopt;
        record["image_compression"] = scheme ? name_of(*scheme) : fallback;
    }
    normalize_choice(record, "image_resize", image_resize_keys(), "original");
    record["summary"] = build_image_format_summary(format_key, record);
}

void normalize_container_video(const std::string& format_key, Json& record) {
    // 1. crf: a whole number in 0..51 stays, anything else becomes 22.
    const std::optional<long long> crf = read_whole_number(record["video_crf"]);
    record["video_crf"] = (crf && *crf >= MIN_VIDEO_CRF && *crf <= MAX_VIDEO_CRF)
                              ? *crf
                              : static_cast<long long>(DEFAULT_VIDEO_CRF);
    // 2. the three named values.
    normalize_choice(record, "video_encoder_preset", VALID_VIDEO_ENCODER_PRESETS, "medium");
    normalize_choice(record, "video_profile", VALID_VIDEO_PROFILES, "high");
    normalize_choice(record, "video_pixel_format", VALID_VIDEO_PIXEL_FORMATS, "yuv420p");
    // 3. the audio codec the container allows.
    record["audio_codec"] = get_effective_audio_codec(format_key, record);
    // 4. the profile name; the four values themselves are never changed here.
    const Json& stored = record["video_preset_profile"];
    const std::string stored_name =
        stored.is_string() ? trim_blanks(stored.get_ref<const std::string&>()) : std::string();
    std::string profile;
    if (const auto matched = get_matching_video_preset_profile(record)) {
        profile = *matched;
    } else if (stored_name == CUSTOM_VIDEO_PRESET_PROFILE) {
        profile = CUSTOM_VIDEO_PRESET_PROFILE;
    } else if (contains(video_profile_keys(), stored_name)) {
        // The values were changed after the profile was chosen.
        profile = CUSTOM_VIDEO_PRESET_PROFILE;
    } else {
        profile = DEFAULT_VIDEO_PRESET_PROFILE;
    }
    record["video_preset_profile"] = profile;
}

}  // namespace

Json normalize_format_settings(const std::string& format_key, const Json& settings) {
    const Json& defaults = DEFAULT_FORMAT_SETTINGS();
    const auto default_record = defaults.find(format_key);
    if (default_record == defaults.end()) {
        throw std::invalid_argument("normalize_format_settings: unknown format key " + format_key);
    }
    // 1. The default record, with every stored member written over it.
    Json record = *default_record;
    if (settings.is_object()) {
        for (const auto& [key, value] : settings.items()) record[key] = value;
    }
    // 2. Image formats.
    if (is_image_format_key(format_key)) {
        normalize_image_record(format_key, record);
        return record;
    }
    // 3. Audio and video formats.
    normalize_flag(record, "audio_normalize_streaming");
    // 4. Video containers.
    if (is_video_container_format_key(format_key)) normalize_container_video(format_key, record);
    // 5. The summary.
    record["summary"] = build_format_summary(format_key, record);
    return record;
}

FormatSettings read_format_settings(const std::string& format_key, const Json& settings) {
    return read_format_settings(normalize_format_settings(format_key, settings));
}

Json build_default_settings_store() {
    Json store = Json::object();
    const Json& defaults = DEFAULT_FORMAT_SETTINGS();
    for (const auto& key : FORMAT_SETTINGS_KEYS) {
        store[key] = normalize_format_settings(key, defaults.at(key));
    }
    for (const auto& [key, value] : APP_DEFAULT_SETTINGS().items()) store[key] = value;
    return store;
}

Json normalize_settings_store(const Json& stored) {
    // 1. The defaults; a stored value that is not a map gives just them.
    Json store = build_default_settings_store();
    if (!stored.is_object()) return store;

    // 2. Stored members in order: format records normalised (a non-map record
    // is ignored), any other member copied unchanged (new keys are appended,
    // so they follow the global keys in their stored order).
    for (const auto& [key, value] : stored.items()) {
        if (is_format_settings_key(key)) {
            if (value.is_object()) store[key] = normalize_format_settings(key, value);
            continue;
        }
        store[key] = value;
    }
    const Json& globals = APP_DEFAULT_SETTINGS();
    auto default_text = [&](const char* key) { return globals.at(key).get<std::string>(); };

    // 3. Values that must be one of a set.
    normalize_choice(store, "last_format_audio", AUDIO_OUTPUT_FORMAT_KEYS, default_text("last_format_audio"));
    normalize_choice(store, "last_format_video", VIDEO_OUTPUT_FORMAT_KEYS, default_text("last_format_video"));
    normalize_choice(store, "last_format_image", IMAGE_OUTPUT_FORMAT_KEYS, default_text("last_format_image"));
    normalize_choice(store, "output_mode", VALID_OUTPUT_MODES, default_text("output_mode"));
    normalize_choice(store, "existing_output_policy", VALID_EXISTING_OUTPUT_POLICIES,
                     default_text("existing_output_policy"));
    normalize_choice(store, "m4b_chapter_naming", M4B_CHAPTER_NAMING_MODES, DEFAULT_M4B_CHAPTER_NAMING);

    // 4. Flags (the key is always present: the defaults were laid first).
    for (const char* key : {"open_output_folder_after_batch", "continue_on_error",
                            "check_updates_on_startup", "include_prereleases", "preserve_metadata",
                            "cutter_announce_transport", "cutter_announce_position",
                            "preserve_folder_structure"}) {
        normalize_flag(store, key);
    }

    // 5. Language, installation id and seen announcements.
    {
        const Json& language = store["ui_language"];
        store["ui_language"] = normalize_ui_language(language.is_null() ? std::string() : value_to_text(language));
    }
    {
        const Json& install_id = store["install_id"];
        store["install_id"] = read_flag(install_id) ? value_to_text(install_id) : std::string();
    }
    {
        const Json& seen = store["seen_announcements"];
        Json texts = Json::array();
        if (seen.is_array()) {
            for (const auto& element : seen) texts.push_back(value_to_text(element));
        }
        store["seen_announcements"] = std::move(texts);
    }

    // 6. Transient keys never survive a normalisation.
    for (const auto& key : TRANSIENT_SETTINGS_KEYS) store.erase(key);

    // 7. Concurrency.
    normalize_whole_number(store, "max_concurrent_jobs", DEFAULT_CONCURRENT_JOBS, MIN_CONCURRENT_JOBS,
                           MAX_CONCURRENT_JOBS);

    // 8. Encoder threads: "auto" in any case, or a whole number within the processors.
    {
        const Json& threads = store["ffmpeg_threads"];
        if (threads.is_string() && to_lower_ascii(threads.get<std::string>()) == DEFAULT_FFMPEG_THREADS) {
            store["ffmpeg_threads"] = DEFAULT_FFMPEG_THREADS;
        } else if (const auto number = read_whole_number(threads)) {
            store["ffmpeg_threads"] = clamp_number(*number, 1, get_detected_cpu_threads());
        } else {
            store["ffmpeg_threads"] = DEFAULT_FFMPEG_THREADS;
        }
    }
    return store;
}

}  // namespace tovrelle
