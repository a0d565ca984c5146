#include "ui/models/settings_dialog_model.h"

#include <algorithm>

#include "core/formats/formatting.h"
#include "core/base/i18n.h"
#include "core/base/text_utils.h"
#include "core/base/value_reading.h"

namespace tovrelle {
namespace {

struct TableEntry {
    const char* value;
    const char* text;  // a message id, unless the table is shown untranslated
};

DialogChoices translated(std::initializer_list<TableEntry> entries) {
    DialogChoices choices;
    for (const auto& entry : entries) choices.push_back({entry.value, _translate(entry.text)});
    return choices;
}

DialogChoices untranslated(std::initializer_list<const char*> values_and_texts) {
    DialogChoices choices;
    for (const char* value : values_and_texts) choices.push_back({value, value});
    return choices;
}

// "V0 (Best Quality)": a scale step, with a translated note for some steps;
// the step is the stored value.
DialogChoices scale_choices(const QualityScale& scale) {
    DialogChoices choices;
    for (int step = scale.first; step <= scale.last; ++step) {
        std::string text = scale.prefix + std::to_string(step);
        for (const auto& note : scale.notes) {
            if (note.step == step) text += " (" + _translate(note.note) + ")";
        }
        choices.push_back({std::to_string(step), text});
    }
    return choices;
}

// The codec's quality scale; none for a codec outside the table.
const QualityScale& quality_scale_of(const std::string& codec) {
    static const QualityScale none;
    const AudioCodecFacts* facts = find_audio_codec_facts(codec);
    return facts ? facts->quality_scale : none;
}

struct CrfPreset {
    int crf;
    const char* name;
};
const CrfPreset VIDEO_CRF_PRESET_OPTIONS[] = {
    {16, N_("Very High Quality")}, {18, N_("High Quality")}, {20, N_("Quality")},
    {22, N_("Balanced Quality")},  {23, N_("Balanced - Recommended")}, {24, N_("Compact")},
    {26, N_("More Compact")},      {28, N_("Small File")},   {30, N_("Very Compact")},
};

const Json* member(const Json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    const auto found = record.find(key);
    if (found == record.end() || found->is_null()) return nullptr;
    return &*found;
}

std::string stored_text(const Json& record, const char* key, const std::string& fallback) {
    const Json* value = member(record, key);
    return value ? value_to_text(*value) : fallback;
}

long long stored_number(const Json& record, const char* key, long long fallback) {
    const Json* value = member(record, key);
    if (!value) return fallback;
    return read_whole_number(*value).value_or(fallback);
}

// The entry holding `value`, or `fallback` (the first entry when that is empty).
std::string offered_or(const DialogChoices& choices, const std::string& value, const std::string& fallback = {}) {
    if (find_choice(choices, value)) return value;
    if (!fallback.empty()) return fallback;
    return choices.empty() ? std::string() : choices.front().value;
}

// A value of the format's default record.
const Json* format_default(const std::string& format_key, const char* key) {
    const Json& defaults = DEFAULT_FORMAT_SETTINGS();
    const auto record = defaults.find(format_key);
    return record == defaults.end() ? nullptr : member(*record, key);
}

std::string format_default_text(const std::string& format_key, const char* key, const std::string& fallback) {
    const Json* value = format_default(format_key, key);
    return value ? value_to_text(*value) : fallback;
}

// A stored video value in lower case, or the format's default when it is not allowed.
std::string video_value(const std::string& format_key, const Json& record, const char* key,
                        const DialogChoices& allowed, const std::string& fallback) {
    const std::string value = to_lower_ascii(stored_text(record, key, ""));
    return find_choice(allowed, value) ? value : format_default_text(format_key, key, fallback);
}

// The four values a quality profile is compared on, with the format's
// defaults standing in for controls without a selection.
Json video_values(const std::string& format_key, const VideoChoices& choices) {
    Json values = Json::object();
    values["video_crf"] = choices.crf.value_or(default_video_crf(format_key));
    values["video_encoder_preset"] = choices.encoder_preset.empty()
                                         ? format_default_text(format_key, "video_encoder_preset", "medium")
                                         : choices.encoder_preset;
    values["video_profile"] =
        choices.profile.empty() ? format_default_text(format_key, "video_profile", "high") : choices.profile;
    values["video_pixel_format"] = choices.pixel_format.empty()
                                       ? format_default_text(format_key, "video_pixel_format", "yuv420p")
                                       : choices.pixel_format;
    return values;
}

// What audio_qscale keeps when the codec has no quality scale: the value
// passed in, else the default of the format named like the codec (MP3's when
// no format has that name), else 0.
Json unchanged_quality(const Json& record, const std::string& codec) {
    if (const Json* passed = member(record, "audio_qscale")) return *passed;
    const Json& defaults = DEFAULT_FORMAT_SETTINGS();
    const std::string source = defaults.contains(codec) ? codec : std::string("mp3");
    if (const Json* value = format_default(source, "audio_qscale")) return *value;
    return 0;
}

Json record_copy(const Json& record) { return record.is_object() ? record : Json::object(); }

}  // namespace

std::optional<size_t> find_choice(const DialogChoices& choices, const std::string& value) {
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].value == value) return i;
    }
    return std::nullopt;
}

// ---- Choice tables ----------------------------------------------------------------

DialogChoices sample_rate_choices() {
    DialogChoices choices = translated({{"original", N_("Original")}});
    choices.push_back({"44100", "44.1 kHz"});
    choices.push_back({"48000", "48 kHz"});
    choices.push_back({"96000", "96 kHz"});
    choices.push_back({"22050", "22.05 kHz"});
    return choices;
}

DialogChoices sample_rate_choices(const std::string& codec) {
    const AudioCodecFacts* facts = find_audio_codec_facts(codec);
    DialogChoices choices = sample_rate_choices();
    if (!facts || facts->sample_rates.empty()) return choices;
    // A rate the encoder refuses would only make the conversion fail.
    std::erase_if(choices, [&](const DialogChoice& choice) {
        const auto rate = read_whole_number(Json(choice.value));
        return rate && std::find(facts->sample_rates.begin(), facts->sample_rates.end(), *rate) ==
                           facts->sample_rates.end();
    });
    return choices;
}

DialogChoices channel_choices() {
    return translated({{"2", N_("Stereo (Downmix)")}, {"1", N_("Mono")}, {"original", N_("Original Channels")}});
}

DialogChoices rate_mode_choices(const std::string& codec) {
    const AudioCodecFacts* facts = find_audio_codec_facts(codec);
    if (facts && facts->rate_control == RateControl::lame_modes) {
        return translated({{"cbr", N_("Constant Bitrate (CBR)")},
                           {"abr", N_("Average Bitrate (ABR)")},
                           {"vbr", N_("Variable Bitrate (VBR)")}});
    }
    return translated({{"cbr", N_("Constant Bitrate (CBR)")}, {"vbr", N_("Variable Bitrate (VBR)")}});
}

DialogChoices bitrate_choices() { return untranslated({"320k", "256k", "192k", "160k", "128k", "96k", "64k"}); }

DialogChoices quality_choices(const std::string& codec) { return scale_choices(quality_scale_of(codec)); }

DialogChoices bit_depth_choices() {
    return translated({{"original", N_("Original")},
                       {"16", N_("16-bit (CD Quality)")},
                       {"24", N_("24-bit (Studio Quality)")},
                       {"32", N_("32-bit Float (Pro)")}});
}

DialogChoices flac_compression_choices() {
    return scale_choices({"", 0, 12, {{0, N_("Fast")}, {5, N_("Standard")}, {8, N_("Max")}, {12, N_("Ultra Slow")}}});
}

DialogChoices audio_codec_choices(const std::string& format_key) {
    DialogChoices choices;
    for (const auto& codec : get_container_audio_codec_options(format_key)) {
        choices.push_back({codec, get_audio_codec_label(codec)});
    }
    return choices;
}

DialogChoices video_preset_choices(bool with_custom) {
    DialogChoices choices = translated({{"compatible", N_("Compatible")},
                                        {"balanced", N_("Balanced")},
                                        {"high_quality", N_("High Quality")},
                                        {"small_file", N_("Small File")},
                                        {"fast_encode", N_("Fast Encode")}});
    if (with_custom) choices.push_back({CUSTOM_CHOICE_VALUE, _translate(N_("Custom"))});
    return choices;
}

DialogChoices encoder_preset_choices() {
    return translated(
        {{"veryfast", N_("Very Fast")}, {"fast", N_("Fast")}, {"medium", N_("Medium")}, {"slow", N_("Slow")}});
}

DialogChoices video_profile_choices() {
    return translated({{"baseline", N_("Baseline")}, {"main", N_("Main")}, {"high", N_("High")}});
}

DialogChoices pixel_format_choices() {
    return translated({{"yuv420p", N_("YUV 4:2:0 (Compatible)")}, {"yuv444p", N_("YUV 4:4:4 (Advanced)")}});
}

DialogChoices tiff_compression_choices() {
    DialogChoices choices = {{"lzw", "LZW"}, {"deflate", "Deflate"}, {"packbits", "PackBits"}};
    choices.push_back({"raw", _translate(N_("None"))});
    return choices;
}

DialogChoices image_resize_choices() {
    DialogChoices choices;
    for (const auto& option : IMAGE_RESIZE_OPTIONS) choices.push_back({option.key, option.label});
    return choices;
}

// ---- Layout ------------------------------------------------------------------------------

SettingsLayout settings_layout(const std::string& format_key, bool input_has_video) {
    if (is_image_format_key(format_key)) return SettingsLayout::image;
    if (input_has_video && is_video_container_format_key(format_key)) return SettingsLayout::audio_and_video;
    return SettingsLayout::audio;
}

std::string active_audio_codec(const std::string& format_key, const std::string& chosen_codec) {
    if (is_video_container_format_key(format_key)) return chosen_codec;
    return audio_codec_key_of(format_key);
}

std::vector<ImageControl> image_controls(const std::string& format_key) {
    std::vector<ImageControl> controls;
    const FormatFacts* row = find_format_facts(format_key);
    if (!row || row->kind != FormatKind::image) return controls;
    // The members of the format's default record are the controls it offers.
    if (row->defaults.image_quality) controls.push_back(ImageControl::quality);
    if (row->defaults.image_lossless) controls.push_back(ImageControl::lossless);
    if (row->defaults.png_compression) controls.push_back(ImageControl::png_compression);
    if (row->defaults.tiff_compression) controls.push_back(ImageControl::tiff_compression);
    controls.push_back(ImageControl::resize);
    return controls;
}

// ---- Loading ---------------------------------------------------------------------------------

std::optional<int> quality_for_codec(const std::string& codec, const Json& record) {
    const QualityScale& scale = quality_scale_of(codec);
    if (scale.last < scale.first) return std::nullopt;
    const long long stored = stored_number(record, "audio_qscale", 0);
    return static_cast<int>(std::clamp<long long>(stored, scale.first, scale.last));
}

AudioChoices load_audio_choices(const std::string& format_key, const Json& record) {
    AudioChoices choices;
    choices.copy = stored_text(record, "audio_mode", "") == "copy";
    if (is_video_container_format_key(format_key)) choices.codec = get_effective_audio_codec(format_key, record);
    const std::string codec = active_audio_codec(format_key, choices.codec);
    choices.sample_rate = offered_or(sample_rate_choices(codec), stored_text(record, "audio_sample_rate", "original"));
    choices.channels = offered_or(channel_choices(), stored_text(record, "audio_channels", "2"));
    choices.bit_depth = offered_or(bit_depth_choices(), stored_text(record, "audio_bit_depth", "original"));
    choices.rate_mode = offered_or(rate_mode_choices(codec), stored_text(record, "rate_mode", "cbr"));
    choices.bitrate = offered_or(bitrate_choices(), stored_text(record, "audio_bitrate", "192k"), "192k");
    choices.quality = quality_for_codec(codec, record);
    choices.flac_compression = static_cast<int>(std::clamp(stored_number(record, "flac_compression", 5), 0LL, 12LL));
    const Json* normalize = member(record, "audio_normalize_streaming");
    choices.normalize = normalize && read_flag(*normalize);
    return choices;
}

VideoChoices load_video_choices(const std::string& format_key, const Json& record) {
    VideoChoices choices;
    choices.copy = stored_text(record, "video_mode", "") == "copy";
    const Json* crf = member(record, "video_crf");
    choices.crf = build_crf_list(crf ? *crf : Json(default_video_crf(format_key)), format_key).selected;
    choices.encoder_preset = video_value(format_key, record, "video_encoder_preset", encoder_preset_choices(), "medium");
    choices.profile = video_value(format_key, record, "video_profile", video_profile_choices(), "high");
    choices.pixel_format = video_value(format_key, record, "video_pixel_format", pixel_format_choices(), "yuv420p");
    return choices;
}

ImageChoices load_image_choices(const std::string& format_key, const Json& record) {
    ImageChoices choices;
    for (const ImageControl control : image_controls(format_key)) {
        switch (control) {
            case ImageControl::quality: {
                const long long fallback = *find_format_facts(format_key)->defaults.image_quality;
                choices.quality = static_cast<int>(std::clamp(stored_number(record, "image_quality", fallback), 1LL, 100LL));
                break;
            }
            case ImageControl::lossless: {
                const Json* lossless = member(record, "image_lossless");
                choices.lossless = lossless && read_flag(*lossless);
                break;
            }
            case ImageControl::png_compression:
                choices.png_compression =
                    static_cast<int>(std::clamp(stored_number(record, "image_compression", 6), 0LL, 9LL));
                break;
            case ImageControl::tiff_compression:
                choices.tiff_compression =
                    offered_or(tiff_compression_choices(), stored_text(record, "image_compression", "lzw"));
                break;
            case ImageControl::resize:
                choices.resize = offered_or(image_resize_choices(), stored_text(record, "image_resize", "original"));
                break;
        }
    }
    return choices;
}

// ---- Which rows apply --------------------------------------------------------------------

AudioRows decide_audio_rows(const std::string& format_key, const AudioChoices& choices) {
    AudioRows rows;
    rows.options_enabled = !choices.copy;
    rows.copy_note_shown = choices.copy;
    rows.codec = is_video_container_format_key(format_key);
    rows.normalize_enabled = !choices.copy;
    rows.quality_label = _translate(N_("Quality (VBR):"));
    if (choices.copy) return rows;

    const AudioCodecFacts* facts = find_audio_codec_facts(active_audio_codec(format_key, choices.codec));
    if (!facts) return rows;
    if (facts->quality_label) rows.quality_label = _translate(facts->quality_label);
    switch (facts->rate_control) {
        case RateControl::lame_modes:
        case RateControl::bitrate_or_quality: {
            rows.rate_mode = true;
            const bool vbr = choices.rate_mode == name_of(RateMode::vbr);
            rows.quality = vbr;
            rows.bitrate = !vbr;
            break;
        }
        case RateControl::quality: rows.quality = true; break;
        case RateControl::bitrate: rows.bitrate = true; break;
        case RateControl::lossless:
            rows.bit_depth = true;
            rows.compression = !facts->compression_level_fallback.empty();
            break;
    }
    return rows;
}

std::optional<AudioControl> first_focusable_audio_control(const AudioRows& rows) {
    if (!rows.options_enabled) return std::nullopt;
    const std::pair<bool, AudioControl> order[] = {
        {rows.codec, AudioControl::codec},
        {true, AudioControl::sample_rate},
        {true, AudioControl::channels},
        {rows.rate_mode, AudioControl::rate_mode},
        {rows.bitrate, AudioControl::bitrate},
        {rows.quality, AudioControl::quality},
        {rows.bit_depth, AudioControl::bit_depth},
        {rows.compression, AudioControl::compression},
        {rows.normalize_enabled, AudioControl::normalize},
    };
    for (const auto& [shown, control] : order) {
        if (shown) return control;
    }
    return std::nullopt;
}

VideoControls decide_video_controls(const VideoChoices& choices) {
    return {!choices.copy, !choices.copy && choices.pixel_format != "yuv444p"};
}

AudioChoices switch_audio_codec(const std::string& format_key, const AudioChoices& current,
                                const std::string& new_codec, const Json& record) {
    AudioChoices switched = current;
    switched.codec = new_codec;
    const std::string codec = active_audio_codec(format_key, new_codec);
    switched.quality = quality_for_codec(codec, record);
    switched.sample_rate = offered_or(sample_rate_choices(codec), current.sample_rate);
    // ABR exists for MP3 alone: another codec falls back to its first mode.
    switched.rate_mode = offered_or(rate_mode_choices(codec), current.rate_mode);
    return switched;
}

// ---- CRF list and video presets -------------------------------------------------------------

int default_video_crf(const std::string& format_key) {
    const Json* value = format_default(format_key, "video_crf");
    if (!value) return DEFAULT_VIDEO_CRF;
    return static_cast<int>(read_whole_number(*value).value_or(DEFAULT_VIDEO_CRF));
}

CrfList build_crf_list(const Json& requested, const std::string& format_key) {
    const std::optional<long long> number = read_whole_number(requested);
    const int value = number && *number >= MIN_VIDEO_CRF && *number <= MAX_VIDEO_CRF
                          ? static_cast<int>(*number)
                          : default_video_crf(format_key);
    auto entry = [](int crf, const std::string& label) {
        return DialogChoice{std::to_string(crf), _translatef(N_("CRF {value} ({label})"),
                                                            {{"value", std::to_string(crf)}, {"label", label}})};
    };
    CrfList list;
    list.selected = value;
    bool placed = std::any_of(std::begin(VIDEO_CRF_PRESET_OPTIONS), std::end(VIDEO_CRF_PRESET_OPTIONS),
                              [&](const CrfPreset& preset) { return preset.crf == value; });
    for (const auto& preset : VIDEO_CRF_PRESET_OPTIONS) {
        if (!placed && preset.crf > value) {
            list.choices.push_back(entry(value, _translate(N_("Custom"))));
            placed = true;
        }
        list.choices.push_back(entry(preset.crf, _translate(preset.name)));
    }
    if (!placed) list.choices.push_back(entry(value, _translate(N_("Custom"))));
    return list;
}

std::optional<std::string> matching_video_preset(const std::string& format_key, const VideoChoices& choices) {
    return get_matching_video_preset_profile(video_values(format_key, choices));
}

PresetList synchronise_video_preset(const std::string& format_key, const VideoChoices& choices) {
    const auto matched = matching_video_preset(format_key, choices);
    return {video_preset_choices(!matched), matched.value_or(CUSTOM_CHOICE_VALUE)};
}

VideoChoices apply_video_preset(const VideoChoices& current, const std::string& preset_key) {
    VideoChoices applied = current;
    for (const auto& profile : VIDEO_PRESET_PROFILE_SETTINGS) {
        if (profile.key != preset_key) continue;
        applied.crf = profile.video_crf;
        applied.encoder_preset = profile.video_encoder_preset;
        applied.profile = profile.video_profile;
        applied.pixel_format = profile.video_pixel_format;
    }
    return applied;
}

// ---- Result --------------------------------------------------------------------------------------

Json build_settings_result(const std::string& format_key, const Json& record, const AudioChoices& audio,
                           const std::optional<VideoChoices>& video) {
    Json result = record_copy(record);
    const std::string codec = active_audio_codec(format_key, audio.codec);
    result["audio_mode"] = audio.copy ? "copy" : "convert";
    result["audio_sample_rate"] = audio.sample_rate;
    result["audio_channels"] = audio.channels;
    result["audio_bit_depth"] = audio.bit_depth;
    result["rate_mode"] = audio.rate_mode.empty() ? std::string("cbr") : audio.rate_mode;
    result["audio_bitrate"] = audio.bitrate;
    result["audio_qscale"] = audio.quality ? Json(*audio.quality) : unchanged_quality(record, codec);
    result["flac_compression"] = audio.flac_compression;
    result["audio_normalize_streaming"] = audio.normalize;
    if (is_video_container_format_key(format_key)) {
        result["audio_codec"] = audio.codec.empty() ? format_default_text(format_key, "audio_codec", "aac") : audio.codec;
    }
    if (video) {
        result["video_mode"] = video->copy ? "copy" : "convert";
        const Json values = video_values(format_key, *video);
        for (const auto& [key, value] : values.items()) result[key] = value;
        result["video_preset_profile"] = matching_video_preset(format_key, *video).value_or(CUSTOM_CHOICE_VALUE);
    }
    result["summary"] = build_format_summary(format_key, result);
    return result;
}

Json build_image_settings_result(const std::string& format_key, const Json& record, const ImageChoices& image) {
    Json result = record_copy(record);
    if (image.quality) result["image_quality"] = *image.quality;
    if (image.lossless) result["image_lossless"] = *image.lossless;
    if (image.png_compression) result["image_compression"] = *image.png_compression;
    if (!image.tiff_compression.empty()) result["image_compression"] = image.tiff_compression;
    if (!image.resize.empty()) result["image_resize"] = image.resize;
    result["summary"] = build_image_format_summary(format_key, result);
    return result;
}

}  // namespace tovrelle
