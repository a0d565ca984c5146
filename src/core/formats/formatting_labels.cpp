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

bool is_lossless_codec(const std::string& codec) {
    return std::find(LOSSLESS_AUDIO_FORMAT_KEYS.begin(), LOSSLESS_AUDIO_FORMAT_KEYS.end(), codec) !=
           LOSSLESS_AUDIO_FORMAT_KEYS.end();
}

const Json* member(const Json& settings, const char* key) { return find_member(settings, key); }

bool text_member_is(const Json& settings, const char* key, const char* expected) {
    const Json* value = member(settings, key);
    return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

// The member as text, or `fallback` when it is absent, null or "".
std::string text_or(const Json& settings, const char* key, const std::string& fallback) {
    const Json* value = member(settings, key);
    if (!value || (value->is_string() && value->get_ref<const std::string&>().empty())) return fallback;
    return value_to_text(*value);
}

// A default value of the codec's default record, else of the MP3 record.
std::string codec_default_text(const std::string& codec, const char* key, const std::string& fallback) {
    const Json& defaults = DEFAULT_FORMAT_SETTINGS();
    for (const std::string& record_key : {codec, std::string("mp3")}) {
        const auto record = defaults.find(record_key);
        if (record == defaults.end()) continue;
        const auto value = record->find(key);
        if (value != record->end()) return value_to_text(*value);
    }
    return fallback;
}

bool is_copy(const Json& settings) { return text_member_is(settings, "audio_mode", "copy"); }

bool is_normalized(const Json& settings) {
    const Json* value = member(settings, "audio_normalize_streaming");
    return value && read_flag(*value);
}

// The audio mode summary, with or without the codec label in front.
std::string audio_mode_summary(const std::string& format_key, const Json& settings, bool with_label) {
    const std::string codec = get_effective_audio_codec(format_key, settings);
    const std::string label = get_audio_codec_label(codec);
    auto prefixed = [&](const std::string& text) { return with_label ? label + " " + text : text; };

    if (is_copy(settings)) return _translate("Copy");
    const AudioCodecFacts* facts = find_audio_codec_facts(codec);
    const SummaryStyle style = facts ? facts->summary : SummaryStyle::by_rate_mode;
    if (style == SummaryStyle::lossless) return prefixed(_translate("Lossless"));
    if (style == SummaryStyle::bitrate) {
        const std::string bitrate = text_or(settings, "audio_bitrate", std::string(facts->bitrate_fallback));
        return with_label ? label + " " + bitrate : _translatef("Bitrate {bitrate}", {{"bitrate", bitrate}});
    }
    if (style == SummaryStyle::quality) {
        // A codec driven by its quality alone (the encoder gets only -q:a):
        // a rate mode or bitrate carried by the record would say nothing
        // true, so the summary names the quality, by default the encoder's.
        const std::string quality =
            text_or(settings, "audio_qscale", codec_default_text(codec, "audio_qscale", std::string(facts->quality_fallback)));
        return prefixed(_translatef("VBR Q{quality}", {{"quality", quality}}));
    }
    // By rate mode: MP3, AAC (also as the m4b key), WMA and any codec outside the table.
    const Json* rate_mode_value = member(settings, "rate_mode");
    const std::string rate_mode = rate_mode_value && rate_mode_value->is_string()
                                      ? rate_mode_value->get<std::string>()
                                      : std::string("cbr");
    if (rate_mode == "vbr") {
        const std::string quality =
            text_or(settings, "audio_qscale", codec_default_text(codec, "audio_qscale", "0"));
        return prefixed(_translatef("VBR Q{quality}", {{"quality", quality}}));
    }
    const std::string bitrate =
        text_or(settings, "audio_bitrate", codec_default_text(codec, "audio_bitrate", "192k"));
    if (rate_mode == "abr") return prefixed(_translatef("ABR {bitrate}", {{"bitrate", bitrate}}));
    return prefixed(_translatef("CBR {bitrate}", {{"bitrate", bitrate}}));
}

std::string channel_summary(const std::string& channels) {
    if (channels == "2") return _translate("Stereo");
    if (channels == "1") return _translate("Mono");
    return _translate("Original Channels");
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += SUMMARY_SEPARATOR;
        out += part;
    }
    return out;
}

std::string audio_summary(const std::string& format_key, const Json& settings) {
    std::vector<std::string> parts = {audio_mode_summary(format_key, settings, false)};
    const bool copy = is_copy(settings);
    // An absent channel value reads as the format's default ("2" for the lossy
    // formats, "original" for the lossless ones, "original" for unknown keys).
    // A value that is not a text matches none of "2", "1", "original".
    std::string channels;
    if (const Json* value = member(settings, "audio_channels")) {
        if (value->is_string()) channels = value->get<std::string>();
    } else {
        const Json& defaults = DEFAULT_FORMAT_SETTINGS();
        const auto record = defaults.find(format_key);
        channels = "original";
        if (record != defaults.end() && record->contains("audio_channels")) {
            channels = record->at("audio_channels").get<std::string>();
        }
    }
    const bool lossless_original = is_lossless_codec(format_key) && channels == "original";
    if (!copy && !lossless_original) parts.push_back(channel_summary(channels));
    if (!copy && is_normalized(settings)) parts.push_back(_translate("Normalized -16 LUFS"));
    return join(parts);
}

std::string video_summary(const std::string& format_key, const Json& settings) {
    std::string video_part;
    if (text_member_is(settings, "video_mode", "copy")) {
        video_part = _translate("Video: Copy");
    } else {
        video_part = _translatef("H.264 CRF {crf}", {{"crf", text_or(settings, "video_crf", "22")}});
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

std::string build_format_summary(const std::string& format_key, const Json& settings) {
    if (is_image_format_key(format_key)) return build_image_format_summary(format_key, settings);
    if (is_video_container_format_key(format_key)) return video_summary(format_key, settings);
    return audio_summary(format_key, settings);
}

std::string build_image_format_summary(const std::string& format_key, const Json& settings) {
    const FormatFacts* row = find_format_facts(format_key);
    if (!row || row->kind != FormatKind::image) return to_upper_ascii(format_key);
    // The summary names the setting the format has, read with its default.
    const FormatSettings& defaults = row->defaults;
    if (defaults.image_lossless) {
        const Json* lossless = member(settings, "image_lossless");
        if (lossless && read_flag(*lossless)) return _translate("Lossless");
    }
    if (defaults.image_quality) {
        return _translatef("Quality {q}",
                           {{"q", text_or(settings, "image_quality", std::to_string(*defaults.image_quality))}});
    }
    if (defaults.png_compression) {
        return _translatef("Compression {c}",
                           {{"c", text_or(settings, "image_compression", std::to_string(*defaults.png_compression))}});
    }
    if (defaults.tiff_compression) {
        return _translatef("Compression {c}",
                           {{"c", text_or(settings, "image_compression", name_of(*defaults.tiff_compression))}});
    }
    return _translate("Uncompressed");
}

}  // namespace tovrelle
