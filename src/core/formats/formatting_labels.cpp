// Format labels and summaries. Every text is a message id passed
// through the translation function when it is built, except the labels said
// to be shown untranslated.
#include <algorithm>
#include <cctype>

#include "core/formats/formatting.h"
#include "core/base/value_reading.h"
#include "core/base/text_utils.h"

namespace tovrelle {
namespace {

const char* const SUMMARY_SEPARATOR = " / ";

// Compares a codec key with format keys, which works because "wav", "flac" and "alac" are spelled
// the same in both roles. A new lossless format whose codec key differs from its format key would
// not be recognised by its codec.
bool is_lossless_codec(const std::string& codec) {
    return std::find(LOSSLESS_AUDIO_FORMAT_KEYS.begin(), LOSSLESS_AUDIO_FORMAT_KEYS.end(), codec) !=
           LOSSLESS_AUDIO_FORMAT_KEYS.end();
}

// A text member, or `fallback` when it is absent or "".
std::string text_or(const std::optional<std::string>& value, const std::string& fallback) {
    return value && !value->empty() ? *value : fallback;
}

std::string number_or(const std::optional<int>& value, const std::string& fallback) {
    return value ? std::to_string(*value) : fallback;
}

// A member of the codec's default record, else of the MP3 record.
template <class T>
std::optional<T> codec_default(const std::string& codec, std::optional<T> FormatSettings::*field) {
    for (const std::string_view key : {std::string_view(codec), std::string_view("mp3")}) {
        if (const FormatFacts* row = find_format_facts(key); row && row->defaults.*field) return row->defaults.*field;
    }
    return std::nullopt;
}

bool is_copy(const FormatSettings& settings) { return settings.audio_mode == AudioMode::copy; }

bool is_normalized(const FormatSettings& settings) { return settings.audio_normalize_streaming.value_or(false); }

// The audio mode summary, with or without the codec label in front.
std::string audio_mode_summary(const std::string& format_key, const FormatSettings& settings, bool with_label) {
    const std::string codec = get_effective_audio_codec(format_key, settings);
    const std::string label = get_audio_codec_label(codec);
    auto prefixed = [&](const std::string& text) { return with_label ? label + " " + text : text; };

    if (is_copy(settings)) return _translate("Copy");
    const AudioCodecFacts* facts = find_audio_codec_facts(codec);
    const SummaryStyle style = facts ? facts->summary : SummaryStyle::by_rate_mode;
    if (style == SummaryStyle::lossless) return prefixed(_translate("Lossless"));
    if (style == SummaryStyle::bitrate) {
        const std::string bitrate = text_or(settings.audio_bitrate, std::string(facts->bitrate_fallback));
        return with_label ? label + " " + bitrate : _translatef("Bitrate {bitrate}", {{"bitrate", bitrate}});
    }
    const auto quality_or = [&](const std::string& fallback) {
        return number_or(settings.audio_qscale,
                         number_or(codec_default(codec, &FormatSettings::audio_qscale), fallback));
    };
    if (style == SummaryStyle::quality) {
        // A codec driven by its quality alone (the encoder gets only -q:a):
        // a rate mode or bitrate carried by the record would say nothing
        // true, so the summary names the quality, by default the encoder's.
        const std::string quality = quality_or(std::string(facts->quality_fallback));
        return prefixed(_translatef("VBR Q{quality}", {{"quality", quality}}));
    }
    // By rate mode: MP3, AAC (also as the m4b key), WMA and any codec outside the table.
    const RateMode rate_mode = settings.rate_mode.value_or(RateMode::cbr);
    if (rate_mode == RateMode::vbr) {
        return prefixed(_translatef("VBR Q{quality}", {{"quality", quality_or("0")}}));
    }
    const std::string bitrate =
        text_or(settings.audio_bitrate, codec_default(codec, &FormatSettings::audio_bitrate).value_or("192k"));
    if (rate_mode == RateMode::abr) return prefixed(_translatef("ABR {bitrate}", {{"bitrate", bitrate}}));
    return prefixed(_translatef("CBR {bitrate}", {{"bitrate", bitrate}}));
}

std::string channel_summary(const std::string& channels) {
    if (channels == "2") return _translate("Stereo");
    if (channels == "1") return _translate("Mono");
    // Takes every other value as well, including the empty text audio_summary passes when the
    // stored value is not a text.
    return _translate("Original Channels");
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        // The separator is added only once there is text before it, so the result never starts
        // with one.
        if (!out.empty()) out += SUMMARY_SEPARATOR;
        out += part;
    }
    return out;
}

std::string audio_summary(const std::string& format_key, const FormatSettings& settings) {
    std::vector<std::string> parts = {audio_mode_summary(format_key, settings, false)};
    const bool copy = is_copy(settings);
    // An absent channel value reads as the format's default ("2" for the lossy
    // formats, "original" for the lossless ones, "original" for unknown keys).
    // A stored value of no choice, or not stored as text (the number 2),
    // matches none of them.
    const auto stored = settings.extra.find("audio_channels");
    const bool kept_as_stored = stored != settings.extra.end() && !stored->is_null();
    std::string channels;
    if (kept_as_stored) {
        if (stored->is_string() && settings.audio_channels) channels = name_of(*settings.audio_channels);
    } else if (settings.audio_channels) {
        channels = name_of(*settings.audio_channels);
    } else {
        const FormatFacts* row = find_format_facts(format_key);
        channels = name_of(row && row->defaults.audio_channels ? *row->defaults.audio_channels : Channels::original);
    }
    const bool lossless_original = is_lossless_codec(format_key) && channels == name_of(Channels::original);
    if (!copy && !lossless_original) parts.push_back(channel_summary(channels));
    if (!copy && is_normalized(settings)) parts.push_back(_translate("Normalized -16 LUFS"));
    return join(parts);
}

std::string video_summary(const std::string& format_key, const FormatSettings& settings) {
    std::string video_part;
    if (settings.video_mode == VideoMode::copy) {
        video_part = _translate("Video: Copy");
    } else {
        video_part = _translatef("H.264 CRF {crf}", {{"crf", number_or(settings.video_crf, "22")}});
    }
    std::string audio_part;
    if (is_copy(settings)) {
        audio_part = _translate("Audio: Copy");
    } else {
        std::string summary = audio_mode_summary(format_key, settings, true);
        if (is_normalized(settings)) summary += SUMMARY_SEPARATOR + _translate("Normalized -16 LUFS");
        audio_part = _translatef("Audio: {summary}", {{"summary", summary}});
    }
    return video_part + SUMMARY_SEPARATOR + audio_part;
}

}  // namespace

std::string build_format_label(const std::string& format_key, const std::string& context) {
    if (context == "image") return build_image_format_label(format_key);
    const FormatFacts* row = find_format_facts(format_key);
    if (!row || row->kind == FormatKind::image) return to_upper_ascii(format_key);
    if (context == "video" && row->extraction_label) return _translate(row->extraction_label);
    return _translate(row->label);
}

std::string build_image_format_label(const std::string& format_key) {
    const FormatFacts* row = find_format_facts(format_key);
    if (!row || row->kind != FormatKind::image) return to_upper_ascii(format_key);
    return _translate(row->label);
}

std::string get_audio_codec_label(const std::string& codec_key) {
    if (codec_key.empty()) return "";
    const AudioCodecFacts* facts = find_audio_codec_facts(codec_key);
    if (!facts) return to_upper_ascii(codec_key);
    const std::string label(facts->label);
    return facts->label_translated ? _translate(label) : label;
}

std::string build_format_summary(const std::string& format_key, const FormatSettings& settings) {
    if (is_image_format_key(format_key)) return build_image_format_summary(format_key, settings);
    if (is_video_container_format_key(format_key)) return video_summary(format_key, settings);
    return audio_summary(format_key, settings);
}

std::string build_format_summary(const std::string& format_key, const Json& settings) {
    return build_format_summary(format_key, read_format_settings(settings));
}

std::string build_image_format_summary(const std::string& format_key, const FormatSettings& settings) {
    const FormatFacts* row = find_format_facts(format_key);
    if (!row || row->kind != FormatKind::image) return to_upper_ascii(format_key);
    // The summary names the setting the format has, read with its default.
    const FormatSettings& defaults = row->defaults;
    if (defaults.image_lossless && settings.image_lossless.value_or(false)) return _translate("Lossless");
    if (defaults.image_quality) {
        return _translatef("Quality {q}", {{"q", number_or(settings.image_quality, std::to_string(*defaults.image_quality))}});
    }
    if (defaults.png_compression) {
        return _translatef("Compression {c}",
                           {{"c", number_or(settings.png_compression, std::to_string(*defaults.png_compression))}});
    }
    if (defaults.tiff_compression) {
        return _translatef("Compression {c}",
                           {{"c", name_of(settings.tiff_compression.value_or(*defaults.tiff_compression))}});
    }
    return _translate("Uncompressed");
}

std::string build_image_format_summary(const std::string& format_key, const Json& settings) {
    return build_image_format_summary(format_key, read_format_settings(settings));
}

}  // namespace tovrelle
