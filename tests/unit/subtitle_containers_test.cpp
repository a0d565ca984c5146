// Subtitles follow the container: text subtitles become the container's text
// format (mov_text in MP4, SubRip in Matroska for MP4's own text), picture
// subtitles are copied where the container takes them and left out otherwise.
#include <gtest/gtest.h>

#include "core/convert/conversion.h"
#include "core/formats/formatting.h"
#include "core/media/probe.h"
#include "file_snapshot.h"
#include "test_media.h"

using namespace tovrelle;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> subtitle_codecs(const fs::path& path) {
    std::vector<std::string> codecs;
    for (const auto& stream : test::report_streams(test::ffprobe_report(path), "subtitle")) {
        codecs.push_back(stream["codec_name"]);
    }
    return codecs;
}

TEST(SubtitleContainers, TextSubtitlesCrossBetweenMp4AndMkv) {
    test::TempFolder folder;
    // A Matroska film with a SubRip and an ASS subtitle.
    const auto with_srt = folder / "srt.mkv";
    test::make_video_with_tracks(with_srt, 2.0);
    const auto srt = folder / "cues.srt";
    const auto ass = folder / "cues.ass";
    test::write_srt(srt, 2);
    test::run_ffmpeg({"-i", srt.string(), ass.string()});
    const auto film = folder / "film.mkv";
    test::run_ffmpeg({"-i", with_srt.string(), "-i", ass.string(), "-map", "0", "-map", "1", "-c", "copy",
                      film.string()});
    ASSERT_EQ(subtitle_codecs(film), (std::vector<std::string>{"subrip", "ass"}));
    const auto before = test::folder_checksums(folder.path());

    // The picture is copied: only the subtitles are in question here.
    const Json copy_picture = {{"video_mode", "copy"}};
    // MKV -> MP4: both become mov_text.
    const auto mp4 = folder / "out" / "film.mp4";
    fs::create_directories(mp4.parent_path());
    ConversionOptions to_mp4;
    to_mp4.output_path = mp4;
    ConversionTask(FileProber().analyze(film.string()), "mp4", test::job_settings("mp4", copy_picture), to_mp4).run();
    EXPECT_EQ(subtitle_codecs(mp4), (std::vector<std::string>{"mov_text", "mov_text"}));

    // MP4 (mov_text) -> MKV: the copy the container refuses becomes SubRip.
    const auto mkv = folder / "out" / "back.mkv";
    ConversionOptions to_mkv;
    to_mkv.output_path = mkv;
    ConversionTask(FileProber().analyze(mp4.string()), "mkv", test::job_settings("mkv", copy_picture), to_mkv).run();
    EXPECT_EQ(subtitle_codecs(mkv), (std::vector<std::string>{"subrip", "subrip"}));

    // MKV -> MKV keeps SubRip and ASS as they are.
    const auto same = folder / "out" / "same.mkv";
    ConversionOptions to_same;
    to_same.output_path = same;
    ConversionTask(FileProber().analyze(film.string()), "mkv", test::job_settings("mkv", copy_picture), to_same).run();
    EXPECT_EQ(subtitle_codecs(same), (std::vector<std::string>{"subrip", "ass"}));

    const auto after = test::folder_checksums(folder.path());
    for (const auto& [name, sum] : before) EXPECT_EQ(after.at(name), sum) << name;
}

struct SubtitleCase {
    std::string target;
    std::string codec;
    std::string expected;
};

TEST(SubtitleOutputCodec, ByContainerAndKind) {
    const std::vector<SubtitleCase> cases = {
        {"mp4", "subrip", "mov_text"},        {"mp4", "ass", "mov_text"},       {"mp4", "mov_text", "mov_text"},
        {"mp4", "webvtt", "mov_text"},        {"mov", "SSA", "mov_text"},       {"mp4", "dvd_subtitle", "copy"},
        {"mp4", "hdmv_pgs_subtitle", ""},     {"mp4", "dvb_subtitle", ""},      {"mp4", "unknown", ""},
        {"mkv", "mov_text", "srt"},           {"mkv", "text", "srt"},           {"mkv", "subrip", "copy"},
        {"mkv", "ass", "copy"},               {"mkv", "webvtt", "copy"},        {"mkv", "hdmv_pgs_subtitle", "copy"},
        {"mkv", "dvd_subtitle", "copy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subtitle_output_codec(c.target, c.codec), c.expected) << c.target << " " << c.codec;
    }
}

}  // namespace
