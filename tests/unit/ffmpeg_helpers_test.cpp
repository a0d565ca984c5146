/*
 * Checks the tool paths and argument lists the conversion helpers produce, without running a
 * conversion. The tool tests move between a resource folder, a build tree, an override and the
 * bare name; the override and the build tree stay in force between calls, so a test that sets one
 * also clears it. The settings tests hand over raw JSON where a helper reads it, and go through
 * read_format_settings where it wants the typed record. The builder tests let a helper append to a
 * list and compare the whole list, so the order and number of arguments count as much as their
 * values.
 */
#include "core/convert/ffmpeg_helpers.h"

#include <fstream>

#include <gtest/gtest.h>

#include "test_media.h"
#include "stand_in.h"

using namespace tovrelle;
using Args = std::vector<std::string>;

namespace {

#ifdef _WIN32
// Tool file names end in this on Windows. The tests add it to the names they create and to the
// names they expect, so one expectation serves every platform.
const std::string EXE = ".exe";
#else
const std::string EXE;
#endif

TEST(ToolLocation, BundledToolInTheResourceBinFolderElseNothing) {
    test::TempFolder resources;
    // The resource folder exists but has no bin folder yet. A missing tool is an empty result
    // here, and the bare name is left to get_ffmpeg_path.
    EXPECT_EQ(find_bundled_tool(MediaTool::ffmpeg, resources.path()), std::nullopt);
    std::filesystem::create_directories(resources / "bin");
    test::write_stand_in(resources / "bin" / ("ffmpeg" + EXE), {"exit 0"});
    EXPECT_EQ(find_bundled_tool(MediaTool::ffmpeg, resources.path()), resources.path() / "bin" / ("ffmpeg" + EXE));
    // A folder of that name is not the tool.
    std::filesystem::create_directories(resources / "bin" / ("ffprobe" + EXE));
    EXPECT_EQ(find_bundled_tool(MediaTool::ffprobe, resources.path()), std::nullopt);
    EXPECT_EQ(tool_file_name(MediaTool::ffmpeg), "ffmpeg" + EXE);
    EXPECT_EQ(tool_file_name(MediaTool::ffprobe), "ffprobe" + EXE);
}

TEST(ToolLocation, BuildTreeToolsWhenTheResourceFolderHasNone) {
    // The source tree (the resource folder of a development run) bundles no
    // tools; the build tree's bin folder holds the ffmpeg its build laid there.
    test::TempFolder build;
    std::filesystem::create_directories(build / "bin");
    // Plain text passes for a tool, because this lookup does not ask whether the file can run.
    std::ofstream(build / "bin" / ("ffmpeg" + EXE)) << "a converter";
    use_build_tree_tools(build.path());
    EXPECT_EQ(get_ffmpeg_path(), build.path() / "bin" / ("ffmpeg" + EXE));
    // Each tool is looked up on its own. The build tree has an ffmpeg but no ffprobe, so ffprobe
    // falls through to its bare name, which the system resolves on its search path.
    EXPECT_EQ(get_ffprobe_path(), std::filesystem::path("ffprobe"));
    // A stand-in still comes first.
    set_tool_path_override(MediaTool::ffmpeg, build.path() / "stand-in");
    // No file was created at this path, yet it comes back as given: an override is not checked for
    // existence.
    EXPECT_EQ(get_ffmpeg_path(), build.path() / "stand-in");
    // Both settings outlast this test, and later tests expect the bare names. Either one left in
    // place would still answer with a path in this temporary folder, which is why the last line
    // checks that both are gone.
    set_tool_path_override(MediaTool::ffmpeg, std::nullopt);
    use_build_tree_tools(std::nullopt);
    EXPECT_EQ(get_ffmpeg_path(), std::filesystem::path("ffmpeg"));
}

// The first two checks hold only while no override and no build tree is set, so they also depend
// on earlier tests having cleaned up.
TEST(ToolLocation, SearchPathWhenNotBundledAndOverrideForStandIns) {
    // The source tree (the resource folder of a development run) bundles no tools.
    EXPECT_EQ(get_ffmpeg_path(), std::filesystem::path("ffmpeg"));
    EXPECT_EQ(get_ffprobe_path(), std::filesystem::path("ffprobe"));
    set_tool_path_override(MediaTool::ffprobe, "/stand/in/ffprobe");
    EXPECT_EQ(get_ffprobe_path(), std::filesystem::path("/stand/in/ffprobe"));
    // An override belongs to one tool: ffprobe has moved, while ffmpeg keeps its bare name.
    EXPECT_EQ(get_ffmpeg_path(), std::filesystem::path("ffmpeg"));
    set_tool_path_override(MediaTool::ffprobe, std::nullopt);
    EXPECT_EQ(get_ffprobe_path(), std::filesystem::path("ffprobe"));
}

TEST(SettingsReaders, TransportStreamsByExtensionInAnyCase) {
    for (const char* path : {"a.ts", "b.MTS", "/x/c.m2ts", "d.Ts"}) EXPECT_TRUE(is_transport_stream(path)) << path;
    // Only the last extension of the file name decides. "ts" has no dot and so no extension,
    // "a.ts.mkv" ends in mkv, and in "/x.ts/a.mkv" the match is in the folder's name.
    for (const char* path : {"a.mp4", "ts", "a.ts.mkv", "/x.ts/a.mkv"}) EXPECT_FALSE(is_transport_stream(path)) << path;
}

TEST(SettingsReaders, EncoderThreads) {
    // An absent value, "auto" in either case and unreadable text all give no count. Numbers are
    // raised to at least 1, so 0 and -3 both give 1. Text is trimmed, so " 4 " reads as 4, and a
    // fraction is cut rather than rounded: 2.9 gives 2.
    const std::vector<std::pair<Json, std::optional<int>>> cases = {
        {Json::object(), std::nullopt},
        {{{"ffmpeg_threads", "auto"}}, std::nullopt},
        {{{"ffmpeg_threads", "Auto"}}, std::nullopt},
        {{{"ffmpeg_threads", "abc"}}, std::nullopt},
        {{{"ffmpeg_threads", 0}}, 1},
        {{{"ffmpeg_threads", -3}}, 1},
        {{{"ffmpeg_threads", 6}}, 6},
        {{{"ffmpeg_threads", " 4 "}}, 4},
        {{{"ffmpeg_threads", 2.9}}, 2},
    };
    for (const auto& [settings, expected] : cases) EXPECT_EQ(parse_ffmpeg_threads(settings), expected) << settings;
}

TEST(SettingsReaders, AudioCodecKey) {
    // A format key need not be a codec key: m4b resolves to aac with nothing stored.
    EXPECT_EQ(resolve_audio_codec_key("m4b", read_format_settings(Json(Json::object()))), "aac");
    EXPECT_EQ(resolve_audio_codec_key("mkv", read_format_settings(Json({{"audio_codec", "flac"}}))), "flac");
    // The stored word is matched in any case and comes back in lower case.
    EXPECT_EQ(resolve_audio_codec_key("mkv", read_format_settings(Json({{"audio_codec", "OPUS"}}))), "opus");
    // Opus is not among the codecs mp4 offers, so the stored choice gives way to aac, the same
    // answer as for an empty record.
    EXPECT_EQ(resolve_audio_codec_key("mp4", read_format_settings(Json({{"audio_codec", "opus"}}))), "aac");
    EXPECT_EQ(resolve_audio_codec_key("mp4", read_format_settings(Json(Json::object()))), "aac");
    // An audio format settles its codec by itself, so the stored flac has no say in an ogg output.
    EXPECT_EQ(resolve_audio_codec_key("ogg", read_format_settings(Json({{"audio_codec", "flac"}}))), "ogg");
    EXPECT_EQ(resolve_audio_codec_key("alac", read_format_settings(Json(Json::object()))), "alac");
}

// A row for the builders that take nothing but settings. The expected list holds only what the
// builder adds, not what was in the list before.
struct BuilderCase {
    const char* name;
    Json settings;
    Args expected;
};

TEST(ArgumentBuilders, MetadataPreservation) {
    // This builder gets the raw JSON. Absent counts as off, but a text value counts as on even
    // when the text is "false".
    const std::vector<BuilderCase> cases = {
        {"off", {{"preserve_metadata", false}}, {}},
        {"absent", Json::object(), {}},
        {"on", {{"preserve_metadata", true}}, {"-map_metadata", "0", "-map_chapters", "0"}},
        {"text_false_is_true", {{"preserve_metadata", "false"}}, {"-map_metadata", "0", "-map_chapters", "0"}},
    };
    for (const auto& c : cases) {
        // Starting with an entry shows that the builder appends: it must neither clear the list
        // nor put its arguments in front.
        Args args = {"before"};
        const bool preserved = apply_metadata_preservation(args, c.settings);
        Args expected = {"before"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(args, expected) << c.name;
        // The returned flag and the list must agree, true exactly when arguments were added.
        EXPECT_EQ(preserved, !c.expected.empty()) << c.name;
    }
}

TEST(ArgumentBuilders, CommonAudioOptions) {
    // Both "original" and an absent value add nothing. The rate may be stored as text or as a
    // number, so 22050 becomes "22050". Channels are a closed choice of one or two, so "6" is
    // dropped instead of being passed on.
    const std::vector<BuilderCase> cases = {
        {"original_both", {{"audio_sample_rate", "original"}, {"audio_channels", "original"}}, {}},
        {"absent", Json::object(), {}},
        {"rate_and_stereo", {{"audio_sample_rate", "48000"}, {"audio_channels", "2"}}, {"-ar", "48000", "-ac", "2"}},
        {"mono", {{"audio_channels", "1"}}, {"-ac", "1"}},
        {"numeric_rate", {{"audio_sample_rate", 22050}}, {"-ar", "22050"}},
        {"other_channels", {{"audio_channels", "6"}}, {}},
    };
    for (const auto& c : cases) {
        Args args;
        apply_common_audio_options(args, read_format_settings(c.settings));
        EXPECT_EQ(args, c.expected) << c.name;
    }
}

TEST(ArgumentBuilders, VideoCodec) {
    // Copy mode ignores every encoding setting, so CRF 18 leaves no trace in the first row.
    // Otherwise absent and empty values take fallbacks; CRF 23 is the one for a record without
    // any, while the containers' default record brings its own 22. For yuv444p the stored "high"
    // is left out, because H.264's High profile does not cover 4:4:4 video.
    const std::vector<BuilderCase> cases = {
        {"copy", {{"video_mode", "copy"}, {"video_crf", 18}}, {"-c:v", "copy"}},
        {"defaults_when_absent",
         Json::object(),
         {"-c:v", "libx264", "-crf", "23", "-preset", "medium", "-pix_fmt", "yuv420p", "-profile:v", "high"}},
        {"profile_record",
         {{"video_mode", "convert"}, {"video_crf", 18}, {"video_encoder_preset", "slow"}, {"video_profile", "main"},
          {"video_pixel_format", "yuv420p"}},
         {"-c:v", "libx264", "-crf", "18", "-preset", "slow", "-pix_fmt", "yuv420p", "-profile:v", "main"}},
        {"yuv444p_has_no_profile",
         {{"video_crf", 22}, {"video_encoder_preset", "fast"}, {"video_profile", "high"},
          {"video_pixel_format", "yuv444p"}},
         {"-c:v", "libx264", "-crf", "22", "-preset", "fast", "-pix_fmt", "yuv444p"}},
        {"empty_texts_take_defaults",
         {{"video_crf", 30}, {"video_encoder_preset", ""}, {"video_profile", ""}, {"video_pixel_format", ""}},
         {"-c:v", "libx264", "-crf", "30", "-preset", "medium", "-pix_fmt", "yuv420p", "-profile:v", "high"}},
    };
    for (const auto& c : cases) {
        Args args;
        apply_video_codec_args(args, read_format_settings(c.settings));
        EXPECT_EQ(args, c.expected) << c.name;
    }
}

struct AudioCodecCase {
    // The last argument of the table below turns this into part of the test's name, so it must be
    // unique and made of letters, digits and underscores.
    const char* name;
    // Passed beside the settings because the builder does not look it up in the record; callers
    // resolve it first.
    std::string codec_key;
    Json settings;
    Args expected;
};

// Holds no state. Through it each row of the table runs as a test of its own and is named in a
// failure.
class AudioCodecArgs : public ::testing::TestWithParam<AudioCodecCase> {};

TEST_P(AudioCodecArgs, AppendsTheEncoderAndItsQuality) {
    Args args;
    apply_audio_codec_args(args, GetParam().codec_key, read_format_settings(GetParam().settings));
    EXPECT_EQ(args, GetParam().expected);
}

// The same setting has a different effect per codec. For mp3, abr keeps the bitrate and adds "-abr
// 1"; aac treats abr like vbr, so quality 4 is written and the 96k ignored. A 24-bit depth picks
// the encoder for wav, but a sample format for flac and alac: s32 and its planar form s32p, as
// FFmpeg has no 24-bit sample format. The last row passes a format key where a codec key is
// wanted, and nothing is appended.
INSTANTIATE_TEST_SUITE_P(
    Table, AudioCodecArgs,
    ::testing::Values(
        AudioCodecCase{"mp3_cbr", "mp3", {{"rate_mode", "cbr"}, {"audio_bitrate", "320k"}},
                       {"-c:a", "libmp3lame", "-b:a", "320k"}},
        AudioCodecCase{"mp3_defaults", "mp3", Json::object(), {"-c:a", "libmp3lame", "-b:a", "192k"}},
        AudioCodecCase{"mp3_vbr", "mp3", {{"rate_mode", "vbr"}, {"audio_qscale", 2}}, {"-c:a", "libmp3lame", "-q:a", "2"}},
        AudioCodecCase{"mp3_vbr_default_quality", "mp3", {{"rate_mode", "vbr"}}, {"-c:a", "libmp3lame", "-q:a", "0"}},
        AudioCodecCase{"mp3_abr", "mp3", {{"rate_mode", "abr"}, {"audio_bitrate", "160k"}},
                       {"-c:a", "libmp3lame", "-abr", "1", "-b:a", "160k"}},
        AudioCodecCase{"aac_cbr", "aac", {{"rate_mode", "cbr"}, {"audio_bitrate", "128k"}}, {"-c:a", "aac", "-b:a", "128k"}},
        AudioCodecCase{"aac_absent_mode_is_cbr", "aac", Json::object(), {"-c:a", "aac", "-b:a", "192k"}},
        AudioCodecCase{"aac_abr_uses_quality", "aac", {{"rate_mode", "abr"}, {"audio_qscale", 4}, {"audio_bitrate", "96k"}},
                       {"-c:a", "aac", "-q:a", "4"}},
        AudioCodecCase{"aac_vbr_default_quality", "aac", {{"rate_mode", "vbr"}}, {"-c:a", "aac", "-q:a", "3"}},
        AudioCodecCase{"opus", "opus", {{"audio_bitrate", "96k"}}, {"-c:a", "libopus", "-b:a", "96k"}},
        AudioCodecCase{"ogg", "ogg", {{"audio_qscale", 8}}, {"-c:a", "libvorbis", "-q:a", "8"}},
        AudioCodecCase{"ogg_default", "ogg", Json::object(), {"-c:a", "libvorbis", "-q:a", "6"}},
        AudioCodecCase{"wma_default", "wma", Json::object(), {"-c:a", "wmav2", "-b:a", "128k"}},
        AudioCodecCase{"wav_original", "wav", {{"audio_bit_depth", "original"}}, {"-c:a", "pcm_s16le"}},
        AudioCodecCase{"wav_24", "wav", {{"audio_bit_depth", "24"}}, {"-c:a", "pcm_s24le"}},
        AudioCodecCase{"wav_32_float", "wav", {{"audio_bit_depth", "32"}}, {"-c:a", "pcm_f32le"}},
        AudioCodecCase{"flac_defaults", "flac", Json::object(), {"-c:a", "flac", "-compression_level", "5"}},
        AudioCodecCase{"flac_16", "flac", {{"flac_compression", 8}, {"audio_bit_depth", "16"}},
                       {"-c:a", "flac", "-compression_level", "8", "-sample_fmt", "s16"}},
        AudioCodecCase{"flac_24_is_s32", "flac", {{"flac_compression", 5}, {"audio_bit_depth", "24"}},
                       {"-c:a", "flac", "-compression_level", "5", "-sample_fmt", "s32"}},
        AudioCodecCase{"flac_32_nothing", "flac", {{"audio_bit_depth", "32"}}, {"-c:a", "flac", "-compression_level", "5"}},
        AudioCodecCase{"alac_16", "alac", {{"audio_bit_depth", "16"}}, {"-c:a", "alac", "-sample_fmt", "s16p"}},
        AudioCodecCase{"alac_24_is_s32p", "alac", {{"audio_bit_depth", "24"}}, {"-c:a", "alac", "-sample_fmt", "s32p"}},
        AudioCodecCase{"alac_original", "alac", {{"audio_bit_depth", "original"}}, {"-c:a", "alac"}},
        AudioCodecCase{"unknown_codec", "m4b", {{"audio_bitrate", "128k"}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
