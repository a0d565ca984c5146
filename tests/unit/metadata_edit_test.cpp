/*
 * Checks the JSON side of metadata editing, where a record holds a "tags" map and a "cover" map. A
 * record is normalised, tested for whether it changes anything, merged with numbers read from a
 * file name, and turned into ffmpeg arguments. METADATA_TAG_KEYS gives the tag order that the
 * expected values follow, so the first test fixes that order. The paths used here are only text to
 * read names and numbers from; no media file is created.
 */
#include "core/media/metadata_edit.h"

#include <gtest/gtest.h>

namespace tovrelle {
namespace {

using Args = std::vector<std::string>;

TEST(MetadataCatalogue, KeysAndFieldSetsAreInTheirFixedOrder) {
    EXPECT_EQ(METADATA_TAG_KEYS,
              (Args{"title", "artist", "album", "album_artist", "composer", "date", "track", "disc",
                    "genre", "comment", "grouping", "copyright", "lyrics", "description", "show",
                    "season_number", "episode_id"}));
    auto keys_of = [](const MetadataFieldList& fields) {
        Args keys;
        for (const auto& field : fields) keys.push_back(field.key);
        return keys;
    };
    // The audio set is the first 13 catalogue keys, "title" to "lyrics", which leaves out
    // "description", "show", "season_number" and "episode_id". A key inserted among those 13 moves
    // the cut and breaks this check.
    EXPECT_EQ(keys_of(AUDIO_METADATA_FIELDS),
              Args(METADATA_TAG_KEYS.begin(), METADATA_TAG_KEYS.begin() + 13));
    // Of the audio fields, the batch set lacks title, track, disc and lyrics.
    EXPECT_EQ(keys_of(AUDIO_BATCH_FIELDS), (Args{"artist", "album", "album_artist", "composer",
                                                 "date", "genre", "comment", "grouping",
                                                 "copyright"}));
    EXPECT_EQ(VIDEO_SERIES_FIELDS.front().label, "Episode title");
    // Addresses are compared because the function must hand back the shared list itself, not an
    // equal copy; the editor model tests identify field sets the same way. An empty or unknown
    // type falls back to the film fields.
    EXPECT_EQ(&fields_for_content_type("series"), &VIDEO_SERIES_FIELDS);
    EXPECT_EQ(&fields_for_content_type("other"), &VIDEO_OTHER_FIELDS);
    EXPECT_EQ(&fields_for_content_type(""), &VIDEO_FILM_FIELDS);
    EXPECT_EQ(&fields_for_content_type("documentary"), &VIDEO_FILM_FIELDS);
}

struct NormalizeCase {
    const char* what;
    Json input;
    Json expected;
};

class NormalizeOverrides : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeOverrides, GivesTheCanonicalRecord) {
    // Copied before the call, so that the last check can tell whether the argument was altered.
    const Json input_copy = GetParam().input;
    EXPECT_EQ(normalize_metadata_overrides(GetParam().input), GetParam().expected)
        << GetParam().what;
    EXPECT_EQ(GetParam().input, input_copy) << "the argument must not change";
}

// The result is either an empty object or a record with both "tags" and "cover". Actions match in
// any letter case, and a replace without a usable path, like an unknown action, becomes "keep". A
// record left with "keep" and no tags collapses to the empty object, but tags with empty values
// count as content. For example, "REMOVE" with path "x.jpg" gives "remove" and drops the path, and
// season_number 2 becomes the text "2".
INSTANTIATE_TEST_SUITE_P(
    Records, NormalizeOverrides,
    ::testing::Values(
        NormalizeCase{"not a map", Json::array({1, 2}), Json::object()},
        NormalizeCase{"null", Json(), Json::object()},
        NormalizeCase{"all tags empty is still effective",
                      Json{{"tags", {{"title", ""}, {"artist", ""}}}},
                      Json{{"tags", {{"title", ""}, {"artist", ""}}}, {"cover", {{"action", "keep"}}}}},
        NormalizeCase{"replace without path and no tags", Json{{"cover", {{"action", "replace"}}}},
                      Json::object()},
        NormalizeCase{"replace with empty path keeps the tags",
                      Json{{"tags", {{"album", "A"}}}, {"cover", {{"action", "replace"}, {"path", ""}}}},
                      Json{{"tags", {{"album", "A"}}}, {"cover", {{"action", "keep"}}}}},
        NormalizeCase{"action in capitals", Json{{"cover", {{"action", "REMOVE"}, {"path", "x.jpg"}}}},
                      Json{{"tags", Json::object()}, {"cover", {{"action", "remove"}}}}},
        NormalizeCase{"unknown action", Json{{"tags", {{"genre", "Jazz"}}}, {"cover", {{"action", "delete"}}}},
                      Json{{"tags", {{"genre", "Jazz"}}}, {"cover", {{"action", "keep"}}}}},
        NormalizeCase{"unknown tag keys dropped, catalogue order, null skipped, numbers as text",
                      Json{{"tags", {{"encoder", "x"}, {"season_number", 2}, {"album", "B"},
                                     {"title", "T"}, {"artist", nullptr}}}},
                      Json{{"tags", {{"title", "T"}, {"album", "B"}, {"season_number", "2"}}},
                           {"cover", {{"action", "keep"}}}}},
        NormalizeCase{"only unknown keys", Json{{"tags", {{"encoder", "x"}}}}, Json::object()},
        NormalizeCase{"replace with path",
                      Json{{"cover", {{"action", "Replace"}, {"path", "/pics/c.jpg"}}}, {"tags", "bad"}},
                      Json{{"tags", Json::object()},
                           {"cover", {{"action", "replace"}, {"path", "/pics/c.jpg"}}}}}));

TEST(OverridesAreEffective, NeedsATagOrACoverChange) {
    EXPECT_FALSE(overrides_are_effective(Json()));
    EXPECT_FALSE(overrides_are_effective(Json::object()));
    EXPECT_FALSE(overrides_are_effective(Json{{"tags", Json::object()}, {"cover", {{"action", "keep"}}}}));
    // An empty title is a change too: it asks for the tag to be cleared.
    EXPECT_TRUE(overrides_are_effective(Json{{"tags", {{"title", ""}}}}));
    EXPECT_TRUE(overrides_are_effective(Json{{"cover", {{"action", "remove"}}}}));

    MediaMetadata meta("/x/a.mp3");
    EXPECT_FALSE(has_metadata_overrides(meta));
    EXPECT_EQ(get_metadata_overrides(meta), Json::object());
    // The record gives no cover, yet reading it back must yield the explicit "keep" action, so
    // callers can look at "cover" without testing for it first.
    meta.choices.metadata_overrides = metadata_overrides_from_json(Json{{"tags", {{"album", "A"}}}});
    EXPECT_TRUE(has_metadata_overrides(meta));
    EXPECT_EQ(get_metadata_overrides(meta)["cover"], (Json{{"action", "keep"}}));
}

TEST(TagArguments, FollowCatalogueOrderAndPassValuesUntouched) {
    // The input order differs from the catalogue on purpose: album, title, encoder, artist, lyrics
    // must come out as title, artist, album, lyrics. "encoder" is no catalogue key and is dropped.
    const Json tags = {{"album", "Live = \"Paris\""}, {"title", ""}, {"encoder", "x"},
                       {"artist", "A B"}, {"lyrics", "line 1\nline 2"}};
    // Each value stays inside a single argument, so quotes, equals signs and line breaks need no
    // escaping. The bare "title=" is how ffmpeg is told to clear a tag.
    EXPECT_EQ(build_tag_metadata_args(tags),
              (Args{"-metadata", "title=", "-metadata", "artist=A B", "-metadata",
                    "album=Live = \"Paris\"", "-metadata", "lyrics=line 1\nline 2"}));
    EXPECT_TRUE(build_tag_metadata_args(Json::array({"title"})).empty());
    EXPECT_EQ(cover_stream_args(),
              (Args{"-disposition:v:0", "attached_pic", "-metadata:s:v:0", "title=Album cover"}));
    // The index has to reach both stream specifiers, or the disposition and the title would land
    // on different streams. Left out, it is 0.
    EXPECT_EQ(cover_stream_args(2),
              (Args{"-disposition:v:2", "attached_pic", "-metadata:s:v:2", "title=Album cover"}));
}

TEST(CoverSupport, ByOutputFormatAndBySourceContainer) {
    for (const char* format : {"mp3", "AAC", "alac", "flac"}) EXPECT_TRUE(format_supports_cover(format)) << format;
    for (const char* format : {"m4b", "ogg", "wav", ""}) EXPECT_FALSE(format_supports_cover(format)) << format;

    // The source name can be a comma-separated list of formats, and blanks around an entry do no
    // harm. An entry need not equal a known name, as "webm_matroska_like" shows, but the fragments
    // "m4" and "mp" are not enough.
    for (const char* name : {"mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "mp3", "flac", "MP3",
                             " ipod , x", "webm_matroska_like"})
        EXPECT_TRUE(source_supports_cover(name)) << name;
    for (const char* name : {"ogg", "wav", "asf", "", "m4", "mp"})
        EXPECT_FALSE(source_supports_cover(name)) << name;
}

TEST(PrefillTags, FirstNonEmptyAliasWins) {
    Json source = Json::object();
    // The exact key is present but empty, so it must not block "ALBUMARTIST", which supplies
    // "Second". "Year" and "date" both lead to the date key, and the "1999" that stands earlier in
    // the source is kept.
    source["album_artist"] = "";
    source["ALBUMARTIST"] = "Second";
    source["Year"] = "1999";
    source["date"] = "2001";
    source["encoder"] = "Lavf";
    source["track"] = 3;
    const Json prefill = read_prefill_tags(source);
    // Every catalogue key must be present, with an empty string where the source has nothing. This
    // is asserted first because the lookups below read a const object, which cannot add a missing
    // key.
    ASSERT_EQ(prefill.size(), METADATA_TAG_KEYS.size());
    // An alphabetically sorted map would begin with "album", so this shows that the catalogue
    // order survives.
    EXPECT_EQ(prefill.begin().key(), "title");
    EXPECT_EQ(prefill["album_artist"], "Second");
    EXPECT_EQ(prefill["date"], "1999");
    EXPECT_EQ(prefill["track"], "3");
    EXPECT_EQ(prefill["title"], "");

    EXPECT_EQ(read_prefill_tags(Json("x")).size(), METADATA_TAG_KEYS.size());
    // Aliases are found regardless of capitals, and may contain a space. A tag outside the
    // catalogue gives no key at all, rather than an empty one.
    EXPECT_EQ(catalogue_key_for_tag_alias("Unsynced Lyrics"), "lyrics");
    EXPECT_EQ(catalogue_key_for_tag_alias("episode_sort"), "episode_id");
    EXPECT_EQ(catalogue_key_for_tag_alias("encoder"), std::nullopt);
}

TEST(ContentType, SeriesByTagsOrByName) {
    MediaMetadata plain("/videos/Holiday.mkv");
    EXPECT_EQ(detect_content_type(plain), "film");

    MediaMetadata named("/videos/Show S02E03.mkv");
    EXPECT_EQ(detect_content_type(named), "series");

    MediaMetadata tagged("/videos/Holiday.mkv");
    // A season tag alone is enough, even though the same file name counts as a film without it.
    tagged.format_tags = {{"season", "1"}};
    EXPECT_EQ(detect_content_type(tagged), "series");

    MediaMetadata no_path;
    // With no path set, the name is taken from the filename field; "1x02" is read as an episode
    // just like "S02E03".
    no_path.filename = "Show 1x02.mkv";
    EXPECT_EQ(detect_content_type(no_path), "series");
}

TEST(DetectedNumbers, EpisodeNumbersMergeIntoTheBase) {
    const Json base = {{"tags", {{"show", "Series"}, {"episode_id", "99"}}},
                       {"cover", {{"action", "replace"}, {"path", "/c.jpg"}}}};
    // Detected numbers replace what the base holds: episode "99" becomes "5", without the leading
    // zero of "E05". The new season is placed before the episode, in catalogue order, and show and
    // cover stay as they were.
    const Json merged = overrides_with_detected_episode(base, "/v/Show.S01E05.mkv");
    EXPECT_EQ(merged, (Json{{"tags", {{"show", "Series"}, {"season_number", "1"}, {"episode_id", "5"}}},
                            {"cover", {{"action", "replace"}, {"path", "/c.jpg"}}}}));

    // A name without numbers returns the base exactly as given, even when it is no map. Once
    // numbers are found, such a base is replaced by a fresh record that keeps the cover.
    const Json not_a_map = Json("whatever");
    EXPECT_EQ(overrides_with_detected_episode(not_a_map, "Film.mkv"), not_a_map);
    EXPECT_EQ(overrides_with_detected_episode(not_a_map, "S03E04.mkv"),
              (Json{{"tags", {{"season_number", "3"}, {"episode_id", "4"}}},
                    {"cover", {{"action", "keep"}}}}));
}

TEST(DetectedNumbers, TrackAndDiscButNeverDiscZero) {
    // "0-05" reads as disc 0, track 5. The zero is discarded, so no disc tag appears.
    EXPECT_EQ(overrides_with_detected_track(Json::object(), "0-05 Song.mp3"),
              (Json{{"tags", {{"track", "5"}}}, {"cover", {{"action", "keep"}}}}));
    // The disc from the name wins over the one in the base, and track comes before disc although
    // disc was there first.
    EXPECT_EQ(overrides_with_detected_track(Json{{"tags", {{"disc", "1"}}}}, "2-07 Song.mp3"),
              (Json{{"tags", {{"track", "7"}, {"disc", "2"}}}, {"cover", {{"action", "keep"}}}}));
    const Json base = {{"tags", {{"album", "A"}}}};
    // Nothing was detected, so the base is not normalised either: no "cover" entry is added.
    EXPECT_EQ(overrides_with_detected_track(base, "Song.mp3"), base);

    EXPECT_EQ(overrides_with_detected_numbers(base, "03 Song.mp3", "track")["tags"]["track"], "3");
    EXPECT_EQ(overrides_with_detected_numbers(base, "S01E02.mkv", "episode")["tags"]["episode_id"], "2");
    // Only the kinds "track" and "episode" are shown to detect anything. With "" or "disc" the
    // base comes back unchanged, although "03" could be read as a track.
    EXPECT_EQ(overrides_with_detected_numbers(base, "03 Song.mp3", ""), base);
    EXPECT_EQ(overrides_with_detected_numbers(base, "03 Song.mp3", "disc"), base);
}

}  // namespace
}  // namespace tovrelle
