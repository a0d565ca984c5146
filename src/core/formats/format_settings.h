#pragma once
// The typed form of a format's settings record and the closed sets of words
// its members (and the store's global choices) take. A record is JSON only
// where it meets a file (config.json, presets): format_settings_json writes
// the members a record has, in the fixed member order every file written so
// far uses, and the enum names are the words those files hold.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/json.h"

namespace tovrelle {

enum class AudioMode { convert, copy };
enum class VideoMode { convert, copy };
// ABR is a LAME feature: only MP3 offers it.
enum class RateMode { cbr, abr, vbr };
enum class Channels { stereo, mono, original };
enum class BitDepth { original, bits16, bits24, bits32 };
enum class EncoderPreset { veryfast, fast, medium, slow };
enum class VideoProfile { baseline, main, high };
enum class PixelFormat { yuv420p, yuv444p };
enum class TiffCompression { lzw, deflate, packbits, raw };
enum class OutputMode { source, custom, ask };
enum class ExistingOutputPolicy { rename, overwrite, skip };
enum class ChapterNaming { title_or_number, title_or_filename, numbered };

// The words of each enum, in its declaration order (also the order of the
// allowed-value lists).
template <class E>
using EnumNames = std::vector<std::pair<E, std::string_view>>;

const EnumNames<AudioMode>& enum_names(AudioMode);
const EnumNames<VideoMode>& enum_names(VideoMode);
const EnumNames<RateMode>& enum_names(RateMode);
const EnumNames<Channels>& enum_names(Channels);
const EnumNames<BitDepth>& enum_names(BitDepth);
const EnumNames<EncoderPreset>& enum_names(EncoderPreset);
const EnumNames<VideoProfile>& enum_names(VideoProfile);
const EnumNames<PixelFormat>& enum_names(PixelFormat);
const EnumNames<TiffCompression>& enum_names(TiffCompression);
const EnumNames<OutputMode>& enum_names(OutputMode);
const EnumNames<ExistingOutputPolicy>& enum_names(ExistingOutputPolicy);
const EnumNames<ChapterNaming>& enum_names(ChapterNaming);

template <class E>
std::string name_of(E value) {
    for (const auto& [entry, name] : enum_names(E{})) {
        if (entry == value) return std::string(name);
    }
    return {};
}

template <class E>
std::optional<E> parse_enum(std::string_view word) {
    for (const auto& [entry, name] : enum_names(E{})) {
        if (name == word) return entry;
    }
    return std::nullopt;
}

// Every word of an enum, for the normalisers' allowed-value lists.
template <class E>
std::vector<std::string> enum_words() {
    std::vector<std::string> words;
    for (const auto& [entry, name] : enum_names(E{})) words.emplace_back(name);
    return words;
}

// A TIFF scheme in any case; "none" is the raw scheme.
std::optional<TiffCompression> parse_tiff_compression(std::string_view word);

// One format's settings. A member left empty is one the format does not use
// (an OGG record has no rate mode), so it is not written either.
struct FormatSettings {
    // Video containers.
    std::optional<VideoMode> video_mode;
    std::optional<std::string> video_preset_profile;
    std::optional<int> video_crf;
    std::optional<EncoderPreset> video_encoder_preset;
    std::optional<VideoProfile> video_profile;
    std::optional<PixelFormat> video_pixel_format;
    // Audio, also inside a video container.
    std::optional<AudioMode> audio_mode;
    std::optional<std::string> audio_codec;
    std::optional<bool> audio_normalize_streaming;
    std::optional<RateMode> rate_mode;
    std::optional<std::string> audio_bitrate;  // passed to the encoder as written ("192k")
    std::optional<int> audio_qscale;
    std::optional<std::string> audio_sample_rate;  // "original" or a rate in Hz
    std::optional<Channels> audio_channels;
    std::optional<BitDepth> audio_bit_depth;
    std::optional<int> flac_compression;
    // Images. PNG's compression is a level, TIFF's a scheme; both are
    // stored as image_compression.
    std::optional<int> image_quality;
    std::optional<int> png_compression;
    std::optional<TiffCompression> tiff_compression;
    std::optional<bool> image_lossless;
    std::optional<std::string> image_resize;
    // What a file held that the members above cannot say, kept so a record
    // read and written back is the file it came from: members of no known name
    // (the summary, the program's global settings in a job's record, anything
    // a later version wrote), and a known member stored in another form than
    // its own (a bitrate written as the number 192, a null) as long as the
    // typed member still reads as it.
    Json extra = Json::object();
    // The order the members were read in; empty: the fixed member order.
    std::vector<std::string> member_order;
    bool operator==(const FormatSettings&) const = default;
};

// The record's members as JSON: in the order they were read in, else in the
// fixed member order (video members, audio members, image members) followed
// by the extra members; without a summary unless one was read.
Json format_settings_json(const FormatSettings& settings);

// A record as it is stored (already normalised, or a job's record with the
// program's global settings beside it), read without changing it: a member
// whose value its type cannot hold is left empty, so the reader falls back to
// the format's default as it did with the JSON.
FormatSettings read_format_settings(const Json& record);

}  // namespace tovrelle
