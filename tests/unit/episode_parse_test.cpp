/*
 * Checks what can be read from a media file's name alone: season and episode with the text around
 * them, a track number with an optional number before it, and the stem left after folders, drive
 * and extension are dropped. The tables hold as many names to be refused as needed to mark the
 * limits, since a resolution or a year can look like a number pair. No file is opened, so the
 * names need not exist.
 */
#include "core/media/episode_parse.h"

#include <gtest/gtest.h>

namespace tovrelle {
namespace {

struct EpisodeCase {
    std::string name;
    // The match lists season, episode, the text before the marker and the text after it, with dots
    // and underscores turned into spaces. No value means that no episode was recognised.
    std::optional<EpisodeMatch> expected;
};

class EpisodeParse : public ::testing::TestWithParam<EpisodeCase> {};

TEST_P(EpisodeParse, ReadsSeasonEpisodeAndHints) {
    EXPECT_EQ(parse_episode_from_filename(GetParam().name), GetParam().expected)
        << GetParam().name;
}

// The "x" form is stricter than the S and E form: 1920x1080 and 1x0050 are refused outright,
// whereas S01E1234 still matches with 123 and leaves the 4 to the title.
INSTANTIATE_TEST_SUITE_P(
    Names, EpisodeParse,
    ::testing::Values(
        EpisodeCase{"Show.Name.S01E05.Pilot.720p.mkv", EpisodeMatch{1, 5, "Show Name", "Pilot 720p"}},
        EpisodeCase{"S01E05.mkv", EpisodeMatch{1, 5, "", ""}},
        EpisodeCase{"s1e5.mp4", EpisodeMatch{1, 5, "", ""}},
        EpisodeCase{"Show S01 - E05 - Title.mkv", EpisodeMatch{1, 5, "Show", "Title"}},
        EpisodeCase{"My_Show__S03.E12__The_End.avi", EpisodeMatch{3, 12, "My Show", "The End"}},
        // Four episode digits: the pattern has no look-ahead and keeps three.
        EpisodeCase{"Show S01E1234.mkv", EpisodeMatch{1, 123, "Show", "4"}},
        EpisodeCase{"Season 1 Episode 5.mkv", EpisodeMatch{1, 5, "", ""}},
        EpisodeCase{"Show season.01.episode.005 Finale.mkv", EpisodeMatch{1, 5, "Show", "Finale"}},
        EpisodeCase{"Show - 2x11 - Title", EpisodeMatch{2, 11, "Show", "Title"}},
        EpisodeCase{"Show 12X101.mkv", EpisodeMatch{12, 101, "Show", ""}},
        EpisodeCase{"Movie 1920x1080", std::nullopt},
        EpisodeCase{"Movie 1920x1080.mkv", std::nullopt},
        EpisodeCase{"Show 1x0050.mkv", std::nullopt},
        // The folders do not count, only the file's own name.
        EpisodeCase{"/media/S09E09/Film.mkv", std::nullopt},
        EpisodeCase{"C:\\Series\\S09E09\\Show S02E03.mkv", EpisodeMatch{2, 3, "Show", ""}},
        EpisodeCase{"C:S01E02.mkv", EpisodeMatch{1, 2, "", ""}},
        // ".E05" is the extension of this bare name, so its stem is "S01".
        EpisodeCase{"S01.E05", std::nullopt},
        EpisodeCase{"Show.S01.E05.mkv", EpisodeMatch{1, 5, "Show", ""}},
        EpisodeCase{"", std::nullopt},
        EpisodeCase{"Intro.flac", std::nullopt}));

struct TrackCase {
    std::string name;
    // The first number is the track and the second the one joined in front of it, so 2-07 gives 7
    // and 2. A leading zero there still counts as a value, unlike no value at all.
    std::optional<TrackMatch> expected;
};

class TrackParse : public ::testing::TestWithParam<TrackCase> {};

TEST_P(TrackParse, ReadsTrackOnlyWhereItIsClearlyOne) {
    EXPECT_EQ(parse_track_from_filename(GetParam().name), GetParam().expected) << GetParam().name;
}

// A dash with spaces separates parts instead of joining a pair, so "05 - 03 - Title" gives track 3
// and nothing before it. Numbers of three or four digits, as in "123 Title" and "2024-05 Live",
// are not taken as tracks.
INSTANTIATE_TEST_SUITE_P(
    Names, TrackParse,
    ::testing::Values(TrackCase{"01 Intro.flac", TrackMatch{1, std::nullopt}},
                      TrackCase{"2-07 Song.mp3", TrackMatch{7, 2}},
                      TrackCase{"2.03_Title.mp3", TrackMatch{3, 2}},
                      TrackCase{"10.5 Title.mp3", TrackMatch{5, 10}},
                      TrackCase{"0-05 Title.mp3", TrackMatch{5, 0}},
                      TrackCase{"Intro.flac", std::nullopt},
                      TrackCase{"2024-05 Live.mp3", std::nullopt},
                      TrackCase{"Artist - 07 - Song.mp3", TrackMatch{7, std::nullopt}},
                      TrackCase{"05 - 03 - Title.mp3", TrackMatch{3, std::nullopt}},
                      TrackCase{"Song 07.mp3", std::nullopt},
                      TrackCase{"7.Title.mp3", TrackMatch{7, std::nullopt}},
                      TrackCase{"12-Title.mp3", TrackMatch{12, std::nullopt}},
                      TrackCase{"12.mp3", TrackMatch{12, std::nullopt}},
                      TrackCase{"123 Title.mp3", std::nullopt},
                      TrackCase{"/music/01 Album/Song.mp3", std::nullopt},
                      TrackCase{"", std::nullopt}));

// Both slash styles and a drive prefix are handled whatever the platform. Only the last extension
// goes, so "01 Song.live.flac" keeps ".live".
TEST(FilenameStem, DropsFoldersDriveAndExtensionButNotLeadingDots) {
    EXPECT_EQ(filename_stem("D:\\music/album\\01 Song.live.flac"), "01 Song.live");
    EXPECT_EQ(filename_stem(".hidden"), ".hidden");
    EXPECT_EQ(filename_stem("..hidden.mkv"), "..hidden");
    EXPECT_EQ(filename_stem("C:name.mkv"), "name");
    EXPECT_EQ(filename_stem("noext"), "noext");
}

TEST(EpisodeParse, InvalidUtf8InTheNameDoesNotStopTheSearch) {
    // Byte E9 followed by a space is not valid UTF-8. Only the numbers are checked, which leaves
    // open how the damaged text before them is returned.
    const auto match = parse_episode_from_filename("Caf\xe9 S02E04.mkv");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->season, 2);
    EXPECT_EQ(match->episode, 4);
}

}  // namespace
}  // namespace tovrelle
