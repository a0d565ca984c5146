/*
 * Holds two constant tables, one of audio codecs and one of output formats, and answers questions
 * about them by key. Both are function-local statics, built on the first call and never changed
 * afterwards, so references and row pointers handed out stay valid for the rest of the run. The
 * helpers at the top build the default records of the format rows; a member they leave empty is
 * one the format does not use. Format rows name their codecs by key text, so audio_codec_key and
 * container_codecs must spell keys that the codec table has.
 */
#include "core/formats/format_facts.h"

#include <algorithm>

#include "core/base/i18n.h"

namespace tovrelle {
namespace {

// The members every lossy audio record has, the others set by the row.
FormatSettings lossy_audio(std::optional<RateMode> rate_mode, std::optional<std::string> bitrate,
                           std::optional<int> qscale) {
    // Bitrate and quality step are taken independently of the rate mode: MP3's record is CBR at
    // 192k and still carries step 0. An argument passed as std::nullopt stays empty and is then
    // missing from the written record, as rate mode and bitrate are for OGG.
    FormatSettings s;
    s.audio_mode = AudioMode::convert;
    s.audio_normalize_streaming = false;
    s.rate_mode = rate_mode;
    s.audio_bitrate = std::move(bitrate);
    s.audio_qscale = qscale;
    s.audio_sample_rate = "original";
    s.audio_channels = Channels::stereo;
    return s;
}

// Lossless audio keeps the source's channels and depth unless asked.
FormatSettings lossless_audio(std::optional<int> flac_compression = std::nullopt) {
    FormatSettings s;
    s.audio_mode = AudioMode::convert;
    s.audio_normalize_streaming = false;
    s.audio_sample_rate = "original";
    s.audio_channels = Channels::original;
    s.audio_bit_depth = BitDepth::original;
    // The FLAC row passes level 5; for WAV and ALAC this stays empty and is not written.
    s.flac_compression = flac_compression;
    return s;
}

// The record shared by the two video containers.
FormatSettings video_container(std::string audio_codec) {
    // The soundtrack starts from the same values as the AAC format row: CBR, 192k, step 3, stereo.
    // The codec passed in should be the first of the row's container_codecs, or the default record
    // and default_container_audio_codec would disagree.
    FormatSettings s = lossy_audio(RateMode::cbr, "192k", 3);
    s.video_mode = VideoMode::convert;
    s.video_preset_profile = "balanced";
    s.video_crf = 22;
    s.video_encoder_preset = EncoderPreset::medium;
    s.video_profile = VideoProfile::high;
    s.video_pixel_format = PixelFormat::yuv420p;
    s.audio_codec = std::move(audio_codec);
    return s;
}

// Each argument decides whether a member exists, not just its value: WebP passes lossless as
// false, so its record holds image_lossless as false, while JPEG's has no such member.
FormatSettings image(std::optional<int> quality, std::optional<int> png_compression = std::nullopt,
                     std::optional<TiffCompression> tiff_compression = std::nullopt,
                     std::optional<bool> lossless = std::nullopt) {
    FormatSettings s;
    s.image_quality = quality;
    // PNG level and TIFF scheme are written under one name, image_compression, so a row should set
    // at most one of them; with both set, the scheme would overwrite the level.
    s.png_compression = png_compression;
    s.tiff_compression = tiff_compression;
    s.image_lossless = lossless;
    s.image_resize = "original";
    return s;
}

}  // namespace

const std::vector<AudioCodecFacts>& all_audio_codec_facts() {
    using RC = RateControl;
    using SS = SummaryStyle;
    // Designators must follow the member order of AudioCodecFacts, and a member left out takes its
    // default from the header. Opus thus has no quality scale (last -1 is below first 0). The
    // encoder_by_depth list holds only the exceptions: WAV at "24" maps to pcm_s24le, while "16"
    // is not listed and leaves pcm_s16le in force.
    static const std::vector<AudioCodecFacts> codecs = {
        {.key = "mp3", .label = N_("MP3"), .label_translated = true, .encoder = "libmp3lame",
         .rate_control = RC::lame_modes, .summary = SS::by_rate_mode, .quality_fallback = "0",
         .quality_scale = {"V", 0, 9, {{0, N_("Best Quality")}, {2, N_("High Quality")}, {4, N_("Medium")},
                                       {9, N_("Smallest Size")}}},
         .sample_rates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}},
        {.key = "aac", .label = N_("AAC"), .label_translated = true, .encoder = "aac",
         .rate_control = RC::bitrate_or_quality, .summary = SS::by_rate_mode, .quality_fallback = "3",
         .quality_scale = {"Q", 1, 5, {{1, N_("Low")}, {3, N_("Standard")}, {5, N_("High")}}},
         .sample_rates = {7350, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000}},
        {.key = "opus", .label = N_("Opus"), .label_translated = true, .encoder = "libopus",
         .rate_control = RC::bitrate, .summary = SS::bitrate, .sample_rates = {8000, 12000, 16000, 24000, 48000}},
        {.key = "ogg", .label = "OGG", .encoder = "libvorbis", .rate_control = RC::quality, .summary = SS::quality,
         .quality_fallback = "6", .quality_scale = {"Q", 0, 10, {{6, N_("Audiophile")}}},
         .quality_label = N_("Quality (OGG):")},
        // wmav2 lists no rates but refuses anything above 48 kHz.
        {.key = "wma", .label = "WMA", .encoder = "wmav2", .rate_control = RC::bitrate, .summary = SS::by_rate_mode,
         .bitrate_fallback = "128k", .sample_rates = {8000, 11025, 16000, 22050, 32000, 44100, 48000}},
        {.key = "wav", .label = "WAV", .encoder = "pcm_s16le", .rate_control = RC::lossless, .summary = SS::lossless,
         .encoder_by_depth = {{"24", "pcm_s24le"}, {"32", "pcm_f32le"}}},
        // FLAC has no packed 24-bit sample format; 24-bit samples travel in s32.
        {.key = "flac", .label = N_("FLAC"), .label_translated = true, .encoder = "flac",
         .rate_control = RC::lossless, .summary = SS::lossless,
         .sample_format_by_depth = {{"16", "s16"}, {"24", "s32"}}, .compression_level_fallback = "5"},
        {.key = "alac", .label = "ALAC", .encoder = "alac", .rate_control = RC::lossless, .summary = SS::lossless,
         .sample_format_by_depth = {{"16", "s16p"}, {"24", "s32p"}}},
    };
    return codecs;
}

const std::vector<FormatFacts>& all_format_facts() {
    using K = FormatKind;
    // Keys must be unique, since a lookup stops at the first match. Extensions are not: AAC and
    // ALAC both use m4a, so an extension cannot be traced back to one row. The two cover flags are
    // separate as well: M4B has carries_cover without cover_in_editor.
    static const std::vector<FormatFacts> facts = {
        {.key = "mp3", .kind = K::audio, .extension = "mp3", .label = N_("MP3 - Audio"),
         .extraction_label = N_("MP3 - Audio (Extract)"), .tab_order = 10, .carries_cover = true,
         .cover_in_editor = true, .audio_codec_key = "mp3", .defaults = lossy_audio(RateMode::cbr, "192k", 0)},
        {.key = "aac", .kind = K::audio, .extension = "m4a", .label = N_("AAC - Audio (M4A)"),
         .extraction_label = N_("AAC - Audio (Extract)"), .tab_order = 20, .carries_cover = true,
         .cover_in_editor = true, .audio_codec_key = "aac", .defaults = lossy_audio(RateMode::cbr, "192k", 3)},
        // An audiobook is AAC in the iPod flavour of MP4, which keeps chapters.
        {.key = "m4b", .kind = K::audio, .extension = "m4b", .muxer = "ipod", .label = N_("M4B - Audiobook (Chapters)"),
         .extraction_label = N_("M4B - Audio (Extract)"), .tab_order = 30, .carries_cover = true,
         .audio_codec_key = "aac", .defaults = lossy_audio(RateMode::cbr, "128k", 3)},
        {.key = "ogg", .kind = K::audio, .extension = "ogg", .label = N_("OGG - Audio (Vorbis)"),
         .extraction_label = N_("OGG - Audio (Extract)"), .tab_order = 70, .audio_codec_key = "ogg",
         .defaults = lossy_audio(std::nullopt, std::nullopt, 6)},
        // libopus is VBR by default, so the bitrate is its target. The ogg
        // muxer takes no attached picture: no cover.
        {.key = "opus", .kind = K::audio, .extension = "opus", .label = N_("Opus - Audio"),
         .extraction_label = N_("Opus - Audio (Extract)"), .tab_order = 75, .audio_codec_key = "opus",
         .defaults = lossy_audio(std::nullopt, "128k", std::nullopt)},
        {.key = "wma", .kind = K::audio, .extension = "wma", .label = N_("WMA - Audio (Legacy)"),
         .extraction_label = N_("WMA - Audio (Extract)"), .tab_order = 80, .audio_codec_key = "wma",
         .defaults = lossy_audio(std::nullopt, "128k", std::nullopt)},
        {.key = "wav", .kind = K::audio, .extension = "wav", .label = N_("WAV - Audio (Lossless)"),
         .extraction_label = N_("WAV - Audio (Extract)"), .tab_order = 40, .lossless = true,
         .audio_codec_key = "wav", .defaults = lossless_audio()},
        {.key = "flac", .kind = K::audio, .extension = "flac", .label = N_("FLAC - Audio (Lossless)"),
         .extraction_label = N_("FLAC - Audio (Extract)"), .tab_order = 50, .lossless = true, .carries_cover = true,
         .cover_in_editor = true, .audio_codec_key = "flac", .defaults = lossless_audio(5)},
        {.key = "alac", .kind = K::audio, .extension = "m4a", .label = N_("ALAC - Audio (Apple Lossless)"),
         .extraction_label = N_("ALAC - Audio (Extract)"), .tab_order = 60, .lossless = true, .carries_cover = true,
         .cover_in_editor = true, .audio_codec_key = "alac", .defaults = lossless_audio()},
        {.key = "mp4", .kind = K::video, .extension = "mp4", .label = N_("MP4 - Video (H.264)"),
         .container_codecs = {"aac", "mp3"}, .defaults = video_container("aac")},
        {.key = "mkv", .kind = K::video, .extension = "mkv", .label = N_("MKV - Video"),
         .container_codecs = {"aac", "mp3", "opus", "flac"}, .defaults = video_container("aac")},
        {.key = "jpeg", .kind = K::image, .extension = "jpg", .label = N_("JPEG - Image"),
         .image_encoding = ImageEncoding::mjpeg_scale, .defaults = image(85)},
        {.key = "png", .kind = K::image, .extension = "png", .label = N_("PNG - Image (Lossless)"),
         .image_encoding = ImageEncoding::png_level, .defaults = image(std::nullopt, 6)},
        {.key = "webp", .kind = K::image, .extension = "webp", .label = N_("WebP - Image"),
         .image_encoding = ImageEncoding::webp, .defaults = image(80, std::nullopt, std::nullopt, false)},
        {.key = "tiff", .kind = K::image, .extension = "tif", .label = N_("TIFF - Image (Lossless)"),
         .image_encoding = ImageEncoding::tiff_scheme, .defaults = image(std::nullopt, std::nullopt, TiffCompression::lzw)},
        {.key = "bmp", .kind = K::image, .extension = "bmp", .label = N_("BMP - Image (Uncompressed)"),
         .defaults = image(std::nullopt)},
    };
    return facts;
}

// Compares the exact text, so "MP3" finds nothing. The table keeps ownership of the row, and the
// caller must test for null.
const FormatFacts* find_format_facts(std::string_view format_key) {
    for (const auto& row : all_format_facts()) {
        // The loop variable has to stay a reference: with a copy, this would return the address of
        // a local that is about to die.
        if (row.key == format_key) return &row;
    }
    return nullptr;
}

// Takes a codec key, not a format key: "m4b" gives null here, and audio_codec_key_of turns it into
// "aac" first.
const AudioCodecFacts* find_audio_codec_facts(std::string_view codec_key) {
    for (const auto& row : all_audio_codec_facts()) {
        if (row.key == codec_key) return &row;
    }
    return nullptr;
}

std::vector<std::string> format_keys_of_kind(FormatKind kind) {
    std::vector<std::string> keys;
    for (const auto& row : all_format_facts()) {
        // emplace_back is needed because the conversion from string_view to std::string is
        // explicit; push_back would not compile.
        if (row.kind == kind) keys.emplace_back(row.key);
    }
    return keys;
}

std::vector<std::string> audio_tab_format_keys() {
    std::vector<const FormatFacts*> rows;
    for (const auto& row : all_format_facts()) {
        // Filtering comes before sorting because video and image rows keep tab_order 0 and would
        // land ahead of MP3's 10.
        if (row.kind == FormatKind::audio) rows.push_back(&row);
    }
    // Rows with equal tab_order keep their table order. WAV follows WMA in the table, but with 40
    // against 80 it comes before it on the tab.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const FormatFacts* a, const FormatFacts* b) { return a->tab_order < b->tab_order; });
    std::vector<std::string> keys;
    for (const FormatFacts* row : rows) keys.emplace_back(row->key);
    return keys;
}

bool is_format_of_kind(std::string_view format_key, FormatKind kind) {
    const FormatFacts* row = find_format_facts(format_key);
    return row && row->kind == kind;
}

std::string default_container_audio_codec(std::string_view format_key) {
    const FormatFacts* row = find_format_facts(format_key);
    // Emptiness is tested before front(), which is undefined on an empty vector. Audio and image
    // keys have no container codecs and also get "aac", so the result does not prove that the key
    // is a video container.
    return std::string(row && !row->container_codecs.empty() ? row->container_codecs.front() : "aac");
}

std::vector<std::string> all_format_keys() {
    std::vector<std::string> keys;
    for (const auto& row : all_format_facts()) keys.emplace_back(row.key);
    return keys;
}

std::vector<std::string> lossless_audio_format_keys() {
    std::vector<std::string> keys;
    for (const auto& row : all_format_facts()) {
        // The flag speaks of audio alone: PNG and TIFF leave it false although their labels say
        // lossless, so the list is wav, flac, alac.
        if (row.lossless) keys.emplace_back(row.key);
    }
    return keys;
}

std::string output_extension_of(std::string_view format_key) {
    const FormatFacts* row = find_format_facts(format_key);
    // "aac" gives "m4a", while "mov", which has no row, comes back as "mov".
    return std::string(row ? row->extension : format_key);
}

std::string audio_codec_key_of(std::string_view format_key) {
    const FormatFacts* row = find_format_facts(format_key);
    // An image key also comes back unchanged. Neither "mp4" nor "png" has a codec row, so passing
    // such a result to find_audio_codec_facts gives null.
    return std::string(row && !row->audio_codec_key.empty() ? row->audio_codec_key : format_key);
}

}  // namespace tovrelle
