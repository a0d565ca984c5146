// The typed settings record meets JSON only at the file: every record the
// normaliser writes (each row's default, stored forms with members it does
// not know or values of another type) reads into the record and writes back
// as the same bytes, and the record's members hold what the file says.
#include <gtest/gtest.h>

#include "core/formats/formatting.h"

using namespace tovrelle;

namespace {

void expect_round_trip(const std::string& format_key, const Json& stored) {
    const Json normalised = normalize_format_settings(format_key, stored);
    const FormatSettings record = read_format_settings(format_key, stored);
    EXPECT_EQ(format_settings_json(record).dump(), normalised.dump()) << format_key << " " << stored.dump();
}

}  // namespace

TEST(FormatSettingsRecord, EveryRowsDefaultRoundTrips) {
    for (const auto& row : all_format_facts()) {
        const std::string key(row.key);
        expect_round_trip(key, Json::object());
        expect_round_trip(key, DEFAULT_FORMAT_SETTINGS().at(key));
        // The row's default record without its summary is the typed default.
        Json without_summary = normalize_format_settings(key, Json::object());
        without_summary.erase("summary");
        FormatSettings typed = read_format_settings(without_summary);
        typed.member_order.clear();
        EXPECT_EQ(typed, row.defaults) << key;
    }
}

TEST(FormatSettingsRecord, StoredFormsRoundTripByteForByte) {
    const Json unknown = parse_json_text(R"({"zeta":[1,2],"audio_bitrate":"256k","later_option":{"a":null}})");
    expect_round_trip("mp3", unknown);
    // Known members in another form than their own, and null.
    expect_round_trip("mp3", parse_json_text(R"({"audio_bitrate":192,"audio_qscale":"2","audio_channels":1})"));
    expect_round_trip("aac", parse_json_text(R"({"rate_mode":"fast","audio_sample_rate":null})"));
    expect_round_trip("wav", parse_json_text(R"({"audio_bit_depth":24,"summary":"stale"})"));
    // Members of other formats, in the stored order.
    expect_round_trip("mkv", parse_json_text(R"({"flac_compression":8,"audio_codec":"FLAC","video_crf":18})"));
    expect_round_trip("png", parse_json_text(R"({"image_compression":"7","image_resize":"1280x720"})"));
    expect_round_trip("tiff", parse_json_text(R"({"image_compression":"NONE"})"));
    expect_round_trip("webp", parse_json_text(R"({"image_lossless":"yes","image_quality":90.0})"));
}

TEST(FormatSettingsRecord, MembersHoldWhatTheFileSays) {
    const FormatSettings mp3 =
        read_format_settings("mp3", parse_json_text(R"({"rate_mode":"vbr","audio_qscale":"2","audio_bitrate":192})"));
    EXPECT_EQ(mp3.rate_mode, RateMode::vbr);
    EXPECT_EQ(mp3.audio_qscale, 2);
    EXPECT_EQ(mp3.audio_bitrate, "192");
    EXPECT_EQ(mp3.audio_channels, Channels::stereo);
    EXPECT_FALSE(mp3.video_crf.has_value());
    // A word of no choice is carried, not read as one.
    const FormatSettings aac = read_format_settings("aac", parse_json_text(R"({"rate_mode":"fast"})"));
    EXPECT_FALSE(aac.rate_mode.has_value());
    EXPECT_EQ(aac.extra.at("rate_mode"), "fast");
    // A changed member is written in its own form, the stored one dropped.
    FormatSettings changed = mp3;
    changed.audio_bitrate = "320k";
    EXPECT_EQ(format_settings_json(changed).at("audio_bitrate"), "320k");
    EXPECT_EQ(format_settings_json(mp3).at("audio_bitrate"), 192);
    const FormatSettings tiff = read_format_settings("tiff", parse_json_text(R"({"image_compression":"Deflate"})"));
    EXPECT_EQ(tiff.tiff_compression, TiffCompression::deflate);
}
