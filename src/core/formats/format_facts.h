#pragma once
// What each output format is, in one table that the catalogue, the settings
// dialog's model and the converter's command builders all read: its kind,
// the extension of its files, whether it can carry a cover picture, the codec
// key its audio encoder is chosen by and the muxer named when the extension
// does not say it. Rows are in catalogue order (the order of the format
// records in the settings store).
#include <string>
#include <string_view>
#include <vector>

namespace tovrelle {

enum class FormatKind { audio, video, image };

struct FormatFacts {
    std::string_view key;        // lower-case short name ("mp3", "mkv", "jpeg")
    FormatKind kind;
    std::string_view extension;  // of its output files, without the dot
    bool lossless = false;       // lossless audio
    bool carries_cover = false;  // the converter can write a cover picture into it
    bool cover_in_editor = false;  // the tag editor offers a cover for it
    // Audio encoder's codec key; empty: a video container chooses it by its
    // settings' audio_codec, an image has none.
    std::string_view audio_codec_key;
    std::string_view muxer;      // "-f" value, empty when the extension decides
    // A video container's audio codec when its settings name none (or one it
    // cannot carry); empty for the other kinds.
    std::string_view default_audio_codec = {};
};

// Every output format, in catalogue order.
const std::vector<FormatFacts>& all_format_facts();
// The row of `format_key`, or null for a key outside the catalogue.
const FormatFacts* find_format_facts(std::string_view format_key);
// The keys of one kind, in catalogue order.
std::vector<std::string> format_keys_of_kind(FormatKind kind);
bool is_format_of_kind(std::string_view format_key, FormatKind kind);
// Every key, in catalogue order.
std::vector<std::string> all_format_keys();
std::vector<std::string> lossless_audio_format_keys();
// The extension of a format's files ("jpg" for "jpeg"); the key itself outside the catalogue.
std::string output_extension_of(std::string_view format_key);
// The codec key an audio format's encoder is chosen by ("aac" for "m4b"); the
// key itself for a video container or a key outside the catalogue.
std::string audio_codec_key_of(std::string_view format_key);
// A video container's default audio codec; "aac" outside the table ("mov").
std::string default_container_audio_codec(std::string_view format_key);

}  // namespace tovrelle
