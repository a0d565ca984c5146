// Sheets made from a media file's own cuesheet tag or chapter marks, and the
// track list shown before such a file is split.
#include <gtest/gtest.h>

#include "core/base/utf8_path.h"
#include "core/cue/cue.h"
#include "core/media/probe.h"
#include "test_media.h"

namespace tovrelle {
namespace {

// A sheet with gaps on purpose: it has a performer but no album title, and its second track is
// untitled. INDEX times are minutes, seconds and frames, so 01:05:00 is 65 seconds. The FILE name
// matches no source path, which lets a test see that it gets replaced.
const char* const kSheet =
    "PERFORMER \"Sheet Band\"\n"
    "FILE \"whatever.wav\" WAVE\n"
    "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    INDEX 01 01:05:00\n";

// Builds a chapter list from pairs of start time and title. Starts stay text, in seconds. An empty
// title leaves out the whole "tags" object, so the reader also meets chapters without tags.
Json chapters(std::initializer_list<std::pair<const char*, const char*>> marks) {
    Json list = Json::array();
    for (const auto& [start, title] : marks) {
        Json chapter = {{"start_time", start}};
        if (*title) chapter["tags"] = {{"title", title}};
        list.push_back(chapter);
    }
    return list;
}

TEST(EmbeddedCueSheet, TheTagWinsOverChaptersAndTheFileIsItsAudio) {
    EmbeddedCueSource source;
    source.file_path = "/music/disc.flac";
    source.cue_text = kSheet;
    // These marks would end the first track at 5000 ms. The 65000 expected below can therefore
    // come only from the sheet text.
    source.chapters = chapters({{"0.0", "Ignored"}, {"5.0", "Ignored too"}});
    source.format_tags = {{"album", "Tagged Album"}, {"artist", "Tag Artist"}};
    source.duration_seconds = 100.2;
    const auto sheet = build_embedded_cue_sheet(source);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->audio_ref, "/music/disc.flac");
    EXPECT_EQ(sheet->files, std::vector<std::string>{"/music/disc.flac"});
    EXPECT_FALSE(sheet->multi_file);
    // The sheet's own texts stay; only the empty album comes from the tags.
    EXPECT_EQ(sheet->album, "Tagged Album");
    EXPECT_EQ(sheet->album_performer, "Sheet Band");
    ASSERT_EQ(sheet->tracks.size(), 2u);
    EXPECT_EQ(sheet->tracks[0].title, "One");
    // A track ends where the next one starts: 1 minute 5 seconds is 65000 ms. The last track has
    // no successor and takes the file's length, 100.2 s, as 100200 ms.
    EXPECT_EQ(sheet->tracks[0].end_ms, 65000);
    EXPECT_EQ(sheet->tracks[1].start_ms, 65000);
    EXPECT_EQ(sheet->tracks[1].end_ms, 100200);
}

// The cases run down the order of preference: album_artist wins over artist, artist serves when it
// stands alone, and with neither tag the performer stays empty.
TEST(EmbeddedCueSheet, ChaptersWhenThereIsNoTagWithPerformerFromTheTags) {
    const struct {
        Json tags;
        std::string performer;
    } cases[] = {
        {{{"album_artist", "Album Artist"}, {"artist", "Artist"}}, "Album Artist"},
        {{{"artist", "Artist"}}, "Artist"},
        {Json::object(), ""},
    };
    for (const auto& c : cases) {
        EmbeddedCueSource source;
        source.file_path = "/books/book.m4b";
        // The second start, 61.5 s, becomes the first track's end of 61500 ms. No duration is set
        // on this source, which is what leaves the second track open.
        source.chapters = chapters({{"0.000000", "Intro"}, {"61.5", ""}});
        source.format_tags = c.tags;
        const auto sheet = build_embedded_cue_sheet(source);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->album_performer, c.performer);
        EXPECT_EQ(sheet->album, "");
        ASSERT_EQ(sheet->tracks.size(), 2u);
        EXPECT_EQ(sheet->tracks[0].end_ms, 61500);
        // Length unknown: the last track runs to the end of the file.
        EXPECT_FALSE(sheet->tracks[1].end_ms);
    }
}

// A missing chapter list (null) and an empty one must both give no sheet. A tag is judged as a
// whole: in the last case track 1 is readable, but 1:2 lacks the third field of an INDEX time, and
// that alone rejects the sheet.
TEST(EmbeddedCueSheet, NothingUsableGivesNoSheet) {
    const struct {
        const char* what;
        std::string text;
        Json chapters;
    } cases[] = {
        {"neither tag nor chapters", "", Json()},
        {"no chapters", "", Json::array()},
        {"a tag without tracks", "TITLE \"Empty\"\nFILE \"a.wav\" WAVE\n", Json()},
        {"a tag with an unreadable INDEX time",
         "FILE \"a.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 01 1:2\n", Json()},
    };
    for (const auto& c : cases) {
        EmbeddedCueSource source;
        source.file_path = "/a.flac";
        source.cue_text = c.text;
        source.chapters = c.chapters;
        EXPECT_FALSE(build_embedded_cue_sheet(source)) << c.what;
    }
}

// Minutes are not carried into hours: 7260000 ms is 7260 s and prints as 121:00. Leftover
// milliseconds are cut, so 61999 gives 01:01. A missing time prints as a question mark.
TEST(EmbeddedCueSheet, PreviewTimesAreMinutesAndSecondsRoundedDown) {
    const struct {
        std::optional<long long> ms;
        const char* text;
    } cases[] = {{0, "00:00"},     {999, "00:00"},      {61999, "01:01"},
                 {5999000, "99:59"}, {7260000, "121:00"}, {std::nullopt, "?"}};
    for (const auto& c : cases) EXPECT_EQ(format_cue_preview_time(c.ms), c.text);
}

TEST(EmbeddedCueSheet, PreviewListsEveryTrackUnderTheAlbum) {
    CueSheet sheet;
    sheet.album = "Live";
    // The third track is numbered 12 to show that the list prints a track's own number and not its
    // position. The second has no title, so its line falls back to "Track 2". An empty end time
    // prints as "?".
    sheet.tracks = {{1, "Opening", "", 0, 65000}, {2, "", "", 65000, 600000}, {12, "Encore", "", 600000, {}}};
    EXPECT_EQ(build_cue_preview_text(sheet),
              "Live \u2014 3 tracks\n\n"
              "01. Opening  (00:00 \u2192 01:05)\n"
              "02. Track 2  (01:05 \u2192 10:00)\n"
              "12. Encore  (10:00 \u2192 ?)");
    sheet.album.clear();
    sheet.tracks.resize(1);
    EXPECT_EQ(build_cue_preview_text(sheet), "Unknown album \u2014 1 tracks\n\n01. Opening  (00:00 \u2192 01:05)");
}

// The whole way from a real file: ffmpeg writes the tag, the prober reads
// it, and the sheet cuts the file it came from.
TEST(EmbeddedCueSheet, FromAProbedFlacWithItsCuesheetTag) {
    test::TempFolder folder;
    const auto path = folder.path() / "tagged.flac";
    // The second track starts at one second (00:01:00), and the tone generated below lasts three.
    // This gives the ends of 1000 and 3000 ms.
    const std::string short_sheet =
        "FILE \"x.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 01 00:01:00\n";
    test::run_ffmpeg({"-f", "lavfi", "-i", "sine=duration=3", "-metadata", "CUESHEET=" + short_sheet,
                      "-metadata", "album=From Tags", path_to_utf8(path)});
    const MediaMetadata item = FileProber().analyze(path_to_utf8(path));
    ASSERT_TRUE(item.has_embedded_cue);
    // The source is filled by position: path, cue text, chapters, format tags, duration. Changing
    // the order of those members means changing this call too.
    const auto sheet = build_embedded_cue_sheet(
        {item.full_path, item.embedded_cue_text, item.embedded_chapters, item.format_tags, item.duration});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->audio_ref, item.full_path);
    EXPECT_EQ(sheet->album, "From Tags");
    ASSERT_EQ(sheet->tracks.size(), 2u);
    EXPECT_EQ(sheet->tracks[0].end_ms, 1000);
    EXPECT_EQ(sheet->tracks[1].end_ms, 3000);
}

}  // namespace
}  // namespace tovrelle
