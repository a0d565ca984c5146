/*
 * Holds one static table of output formats and answers questions about it by scanning its rows. A
 * lookup by key goes through find_format_facts, whose null result stands for a key outside the
 * table; the callers turn that null into false, the key itself or "aac". The list functions walk
 * the rows in order, so row order becomes the order of their results. The table is a local static,
 * built on the first call, so globals in other files may be initialised from it.
 */
#include "core/formats/format_facts.h"

namespace tovrelle {

const std::vector<FormatFacts>& all_format_facts() {
    using K = FormatKind;
    // key, kind, extension, lossless, carries_cover, cover_in_editor, audio codec key, muxer,
    // default audio codec of a container
    static const std::vector<FormatFacts> facts = {
        {"mp3", K::audio, "mp3", false, true, true, "mp3", ""},
        {"aac", K::audio, "m4a", false, true, true, "aac", ""},
        // An audiobook is AAC in the iPod flavour of MP4, which keeps chapters.
        {"m4b", K::audio, "m4b", false, true, false, "aac", "ipod"},
        {"ogg", K::audio, "ogg", false, false, false, "ogg", ""},
        {"wma", K::audio, "wma", false, false, false, "wma", ""},
        {"wav", K::audio, "wav", true, false, false, "wav", ""},
        {"flac", K::audio, "flac", true, true, true, "flac", ""},
        {"alac", K::audio, "m4a", true, true, true, "alac", ""},
        {"mp4", K::video, "mp4", false, false, false, "", "", "aac"},
        {"mkv", K::video, "mkv", false, false, false, "", "", "aac"},
        {"jpeg", K::image, "jpg", false, false, false, "", ""},
        {"png", K::image, "png", false, false, false, "", ""},
        {"webp", K::image, "webp", false, false, false, "", ""},
        {"tiff", K::image, "tif", false, false, false, "", ""},
        {"bmp", K::image, "bmp", false, false, false, "", ""},
    };
    return facts;
}

const FormatFacts* find_format_facts(std::string_view format_key) {
    for (const auto& row : all_format_facts()) {
        // The pointer stays valid for the whole run because the table is static and const. Keys
        // are compared exactly, so "MP3" finds nothing.
        if (row.key == format_key) return &row;
    }
    return nullptr;
}

std::vector<std::string> format_keys_of_kind(FormatKind kind) {
    std::vector<std::string> keys;
    for (const auto& row : all_format_facts()) {
        if (row.kind == kind) keys.emplace_back(row.key);
    }
    return keys;
}

bool is_format_of_kind(std::string_view format_key, FormatKind kind) {
    const FormatFacts* row = find_format_facts(format_key);
    return row && row->kind == kind;
}

std::string default_container_audio_codec(std::string_view format_key) {
    const FormatFacts* row = find_format_facts(format_key);
    // An audio or image row has no default codec, so it also gives "aac", as a missing row does.
    return std::string(row && !row->default_audio_codec.empty() ? row->default_audio_codec : "aac");
}

std::vector<std::string> all_format_keys() {
    std::vector<std::string> keys;
    for (const auto& row : all_format_facts()) keys.emplace_back(row.key);
    return keys;
}

std::vector<std::string> lossless_audio_format_keys() {
    std::vector<std::string> keys;
    for (const auto& row : all_format_facts()) {
        if (row.lossless) keys.emplace_back(row.key);
    }
    return keys;
}

std::string output_extension_of(std::string_view format_key) {
    const FormatFacts* row = find_format_facts(format_key);
    // For example "tiff" gives "tif", while "mov" has no row and comes back as "mov".
    return std::string(row ? row->extension : format_key);
}

std::string audio_codec_key_of(std::string_view format_key) {
    const FormatFacts* row = find_format_facts(format_key);
    return std::string(row && !row->audio_codec_key.empty() ? row->audio_codec_key : format_key);
}

}  // namespace tovrelle
