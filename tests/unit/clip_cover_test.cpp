// A clip (a cue track, a kept piece of a cut) keeps the source's cover picture
// when the output format can hold one, as a whole-file conversion does.
#include <gtest/gtest.h>

#include <fstream>

#include "core/media/metadata_edit.h"
#include "core/convert/conversion.h"
#include "core/cue/cue.h"
#include "core/formats/formatting.h"
#include "core/media/probe.h"
#include "test_media.h"

using namespace tovrelle;
namespace fs = std::filesystem;

namespace {

// ffprobe lists a cover among the video streams, told from real video by its attached_pic flag. A
// disposition without that flag counts as 0, but each video stream must have a disposition.
bool has_attached_picture(const Json& report) {
    for (const auto& stream : test::report_streams(report, "video")) {
        if (stream["disposition"].value("attached_pic", 0) == 1) return true;
    }
    return false;
}

struct ClipTarget {
    std::string format;
    bool carries_cover;
};

// The formats marked false are checked as strictly as the others: a picture turning up in them
// fails the test.
const std::vector<ClipTarget> CLIP_TARGETS = {{"mp3", true},  {"flac", true}, {"aac", true},
                                              {"alac", true}, {"wav", false}, {"ogg", false}};

TEST(ClipCover, APieceOfAFileWithACoverKeepsIt) {
    test::TempFolder folder;
    const auto source = folder / "song.mp3";
    test::make_tone_with_cover(source, 3.0);
    const MediaMetadata item = FileProber().analyze(source.string());
    // Without a cover in the source, the targets that should have none would pass without proving
    // anything.
    ASSERT_TRUE(item.has_cover_art);
    for (const auto& target : CLIP_TARGETS) {
        SCOPED_TRACE(target.format);
        ConversionOptions options;
        // The extension is looked up because a format's name need not be its file extension.
        options.output_path = folder / ("piece." + get_output_extension(target.format));
        options.clip = ClipRange{1000, 2000};
        ConversionTask task(item, target.format, test::job_settings(target.format), options);
        task.run();
        const Json report = test::ffprobe_report(options.output_path);
        EXPECT_EQ(has_attached_picture(report), target.carries_cover);
        EXPECT_EQ(test::report_streams(report, "audio").size(), 1u);
        // The clip runs from 1000 to 2000 ms, so one second shows that the cover came with the
        // piece and not with the whole three-second song.
        EXPECT_NEAR(test::report_duration(report), 1.0, 0.1);
    }
}

TEST(ClipCover, ACueTrackKeepsTheAlbumsCover) {
    test::TempFolder folder;
    const auto audio = folder / "album.flac";
    test::make_tone_with_cover(audio, 4.0);
    const auto cue = folder / "album.cue";
    // The stream is a temporary that closes at the end of this statement, so the sheet is fully on
    // disk before it is probed. Index times are minutes, seconds and frames: 00:02:00 is two
    // seconds.
    std::ofstream(cue) << "FILE \"album.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:02:00\n";
    const MediaMetadata album = FileProber().analyze(cue.string());
    ASSERT_TRUE(album.cue_error.empty()) << album.cue_error;
    ASSERT_TRUE(album.has_cover_art);
    // Tracks count from 0, so this is "Two". It runs from 2000 ms to the end of the four-second
    // album, hence the 2.0 seconds expected below.
    const auto& track = album.cue_sheet->tracks.at(1);
    ConversionOptions options;
    options.output_path = folder / "02 - Two.mp3";
    // The probed item is the cue sheet, so the audio to read has to be named separately.
    options.input_path_override = audio;
    options.clip = ClipRange{track.start_ms, track.end_ms};
    options.extra_tags = {{"title", "Two"}};
    ConversionTask task(album, "mp3", test::job_settings("mp3"), options);
    task.run();
    const Json report = test::ffprobe_report(options.output_path);
    EXPECT_TRUE(has_attached_picture(report));
    EXPECT_NEAR(test::report_duration(report), 2.0, 0.1);
}

TEST(ClipCover, ARemovedCoverStaysRemoved) {
    test::TempFolder folder;
    const auto source = folder / "song.mp3";
    test::make_tone_with_cover(source, 3.0);
    MediaMetadata item = FileProber().analyze(source.string());
    // The source file still holds its picture; the removal exists only as a choice on the item,
    // and clipping must respect it.
    item.choices.metadata_overrides = metadata_overrides_from_json(Json{{"cover", {{"action", "remove"}}}});
    ConversionOptions options;
    options.output_path = folder / "piece.mp3";
    options.clip = ClipRange{0, 1000};
    ConversionTask task(item, "mp3", test::job_settings("mp3"), options);
    task.run();
    EXPECT_FALSE(has_attached_picture(test::ffprobe_report(options.output_path)));
}

}  // namespace
