/*
 * Turns format settings into the pieces of an ffmpeg command line. Readers answer questions about
 * a format, a file or a setting, and builders append their options to the caller's list, so the
 * order of calls is the order of the arguments. For audio, the key from resolve_audio_codec_key
 * selects the codec facts that decide encoder, rate options and sample format. Nothing is kept
 * between calls.
 */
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

bool is_transport_stream(const std::filesystem::path& path) {
    // Judged by the name alone, the file is not opened; lower-casing makes "CLIP.MTS" count like
    // "clip.mts".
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
    // Only a "%" in the file name itself counts, not one in a folder's name. "50%.PNG" gets the
    // image2 options, while "50%.gif" gets none because its extension is not in the list.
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
    // A number outside the range is clamped, not refused: 0 or -4 gives 1, and 100000 gives 65536,
    // which also keeps the cast to int from overflowing.
    const auto threads = read_whole_number(*value);
    if (!threads) return std::nullopt;
    return static_cast<int>(std::clamp<long long>(*threads, 1, 1 << 16));
}

std::string resolve_audio_codec_key(const std::string& target_format, const FormatSettings& settings) {
    // A video container can hold several audio codecs, so the settings have a say in the key; for
    // an audio format the target alone decides it.
    if (is_video_container_output(target_format)) return get_effective_audio_codec(target_format, settings);
    return audio_codec_key_of(target_format);
}

// ---- builders ------------------------------------------------------------------

bool apply_metadata_preservation(ArgumentList& args, const Json& settings) {
    if (!read_flag_member(settings, "preserve_metadata")) return false;
    // Both zeros are the index of the first input, so the file whose tags and chapters are to be
    // kept has to be the first "-i" of the command.
    args.insert(args.end(), {"-map_metadata", "0", "-map_chapters", "0"});
    return true;
}

bool copies_audio(const FormatSettings& settings) { return settings.audio_mode == AudioMode::copy; }

bool keeps_source_sample_rate(const FormatSettings& settings) {
    const std::string sample_rate = settings.audio_sample_rate.value_or("original");
    // An empty rate would make the converter fail; it means "as the source" too.
    return sample_rate.empty() || sample_rate == "original";
}

int encoder_sample_rate(const std::string& codec_key, int source_rate) {
    // A negative rate counts as unknown too, and gives 0 before the codec is even looked up.
    if (source_rate <= 0) return 0;
    const AudioCodecFacts* facts = find_audio_codec_facts(codec_key);
    // An encoder with a fixed set of rates gets the next one up, else its highest.
    if (!facts || facts->sample_rates.empty()) return source_rate;
    // This relies on the table listing rates in ascending order: the first one not below the
    // source is then the nearest above it. With 44100 and 48000 listed, a source at 45000 gives
    // 48000, and one at 96000 passes the loop and gets the last entry, 48000.
    for (const int rate : facts->sample_rates) {
        if (rate >= source_rate) return rate;
    }
    return facts->sample_rates.back();
}

void apply_common_audio_options(ArgumentList& args, const FormatSettings& settings) {
    // The dereference needs a value to be present, and it is: an absent rate reads as "original"
    // in keeps_source_sample_rate and never gets here.
    if (!keeps_source_sample_rate(settings)) args.insert(args.end(), {"-ar", *settings.audio_sample_rate});
    if (settings.audio_channels && *settings.audio_channels != Channels::original) {
        args.insert(args.end(), {"-ac", name_of(*settings.audio_channels)});
    }
}

void apply_video_codec_args(ArgumentList& args, const FormatSettings& settings) {
    // A copied stream is not encoded, so the quality, preset, pixel format and profile settings
    // are left out altogether.
    if (settings.video_mode == VideoMode::copy) {
        args.insert(args.end(), {"-c:v", "copy"});
        return;
    }
    // Keys missing from the record fall back one by one: yuv420p, CRF 23, preset medium, profile
    // high. An empty record therefore still gives a complete set of H.264 arguments.
    const PixelFormat pixel = settings.video_pixel_format.value_or(PixelFormat::yuv420p);
    const std::string pixel_format = name_of(pixel);
    args.insert(args.end(), {"-c:v", "libx264", "-crf",
                             settings.video_crf ? std::to_string(*settings.video_crf) : std::string("23"), "-preset",
                             name_of(settings.video_encoder_preset.value_or(EncoderPreset::medium)), "-pix_fmt",
                             pixel_format});
    const std::string profile = name_of(settings.video_profile.value_or(VideoProfile::high));
    if (pixel == PixelFormat::yuv420p) {
        args.insert(args.end(), {"-profile:v", profile});
    } else {
        // The profiles offered (baseline, main, high) cannot encode 4:4:4.
        LOG_INFO("Profil H.264 '{}' ignoré pour le format de pixels {}", profile, pixel_format);
    }
}

namespace {

// Gives an empty view when the table has no entry for the depth, which the callers take as
// "nothing special for this depth". The view may point into the table, so it must not outlive it.
std::string_view by_depth(const std::vector<DepthValue>& table, const std::string& depth) {
    for (const auto& entry : table) {
        if (entry.depth == depth) return entry.value;
    }
    return {};
}

}  // namespace

void apply_audio_codec_args(ArgumentList& args, const std::string& codec_key, const FormatSettings& settings) {
    const AudioCodecFacts* facts = find_audio_codec_facts(codec_key);
    // An unknown codec key appends nothing, not even "-c:a", which leaves the choice of encoder to
    // ffmpeg.
    if (!facts) return;
    // Bitrate and quality are worked out only in the branch that uses them; the record's value
    // wins over the codec's fallback.
    const auto bitrate = [&] { return settings.audio_bitrate.value_or(std::string(facts->bitrate_fallback)); };
    const auto quality = [&] {
        return settings.audio_qscale ? std::to_string(*settings.audio_qscale) : std::string(facts->quality_fallback);
    };
    const RateMode rate_mode = settings.rate_mode.value_or(RateMode::cbr);
    const std::string bit_depth = name_of(settings.audio_bit_depth.value_or(BitDepth::original));

    // Some codecs need a different encoder for each bit depth. A depth without its own entry,
    // "original" included if the table does not list it, uses the codec's general encoder.
    const std::string_view depth_encoder = by_depth(facts->encoder_by_depth, bit_depth);
    args.insert(args.end(), {"-c:a", std::string(depth_encoder.empty() ? facts->encoder : depth_encoder)});
    // The codec's rate control decides which settings count. A rate mode in the record has no
    // effect on a codec that takes only a bitrate or only a quality, and a lossless one gets
    // neither argument.
    switch (facts->rate_control) {
        case RateControl::lame_modes:
            if (rate_mode == RateMode::vbr) {
                args.insert(args.end(), {"-q:a", quality()});
            } else if (rate_mode == RateMode::abr) {
                // Average bitrate needs both options: "-b:a" alone would give a constant bitrate.
                args.insert(args.end(), {"-abr", "1", "-b:a", bitrate()});
            } else {
                args.insert(args.end(), {"-b:a", bitrate()});
            }
            break;
        case RateControl::bitrate_or_quality:
            // There is no separate average mode here, so abr is handled like vbr and uses the
            // quality value.
            if (rate_mode == RateMode::cbr) {
                args.insert(args.end(), {"-b:a", bitrate()});
            } else {
                args.insert(args.end(), {"-q:a", quality()});
            }
            break;
        case RateControl::bitrate: args.insert(args.end(), {"-b:a", bitrate()}); break;
        case RateControl::quality: args.insert(args.end(), {"-q:a", quality()}); break;
        case RateControl::lossless: break;
    }
    // An empty fallback marks an encoder without this option; flac_compression is then ignored
    // even when the record sets it.
    if (!facts->compression_level_fallback.empty()) {
        args.insert(args.end(), {"-compression_level",
                                 settings.flac_compression ? std::to_string(*settings.flac_compression)
                                                           : std::string(facts->compression_level_fallback)});
    }
    // Without an entry for the depth no "-sample_fmt" is given, and ffmpeg picks a format the
    // encoder accepts.
    const std::string_view sample_format = by_depth(facts->sample_format_by_depth, bit_depth);
    if (!sample_format.empty()) args.insert(args.end(), {"-sample_fmt", std::string(sample_format)});
}

}  // namespace tovrelle
