#include "core/convert/ffmpeg_helpers.h"

#include <algorithm>

#include "core/formats/format_facts.h"
#include "core/formats/formatting.h"
#include "core/base/logger.h"
#include "core/base/value_reading.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"

namespace tovrelle {

bool is_video_container_output(const std::string& target_format) {
    return target_format == "mov" || is_format_of_kind(target_format, FormatKind::video);
}

bool can_carry_cover_art(const std::string& target_format) {
    const FormatFacts* facts = find_format_facts(target_format);
    return facts && facts->carries_cover;
}

// ---- settings readers ---------------------------------------------------------

std::string setting_text(const Json& settings, const std::string& key, const std::string& fallback) {
    const Json* value = find_member(settings, key);
    if (!value) return fallback;
    return value->is_string() ? value->get<std::string>() : value_to_text(*value);
}

std::string setting_text_or_default(const Json& settings, const std::string& key, const std::string& fallback) {
    std::string text = setting_text(settings, key, fallback);
    return text.empty() ? fallback : text;
}

bool is_transport_stream(const std::filesystem::path& path) {
    return contains(TRANSPORT_STREAM_EXTENSIONS, to_lower_ascii(path_to_utf8(path.extension())));
}

ArgumentList literal_image_input_args(const std::filesystem::path& path, const std::string& probed_format) {
    if (!probed_format.empty()) {
        if (probed_format == "image2") return {"-pattern_type", "none"};
        return {};
    }
    // Not probed (a cover picture chosen by the user): a "%" in a picture's
    // name is what makes ffmpeg pick the image reader and expand it, so that
    // reader is named and told to read the name as it is.
    static const std::vector<std::string> still_picture_extensions = {".bmp", ".jpg", ".jpeg", ".png",
                                                                      ".tif", ".tiff", ".webp"};
    const std::string name = path_to_utf8(path.filename());
    if (name.find('%') == std::string::npos) return {};
    if (!contains(still_picture_extensions, to_lower_ascii(path_to_utf8(path.extension())))) return {};
    return {"-f", "image2", "-pattern_type", "none"};
}

ArgumentList literal_image_output_args() { return {"-update", "1"}; }

std::optional<int> parse_ffmpeg_threads(const Json& settings) {
    const Json* value = find_member(settings, "ffmpeg_threads");
    if (!value) return std::nullopt;  // absent counts as "auto"
    if (value->is_string() && to_lower_ascii(value->get<std::string>()) == "auto") return std::nullopt;
    const auto threads = read_whole_number(*value);
    if (!threads) return std::nullopt;
    return static_cast<int>(std::clamp<long long>(*threads, 1, 1 << 16));
}

std::string resolve_audio_codec_key(const std::string& target_format, const Json& settings) {
    if (is_video_container_output(target_format)) return get_effective_audio_codec(target_format, settings);
    return audio_codec_key_of(target_format);
}

std::string wav_pcm_codec(const std::string& bit_depth) {
    if (bit_depth == "24") return "pcm_s24le";
    if (bit_depth == "32") return "pcm_f32le";
    return "pcm_s16le";
}

// ---- builders ------------------------------------------------------------------

bool apply_metadata_preservation(ArgumentList& args, const Json& settings) {
    if (!read_flag_member(settings, "preserve_metadata")) return false;
    args.insert(args.end(), {"-map_metadata", "0", "-map_chapters", "0"});
    return true;
}

bool keeps_source_sample_rate(const Json& settings) {
    const std::string sample_rate = setting_text(settings, "audio_sample_rate", "original");
    // An empty rate would make the converter fail; it means "as the source" too.
    return sample_rate.empty() || sample_rate == "original";
}

int encoder_sample_rate(const std::string& codec_key, int source_rate) {
    if (source_rate <= 0) return 0;
    // Encoders with a fixed set of rates (as ffmpeg lists them, ascending).
    static const std::vector<std::pair<std::string, std::vector<int>>> fixed_rates = {
        {"mp3", {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}},
        {"aac", {7350, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000}},
        {"opus", {8000, 12000, 16000, 24000, 48000}},
        // wmav2 lists none but refuses anything above 48 kHz.
        {"wma", {8000, 11025, 16000, 22050, 32000, 44100, 48000}},
    };
    for (const auto& [key, rates] : fixed_rates) {
        if (key != codec_key) continue;
        for (const int rate : rates) {
            if (rate >= source_rate) return rate;
        }
        return rates.back();
    }
    return source_rate;
}

void apply_common_audio_options(ArgumentList& args, const Json& settings) {
    if (!keeps_source_sample_rate(settings)) {
        args.insert(args.end(), {"-ar", setting_text(settings, "audio_sample_rate", "original")});
    }
    const std::string channels = setting_text(settings, "audio_channels", "original");
    if (channels == "2" || channels == "1") args.insert(args.end(), {"-ac", channels});
}

void apply_video_codec_args(ArgumentList& args, const Json& settings) {
    if (setting_text(settings, "video_mode", "convert") == "copy") {
        args.insert(args.end(), {"-c:v", "copy"});
        return;
    }
    const std::string pixel_format = setting_text_or_default(settings, "video_pixel_format", "yuv420p");
    args.insert(args.end(), {"-c:v", "libx264", "-crf", setting_text(settings, "video_crf", "23"), "-preset",
                             setting_text_or_default(settings, "video_encoder_preset", "medium"), "-pix_fmt",
                             pixel_format});
    const std::string profile = setting_text_or_default(settings, "video_profile", "high");
    if (pixel_format == "yuv420p") {
        args.insert(args.end(), {"-profile:v", profile});
    } else {
        // The profiles offered (baseline, main, high) cannot encode 4:4:4.
        LOG_INFO("Profil H.264 '{}' ignoré pour le format de pixels {}", profile, pixel_format);
    }
}

void apply_audio_codec_args(ArgumentList& args, const std::string& codec_key, const Json& settings) {
    const auto bitrate = [&](const char* fallback) { return setting_text(settings, "audio_bitrate", fallback); };
    const auto qscale = [&](const char* fallback) { return setting_text(settings, "audio_qscale", fallback); };
    const std::string rate_mode = setting_text(settings, "rate_mode", "cbr");
    const std::string bit_depth = setting_text(settings, "audio_bit_depth", "original");

    if (codec_key == "mp3") {
        args.insert(args.end(), {"-c:a", "libmp3lame"});
        if (rate_mode == "vbr") {
            args.insert(args.end(), {"-q:a", qscale("0")});
        } else if (rate_mode == "abr") {
            args.insert(args.end(), {"-abr", "1", "-b:a", bitrate("192k")});
        } else {
            args.insert(args.end(), {"-b:a", bitrate("192k")});
        }
    } else if (codec_key == "aac") {
        args.insert(args.end(), {"-c:a", "aac"});
        if (rate_mode == "cbr") {
            args.insert(args.end(), {"-b:a", bitrate("192k")});
        } else {
            args.insert(args.end(), {"-q:a", qscale("3")});
        }
    } else if (codec_key == "opus") {
        args.insert(args.end(), {"-c:a", "libopus", "-b:a", bitrate("192k")});
    } else if (codec_key == "ogg") {
        args.insert(args.end(), {"-c:a", "libvorbis", "-q:a", qscale("6")});
    } else if (codec_key == "wma") {
        args.insert(args.end(), {"-c:a", "wmav2", "-b:a", bitrate("128k")});
    } else if (codec_key == "wav") {
        args.insert(args.end(), {"-c:a", wav_pcm_codec(bit_depth)});
    } else if (codec_key == "flac") {
        args.insert(args.end(),
                    {"-c:a", "flac", "-compression_level", setting_text(settings, "flac_compression", "5")});
        if (bit_depth == "16") args.insert(args.end(), {"-sample_fmt", "s16"});
        // FLAC has no packed 24-bit sample format; 24-bit samples travel in s32.
        if (bit_depth == "24") args.insert(args.end(), {"-sample_fmt", "s32"});
    } else if (codec_key == "alac") {
        args.insert(args.end(), {"-c:a", "alac"});
        if (bit_depth == "16") args.insert(args.end(), {"-sample_fmt", "s16p"});
        if (bit_depth == "24") args.insert(args.end(), {"-sample_fmt", "s32p"});
    }
}

}  // namespace tovrelle
