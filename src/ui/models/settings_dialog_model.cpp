/*
 * Turns a stored format record into the entries, selections and row states of a settings dialog,
 * and turns the selections back into a record. Loading parses the record once and fits most stored
 * words to the table the dialog offers, with defaults from the format facts for what is absent.
 * Changing the codec, a preset or copy mode takes the current choices and returns new ones, so no
 * state is kept here between calls. Building a result starts from the parsed stored record,
 * overwrites the members the dialog sets and computes the summary last. A member sits either in a
 * typed field or as a raw value in `extra`, and the writing helpers keep it out of both at once.
 */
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

// The texts are looked up on each call, so callers mark them with N_ and the entries keep the
// order written. That order matters: offered_or falls back to the first entry.
DialogChoices translated(std::initializer_list<TableEntry> entries) {
    DialogChoices choices;
    for (const auto& entry : entries) choices.push_back({entry.value, _translate(entry.text)});
    return choices;
}

// One string serves as both the stored value and the shown text, as with "192k".
DialogChoices untranslated(std::initializer_list<const char*> values_and_texts) {
    DialogChoices choices;
    for (const char* value : values_and_texts) choices.push_back({value, value});
    return choices;
}

// "V0 (Best Quality)": a scale step, with a translated note for some steps;
// the step is the stored value.
DialogChoices scale_choices(const QualityScale& scale) {
    DialogChoices choices;
    // Both ends are included, so a scale from 0 to 12 gives 13 entries, and one whose last step
    // lies below its first gives an empty list.
    for (int step = scale.first; step <= scale.last; ++step) {
        std::string text = scale.prefix + std::to_string(step);
        // Steps without a note show the bare number: the FLAC scale, with an empty prefix, reads
        // "0 (Fast)", "1", and later "5 (Standard)".
        for (const auto& note : scale.notes) {
            if (note.step == step) text += " (" + _translate(note.note) + ")";
        }
        choices.push_back({std::to_string(step), text});
    }
    return choices;
}

// The codec's quality scale; none for a codec outside the table.
const QualityScale& quality_scale_of(const std::string& codec) {
    // Static because the function returns a reference, which must outlive the call.
    static const QualityScale none;
    const AudioCodecFacts* facts = find_audio_codec_facts(codec);
    return facts ? facts->quality_scale : none;
}

struct CrfPreset {
    int crf;
    const char* name;
};
// Must stay in ascending CRF order: build_crf_list puts a custom value before the first larger
// preset.
const CrfPreset VIDEO_CRF_PRESET_OPTIONS[] = {
    {16, N_("Very High Quality")}, {18, N_("High Quality")}, {20, N_("Quality")},
    {22, N_("Balanced Quality")},  {23, N_("Balanced - Recommended")}, {24, N_("Compact")},
    {26, N_("More Compact")},      {28, N_("Small File")},   {30, N_("Very Compact")},
};

// An enum member as the dialog's choice value, `fallback` when the record has none.
template <class E>
std::string word_or(const std::optional<E>& value, const std::string& fallback) {
    // The result is compared with the choice tables, so the enum's names and the table values have
    // to be spelled alike.
    return value ? name_of(*value) : fallback;
}

// The entry holding `value`, or `fallback` (the first entry when that is empty).
std::string offered_or(const DialogChoices& choices, const std::string& value, const std::string& fallback = {}) {
    // Only `value` is checked against the list. A non-empty fallback is returned unchecked, so
    // callers must pass one that the list holds: a bitrate of "200k" becomes "192k" that way.
    if (find_choice(choices, value)) return value;
    if (!fallback.empty()) return fallback;
    return choices.empty() ? std::string() : choices.front().value;
}

// An unknown format key yields a shared default-built record instead of an error, so callers read
// its members with value_or or another fallback.
const FormatSettings& format_defaults(const std::string& format_key) {
    static const FormatSettings none;
    const FormatFacts* row = find_format_facts(format_key);
    return row ? row->defaults : none;
}

// A stored video word in any case ("SLOW"), or the format's default when it is not one.
template <class E>
std::string video_word(const std::string& format_key, const FormatSettings& record,
                       std::optional<E> FormatSettings::*field, const char* key, const std::string& fallback) {
    std::optional<E> value = record.*field;
    // The typed field wins; the raw value is looked at only when that field is empty. Anything but
    // a string is passed over, as only text can hold an enum word.
    if (const auto stored = record.extra.find(key); !value && stored != record.extra.end() && stored->is_string()) {
        value = parse_enum<E>(to_lower_ascii(stored->get<std::string>()));
    }
    // Three sources in order: the stored word, the format's own default, then the fixed fallback
    // for a format that has none.
    return word_or(value ? value : format_defaults(format_key).*field, fallback);
}

// The four values a quality profile is compared on, with the format's
// defaults standing in for controls without a selection.
Json video_values(const std::string& format_key, const VideoChoices& choices) {
    // Preset matching and the saved result both take their values from here, so the preset name
    // that is stored is judged on the same four values that are stored with it.
    Json values = Json::object();
    values["video_crf"] = choices.crf.value_or(default_video_crf(format_key));
    const FormatSettings& defaults = format_defaults(format_key);
    values["video_encoder_preset"] =
        choices.encoder_preset.empty() ? word_or(defaults.video_encoder_preset, "medium") : choices.encoder_preset;
    values["video_profile"] = choices.profile.empty() ? word_or(defaults.video_profile, "high") : choices.profile;
    values["video_pixel_format"] =
        choices.pixel_format.empty() ? word_or(defaults.video_pixel_format, "yuv420p") : choices.pixel_format;
    return values;
}

// What audio_qscale keeps when the codec has no quality scale: the value
// passed in, else the default of the format named like the codec (MP3's when
// no format has that name), else 0.
void keep_unchanged_quality(FormatSettings& record, const std::string& codec) {
    // A number in the typed field or any non-null raw value counts as present and is left alone; a
    // raw null counts as absent.
    if (record.audio_qscale || (record.extra.contains("audio_qscale") && !record.extra["audio_qscale"].is_null())) return;
    // The null has to go before the number is set, or the member would be held twice.
    record.extra.erase("audio_qscale");
    const FormatFacts* row = find_format_facts(codec);
    // Relies on the format table having an "mp3" row, since the row is used next without a test.
    if (!row) row = find_format_facts("mp3");
    record.audio_qscale = row->defaults.audio_qscale.value_or(0);
}

// A member the dialog sets is written in its own form, whatever form the file held.
template <class T>
void set_member(FormatSettings& record, std::optional<T> FormatSettings::*field, const char* key, T value) {
    record.*field = std::move(value);
    // Dropping the raw value leaves the typed field as the one holder of the member. `key` must
    // therefore be the name the raw value would be stored under.
    record.extra.erase(key);
}

// A choice word the member's enum does not hold is written as it is.
template <class E>
void set_word(FormatSettings& record, std::optional<E> FormatSettings::*field, const char* key,
              const std::string& word) {
    record.*field = parse_enum<E>(word);
    record.extra.erase(key);
    // Runs after the erase, so the word ends up in exactly one place: the typed field when the
    // enum knows it, otherwise `extra`, where it survives although the field is empty.
    if (!(record.*field)) record.extra[key] = word;
}

}  // namespace

// The match is exact, including case. Test the result for presence, not for a nonzero index: the
// first entry is a valid find at index 0.
std::optional<size_t> find_choice(const DialogChoices& choices, const std::string& value) {
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].value == value) return i;
    }
    return std::nullopt;
}

// ---- Choice tables ----------------------------------------------------------------

DialogChoices sample_rate_choices() {
    // "original" comes first so that a stored rate outside the list, such as 32000, falls back to
    // leaving the rate unchanged.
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
    // A codec without facts or without a rate list is treated as unrestricted and keeps the full
    // table.
    if (!facts || facts->sample_rates.empty()) return choices;
    // A rate the encoder refuses would only make the conversion fail.
    std::erase_if(choices, [&](const DialogChoice& choice) {
        // "original" does not read as a number, so it is not removed and the list cannot become
        // empty. For a codec that lists only 48000, the entries left are "original" and "48000".
        const auto rate = read_whole_number(Json(choice.value));
        return rate && std::find(facts->sample_rates.begin(), facts->sample_rates.end(), *rate) ==
                           facts->sample_rates.end();
    });
    return choices;
}

DialogChoices channel_choices() {
    // Stereo leads the list and is therefore what an unrecognised stored channel word turns into.
    return translated({{"2", N_("Stereo (Downmix)")}, {"1", N_("Mono")}, {"original", N_("Original Channels")}});
}

DialogChoices rate_mode_choices(const std::string& codec) {
    const AudioCodecFacts* facts = find_audio_codec_facts(codec);
    // Only codecs with LAME's modes get the average bitrate entry. "cbr" is first in both lists,
    // so it replaces a mode the codec does not offer.
    if (facts && facts->rate_control == RateControl::lame_modes) {
        return translated({{"cbr", N_("Constant Bitrate (CBR)")},
                           {"abr", N_("Average Bitrate (ABR)")},
                           {"vbr", N_("Variable Bitrate (VBR)")}});
    }
    return translated({{"cbr", N_("Constant Bitrate (CBR)")}, {"vbr", N_("Variable Bitrate (VBR)")}});
}

// Ordered from high to low, so the first entry is no sensible default; load_audio_choices names
// "192k" as the fallback itself.
DialogChoices bitrate_choices() { return untranslated({"320k", "256k", "192k", "160k", "128k", "96k", "64k"}); }

DialogChoices quality_choices(const std::string& codec) { return scale_choices(quality_scale_of(codec)); }

DialogChoices bit_depth_choices() {
    return translated({{"original", N_("Original")},
                       {"16", N_("16-bit (CD Quality)")},
                       {"24", N_("24-bit (Studio Quality)")},
                       {"32", N_("32-bit Float (Pro)")}});
}

DialogChoices flac_compression_choices() {
    // The range 0 to 12 must agree with the clamp in load_audio_choices, or a loaded level could
    // have no entry here.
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
    // Callers ask for this entry only when the current values match no preset; see
    // synchronise_video_preset.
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
    // The compression names are shown as they are in every language; only "None" is a translatable
    // text, and it is stored as "raw".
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
    // The image test comes first and ignores the input. A video container whose input has no video
    // gets the plain audio layout, so no video settings are offered for it.
    if (is_image_format_key(format_key)) return SettingsLayout::image;
    if (input_has_video && is_video_container_format_key(format_key)) return SettingsLayout::audio_and_video;
    return SettingsLayout::audio;
}

std::string active_audio_codec(const std::string& format_key, const std::string& chosen_codec) {
    // Only a video container leaves the codec to the user. For other formats the format decides
    // and `chosen_codec` is ignored, so it may be empty.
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
    // Resizing does not depend on the default record: each image format offers it, and it comes
    // last.
    controls.push_back(ImageControl::resize);
    return controls;
}

// ---- Loading ---------------------------------------------------------------------------------

std::optional<int> quality_for_codec(const std::string& codec, const Json& record) {
    return quality_for_codec(codec, read_format_settings(record));
}

std::optional<int> quality_for_codec(const std::string& codec, const FormatSettings& record) {
    const QualityScale& scale = quality_scale_of(codec);
    // A last step below the first marks a codec without a quality scale. Returning here also
    // protects the clamp, which needs its lower bound not to exceed its upper one.
    if (scale.last < scale.first) return std::nullopt;
    // A missing value is read as 0 and then moved into range: on a scale from 1 to 5 it becomes 1,
    // and a stored 9 becomes 5.
    return std::clamp(record.audio_qscale.value_or(0), scale.first, scale.last);
}

AudioChoices load_audio_choices(const std::string& format_key, const Json& stored) {
    const FormatSettings record = read_format_settings(stored);
    AudioChoices choices;
    choices.copy = record.audio_mode == AudioMode::copy;
    // Left empty for formats that are not video containers, where active_audio_codec takes the
    // codec from the format.
    if (is_video_container_format_key(format_key)) choices.codec = get_effective_audio_codec(format_key, record);
    // Must be settled before the lines below, because the sample rates, rate modes and quality
    // scale on offer all depend on the codec.
    const std::string codec = active_audio_codec(format_key, choices.codec);
    choices.sample_rate = offered_or(sample_rate_choices(codec), record.audio_sample_rate.value_or("original"));
    choices.channels = offered_or(channel_choices(), word_or(record.audio_channels, "2"));
    choices.bit_depth = offered_or(bit_depth_choices(), word_or(record.audio_bit_depth, "original"));
    choices.rate_mode = offered_or(rate_mode_choices(codec), word_or(record.rate_mode, "cbr"));
    choices.bitrate = offered_or(bitrate_choices(), record.audio_bitrate.value_or("192k"), "192k");
    choices.quality = quality_for_codec(codec, record);
    choices.flac_compression = std::clamp(record.flac_compression.value_or(5), 0, 12);
    choices.normalize = record.audio_normalize_streaming.value_or(false);
    return choices;
}

VideoChoices load_video_choices(const std::string& format_key, const Json& stored) {
    const FormatSettings record = read_format_settings(stored);
    VideoChoices choices;
    choices.copy = record.video_mode == VideoMode::copy;
    // Going through build_crf_list replaces a value outside the allowed range with the format's
    // default, so the loaded CRF always has an entry in the list that is shown.
    choices.crf = build_crf_list(Json(record.video_crf.value_or(default_video_crf(format_key))), format_key).selected;
    choices.encoder_preset =
        video_word(format_key, record, &FormatSettings::video_encoder_preset, "video_encoder_preset", "medium");
    choices.profile = video_word(format_key, record, &FormatSettings::video_profile, "video_profile", "high");
    choices.pixel_format =
        video_word(format_key, record, &FormatSettings::video_pixel_format, "video_pixel_format", "yuv420p");
    return choices;
}

ImageChoices load_image_choices(const std::string& format_key, const Json& stored) {
    const FormatSettings record = read_format_settings(stored);
    ImageChoices choices;
    // Only members whose control the format offers are filled. The others stay unset, and
    // build_image_settings_result skips unset members, so their stored values are not overwritten.
    for (const ImageControl control : image_controls(format_key)) {
        switch (control) {
            case ImageControl::quality:
                // The default is dereferenced even when the record has a quality, since the
                // argument of value_or is evaluated either way. That is valid because
                // image_controls lists this control only when the default record holds a quality.
                choices.quality =
                    std::clamp(record.image_quality.value_or(*format_defaults(format_key).image_quality), 1, 100);
                break;
            case ImageControl::lossless: choices.lossless = record.image_lossless.value_or(false); break;
            case ImageControl::png_compression:
                choices.png_compression = std::clamp(record.png_compression.value_or(6), 0, 9);
                break;
            case ImageControl::tiff_compression:
                choices.tiff_compression = offered_or(tiff_compression_choices(), word_or(record.tiff_compression, "lzw"));
                break;
            case ImageControl::resize:
                choices.resize = offered_or(image_resize_choices(), record.image_resize.value_or("original"));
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
    // Copied audio is not encoded again, so the rows for rate, quality, bit depth and compression
    // are not decided; the codec row and the copy note are already set.
    if (choices.copy) return rows;

    const AudioCodecFacts* facts = find_audio_codec_facts(active_audio_codec(format_key, choices.codec));
    // With an unknown codec only the common rows apply, under the general quality label.
    if (!facts) return rows;
    if (facts->quality_label) rows.quality_label = _translate(facts->quality_label);
    switch (facts->rate_control) {
        case RateControl::lame_modes:
        case RateControl::bitrate_or_quality: {
            rows.rate_mode = true;
            // Bitrate and quality exclude each other: "vbr" shows the quality row, while "cbr" and
            // "abr" show the bitrate row.
            const bool vbr = choices.rate_mode == name_of(RateMode::vbr);
            rows.quality = vbr;
            rows.bitrate = !vbr;
            break;
        }
        case RateControl::quality: rows.quality = true; break;
        case RateControl::bitrate: rows.bitrate = true; break;
        case RateControl::lossless:
            rows.bit_depth = true;
            // A lossless codec gets the compression row only when its facts name a fallback level.
            rows.compression = !facts->compression_level_fallback.empty();
            break;
    }
    return rows;
}

std::optional<AudioControl> first_focusable_audio_control(const AudioRows& rows) {
    if (!rows.options_enabled) return std::nullopt;
    // The first entry that is shown wins. Sample rate is shown whenever the options are enabled,
    // so focus lands on the codec for a video container and on the sample rate otherwise.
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
    // Copy mode clears both flags, while "yuv444p" clears only the second: without copy it gives
    // true and false, and "yuv420p" gives true and true.
    return {!choices.copy, !choices.copy && choices.pixel_format != "yuv444p"};
}

AudioChoices switch_audio_codec(const std::string& format_key, const AudioChoices& current,
                                const std::string& new_codec, const Json& record) {
    AudioChoices switched = current;
    switched.codec = new_codec;
    const std::string codec = active_audio_codec(format_key, new_codec);
    // Read again from the stored record instead of taken from `current`, because a step number of
    // one codec's scale means something else on another's.
    switched.quality = quality_for_codec(codec, record);
    // Keeps the user's present rate if the new codec accepts it. With 44100 chosen and a codec
    // that lists only 48000, the choice becomes "original".
    switched.sample_rate = offered_or(sample_rate_choices(codec), current.sample_rate);
    // ABR exists for MP3 alone: another codec falls back to its first mode.
    switched.rate_mode = offered_or(rate_mode_choices(codec), current.rate_mode);
    return switched;
}

// ---- CRF list and video presets -------------------------------------------------------------

int default_video_crf(const std::string& format_key) {
    return format_defaults(format_key).video_crf.value_or(DEFAULT_VIDEO_CRF);
}

// Returns the presets in ascending order, with one extra "Custom" entry at its sorted place when
// the selected value is not a preset.
CrfList build_crf_list(const Json& requested, const std::string& format_key) {
    const std::optional<long long> number = read_whole_number(requested);
    // The range is tested on the wide number before the cast to int, so a huge stored value cannot
    // wrap into a valid one. Unreadable input ends in the format's default too.
    const int value = number && *number >= MIN_VIDEO_CRF && *number <= MAX_VIDEO_CRF
                          ? static_cast<int>(*number)
                          : default_video_crf(format_key);
    auto entry = [](int crf, const std::string& label) {
        return DialogChoice{std::to_string(crf), _translatef(N_("CRF {value} ({label})"),
                                                            {{"value", std::to_string(crf)}, {"label", label}})};
    };
    CrfList list;
    list.selected = value;
    // Starts as true when the value is itself a preset, which keeps a second entry for the same
    // number out of the list.
    bool placed = std::any_of(std::begin(VIDEO_CRF_PRESET_OPTIONS), std::end(VIDEO_CRF_PRESET_OPTIONS),
                              [&](const CrfPreset& preset) { return preset.crf == value; });
    for (const auto& preset : VIDEO_CRF_PRESET_OPTIONS) {
        // For 25 this is reached at preset 26, so the custom entry lands between 24 and 26;
        // setting `placed` stops it from being added again at 28 and 30.
        if (!placed && preset.crf > value) {
            list.choices.push_back(entry(value, _translate(N_("Custom"))));
            placed = true;
        }
        list.choices.push_back(entry(preset.crf, _translate(preset.name)));
    }
    // A value above 30, the last preset, meets no larger preset in the loop and is appended here.
    if (!placed) list.choices.push_back(entry(value, _translate(N_("Custom"))));
    return list;
}

std::optional<std::string> matching_video_preset(const std::string& format_key, const VideoChoices& choices) {
    return get_matching_video_preset_profile(video_values(format_key, choices));
}

PresetList synchronise_video_preset(const std::string& format_key, const VideoChoices& choices) {
    const auto matched = matching_video_preset(format_key, choices);
    // The "Custom" entry is in the list exactly when it is the selection, so one disappears with
    // the other as soon as the controls match a preset.
    return {video_preset_choices(!matched), matched.value_or(CUSTOM_CHOICE_VALUE)};
}

VideoChoices apply_video_preset(const VideoChoices& current, const std::string& preset_key) {
    VideoChoices applied = current;
    for (const auto& profile : VIDEO_PRESET_PROFILE_SETTINGS) {
        // A key that no profile carries leaves all choices unchanged. A match replaces the four
        // compared values but not the copy flag.
        if (profile.key != preset_key) continue;
        applied.crf = profile.video_crf;
        applied.encoder_preset = profile.video_encoder_preset;
        applied.profile = profile.video_profile;
        applied.pixel_format = profile.video_pixel_format;
    }
    return applied;
}

// ---- Result --------------------------------------------------------------------------------------

Json build_settings_result(const std::string& format_key, const Json& stored, const AudioChoices& audio,
                           const std::optional<VideoChoices>& video) {
    // Starting from the stored record instead of an empty one keeps the members this function does
    // not set.
    FormatSettings result = read_format_settings(stored);
    using S = FormatSettings;
    const std::string codec = active_audio_codec(format_key, audio.codec);
    set_member(result, &S::audio_mode, "audio_mode", audio.copy ? AudioMode::copy : AudioMode::convert);
    set_member(result, &S::audio_sample_rate, "audio_sample_rate", audio.sample_rate);
    set_word(result, &S::audio_channels, "audio_channels", audio.channels);
    set_word(result, &S::audio_bit_depth, "audio_bit_depth", audio.bit_depth);
    set_word(result, &S::rate_mode, "rate_mode", audio.rate_mode.empty() ? std::string("cbr") : audio.rate_mode);
    set_member(result, &S::audio_bitrate, "audio_bitrate", audio.bitrate);
    // No quality means the codec has no scale, so the stored number is kept rather than cleared;
    // it is there again if a codec with a scale is chosen later.
    if (audio.quality) {
        set_member(result, &S::audio_qscale, "audio_qscale", *audio.quality);
    } else {
        keep_unchanged_quality(result, codec);
    }
    set_member(result, &S::flac_compression, "flac_compression", audio.flac_compression);
    set_member(result, &S::audio_normalize_streaming, "audio_normalize_streaming", audio.normalize);
    // Other formats fix their codec by themselves, so nothing is written for them. An empty choice
    // in a container becomes the format's default, then "aac".
    if (is_video_container_format_key(format_key)) {
        set_member(result, &S::audio_codec, "audio_codec",
                   audio.codec.empty() ? format_defaults(format_key).audio_codec.value_or("aac") : audio.codec);
    }
    // Without video choices the stored video members stay as they were.
    if (video) {
        set_member(result, &S::video_mode, "video_mode", video->copy ? VideoMode::copy : VideoMode::convert);
        const Json values = video_values(format_key, *video);
        set_member(result, &S::video_crf, "video_crf", values["video_crf"].get<int>());
        set_word(result, &S::video_encoder_preset, "video_encoder_preset", values["video_encoder_preset"].get<std::string>());
        set_word(result, &S::video_profile, "video_profile", values["video_profile"].get<std::string>());
        set_word(result, &S::video_pixel_format, "video_pixel_format", values["video_pixel_format"].get<std::string>());
        // Worked out from the values being saved, not from what the preset list showed, so the
        // stored name cannot contradict them.
        set_member(result, &S::video_preset_profile, "video_preset_profile",
                   matching_video_preset(format_key, *video).value_or(CUSTOM_CHOICE_VALUE));
    }
    // Has to come after all members are set, since it describes the finished record and replaces a
    // summary stored earlier.
    result.extra["summary"] = build_format_summary(format_key, result);
    return format_settings_json(result);
}

Json build_image_settings_result(const std::string& format_key, const Json& stored, const ImageChoices& image) {
    FormatSettings result = read_format_settings(stored);
    using S = FormatSettings;
    if (image.quality) set_member(result, &S::image_quality, "image_quality", *image.quality);
    if (image.lossless) set_member(result, &S::image_lossless, "image_lossless", *image.lossless);
    if (image.png_compression) {
        // Both compression members use the raw key "image_compression", so setting one must empty
        // the other; otherwise a value from the other format could compete for that key.
        result.tiff_compression.reset();
        set_member(result, &S::png_compression, "image_compression", *image.png_compression);
    }
    if (!image.tiff_compression.empty()) {
        result.png_compression.reset();
        // Goes through set_word because the choice is a word: one the enum does not know is kept
        // raw under the shared key.
        set_word(result, &S::tiff_compression, "image_compression", image.tiff_compression);
    }
    if (!image.resize.empty()) set_member(result, &S::image_resize, "image_resize", image.resize);
    // Computed last, as in build_settings_result, so that it reflects the quality, compression and
    // size just written.
    result.extra["summary"] = build_image_format_summary(format_key, result);
    return format_settings_json(result);
}

}  // namespace tovrelle
