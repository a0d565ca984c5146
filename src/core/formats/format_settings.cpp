#include "core/formats/format_settings.h"

#include <type_traits>

namespace tovrelle {

const EnumNames<AudioMode>& enum_names(AudioMode) {
    static const EnumNames<AudioMode> names = {{AudioMode::convert, "convert"}, {AudioMode::copy, "copy"}};
    return names;
}

const EnumNames<VideoMode>& enum_names(VideoMode) {
    static const EnumNames<VideoMode> names = {{VideoMode::convert, "convert"}, {VideoMode::copy, "copy"}};
    return names;
}

const EnumNames<RateMode>& enum_names(RateMode) {
    static const EnumNames<RateMode> names = {
        {RateMode::cbr, "cbr"}, {RateMode::abr, "abr"}, {RateMode::vbr, "vbr"}};
    return names;
}

const EnumNames<Channels>& enum_names(Channels) {
    static const EnumNames<Channels> names = {
        {Channels::stereo, "2"}, {Channels::mono, "1"}, {Channels::original, "original"}};
    return names;
}

const EnumNames<BitDepth>& enum_names(BitDepth) {
    static const EnumNames<BitDepth> names = {
        {BitDepth::original, "original"}, {BitDepth::bits16, "16"}, {BitDepth::bits24, "24"}, {BitDepth::bits32, "32"}};
    return names;
}

const EnumNames<EncoderPreset>& enum_names(EncoderPreset) {
    static const EnumNames<EncoderPreset> names = {{EncoderPreset::veryfast, "veryfast"},
                                                   {EncoderPreset::fast, "fast"},
                                                   {EncoderPreset::medium, "medium"},
                                                   {EncoderPreset::slow, "slow"}};
    return names;
}

const EnumNames<VideoProfile>& enum_names(VideoProfile) {
    static const EnumNames<VideoProfile> names = {
        {VideoProfile::baseline, "baseline"}, {VideoProfile::main, "main"}, {VideoProfile::high, "high"}};
    return names;
}

const EnumNames<PixelFormat>& enum_names(PixelFormat) {
    static const EnumNames<PixelFormat> names = {{PixelFormat::yuv420p, "yuv420p"}, {PixelFormat::yuv444p, "yuv444p"}};
    return names;
}

const EnumNames<TiffCompression>& enum_names(TiffCompression) {
    static const EnumNames<TiffCompression> names = {{TiffCompression::lzw, "lzw"},
                                                     {TiffCompression::deflate, "deflate"},
                                                     {TiffCompression::packbits, "packbits"},
                                                     {TiffCompression::raw, "raw"}};
    return names;
}

const EnumNames<OutputMode>& enum_names(OutputMode) {
    static const EnumNames<OutputMode> names = {
        {OutputMode::source, "source"}, {OutputMode::custom, "custom"}, {OutputMode::ask, "ask"}};
    return names;
}

const EnumNames<ExistingOutputPolicy>& enum_names(ExistingOutputPolicy) {
    static const EnumNames<ExistingOutputPolicy> names = {{ExistingOutputPolicy::rename, "rename"},
                                                          {ExistingOutputPolicy::overwrite, "overwrite"},
                                                          {ExistingOutputPolicy::skip, "skip"}};
    return names;
}

const EnumNames<ChapterNaming>& enum_names(ChapterNaming) {
    static const EnumNames<ChapterNaming> names = {{ChapterNaming::title_or_number, "title_or_number"},
                                                   {ChapterNaming::title_or_filename, "title_or_filename"},
                                                   {ChapterNaming::numbered, "numbered"}};
    return names;
}

namespace {

template <class T>
void put(Json& record, const char* key, const std::optional<T>& value) {
    if (!value) return;
    if constexpr (std::is_enum_v<T>) {
        record[key] = name_of(*value);
    } else {
        record[key] = *value;
    }
}

}  // namespace

Json format_settings_json(const FormatSettings& s) {
    Json record = Json::object();
    put(record, "video_mode", s.video_mode);
    put(record, "video_preset_profile", s.video_preset_profile);
    put(record, "video_crf", s.video_crf);
    put(record, "video_encoder_preset", s.video_encoder_preset);
    put(record, "video_profile", s.video_profile);
    put(record, "video_pixel_format", s.video_pixel_format);
    put(record, "audio_mode", s.audio_mode);
    put(record, "audio_codec", s.audio_codec);
    put(record, "audio_normalize_streaming", s.audio_normalize_streaming);
    put(record, "rate_mode", s.rate_mode);
    put(record, "audio_bitrate", s.audio_bitrate);
    put(record, "audio_qscale", s.audio_qscale);
    put(record, "audio_sample_rate", s.audio_sample_rate);
    put(record, "audio_channels", s.audio_channels);
    put(record, "audio_bit_depth", s.audio_bit_depth);
    put(record, "flac_compression", s.flac_compression);
    put(record, "image_quality", s.image_quality);
    put(record, "image_compression", s.png_compression);
    put(record, "image_compression", s.tiff_compression);
    put(record, "image_lossless", s.image_lossless);
    put(record, "image_resize", s.image_resize);
    return record;
}

}  // namespace tovrelle
