/*
 * Checks how stored track choices become complete settings: which streams are listed, in what
 * order, which are kept and with which flags. The reading tests pass hand-written JSON to
 * read_track_settings, with or without the sample film, and compare the entries or their JSON form
 * with what is expected. Stored entries come first in the result, and film streams they do not
 * name are appended. Whether an appended stream is kept depends on the form of the stored entries,
 * so both forms are tested side by side. Other tests cover building single entries, hiding
 * streams, picking kept entries, and writing settings and reading them back.
 */
#include "core/media/track_settings.h"
#include "test_media.h"

#include <gtest/gtest.h>

#include <climits>

namespace tovrelle {
namespace {

using test::make_track;

// One video, three audio (two of them flagged default by the source), two subtitles.
MediaMetadata film() {
    MediaMetadata meta("/videos/film.mkv");
    meta.video_tracks = {make_track(0, "video", "h264", {{"default", 1}})};
    // Streams 1 and 2 both carry the default flag, so a test can tell whether the source flags
    // were left alone or reduced to a single default. Stream 3 states default as 0, which has to
    // read as not set.
    meta.audio_tracks = {
        make_track(1, "audio", "aac", {{"default", 1}}, "eng"),
        make_track(2, "audio", "ac3", {{"default", 1}, {"comment", 1}}, "fre", "Commentary"),
        make_track(3, "audio", "aac", {{"default", 0}}),
    };
    meta.subtitle_tracks = {make_track(4, "subtitle", "subrip", {}, "eng"),
                            make_track(5, "subtitle", "hdmv_pgs_subtitle", {{"forced", 1}})};
    return meta;
}

// Keeps the order of the entries, so comparing the result checks the sequence of streams as well
// as their presence.
std::vector<int> indices(const TrackEntries& entries) {
    std::vector<int> result;
    for (const auto& entry : entries) result.push_back(entry.original_index);
    return result;
}

std::vector<bool> keeps(const TrackEntries& entries) {
    std::vector<bool> result;
    for (const auto& entry : entries) result.push_back(entry.keep);
    return result;
}

std::vector<bool> default_flags(const TrackEntries& entries) {
    std::vector<bool> result;
    for (const auto& entry : entries) result.push_back(entry.disposition("default"));
    return result;
}

TEST(TrackVisibility, HiddenDispositionsHideTheStream) {
    for (const char* name : {"metadata", "dependent", "multilayer", "still_image", "attached_pic",
                             "timed_thumbnails"}) {
        // Each flag is tried alone, so a failure points at one name. The visibility function and
        // the track's own method are both asked, as they have to give opposite answers for the
        // same stream.
        EXPECT_FALSE(is_ui_track_visible(make_track(0, "video", "png", {{name, 1}}))) << name;
        EXPECT_TRUE(make_track(0, "video", "png", {{name, 1}}).is_hidden_from_ui()) << name;
    }
    EXPECT_TRUE(is_ui_track_visible(make_track(0, "video", "h264")));
    // A flag that is present with value 0 does not hide the stream, so the value counts and not
    // just the key. The default flag has no bearing on visibility.
    EXPECT_TRUE(is_ui_track_visible(make_track(0, "video", "h264", {{"attached_pic", 0}, {"default", 1}})));
}

TEST(TrackEntry, BuiltFromATrackHasEveryEditableFlagAndNoOther) {
    // Element 1 of the audio list is stream 2, hence the ui_id "2" below. The whole object is
    // compared, so a flag too many or too few fails the test. Source flags stored as 1 come out as
    // true, and flags the source does not mention come out as false.
    const Json entry = build_track_entry("audio", film().audio_tracks[1]);  // its stored form
    EXPECT_EQ(entry, (Json{{"ui_id", "2"},
                           {"original_index", 2},
                           {"codec_name", "ac3"},
                           {"language", "fre"},
                           {"title", "Commentary"},
                           {"keep", true},
                           {"dispositions",
                            {{"default", true}, {"visual_impaired", false}, {"dub", false},
                             {"original", false}, {"comment", true}}}}));
}

TEST(TrackEntry, LooseFieldsTakeTheirDefaults) {
    // Without a track or fields there is no stream number: the index becomes -1 and the ui_id
    // stays empty instead of becoming "-1".
    const Json no_index = build_track_entry("video");  // its stored form
    EXPECT_EQ(no_index, (Json{{"ui_id", ""}, {"original_index", -1}, {"codec_name", "unknown"},
                              {"language", "und"}, {"title", ""}, {"keep", true},
                              {"dispositions", {{"default", false}}}}));
    // The ui_id is left unset here, so it is derived from the index and becomes "5". The empty
    // language is replaced by "und", the forced flag is taken over, and the unknown flag
    // disappears from the result.
    TrackEntryFields fields;
    fields.original_index = 5;
    fields.language = "";
    fields.dispositions = {{"forced", true}, {"bogus", true}};
    const Json subtitle = build_track_entry("subtitle", fields);  // its stored form
    EXPECT_EQ(subtitle["ui_id"], "5");
    EXPECT_EQ(subtitle["language"], "und");
    EXPECT_EQ(subtitle["dispositions"],
              (Json{{"default", false}, {"forced", true}, {"hearing_impaired", false},
                    {"original", false}, {"comment", false}, {"dub", false}, {"captions", false},
                    {"descriptions", false}}));
    // Setting the ui_id to an empty string is not the same as leaving it unset: the same fields
    // gave "5" above.
    fields.ui_id = "";
    EXPECT_EQ(build_track_entry("subtitle", fields).ui_id, "") << "an empty ui_id stays empty";
}

TEST(NormalizeTrackSettings, WithoutSettingsEveryStreamIsKeptWithItsSourceFlags) {
    const MediaMetadata meta = film();
    // Anything but an object counts as no settings. An empty array at this level therefore keeps
    // every stream, while an empty array under "audio_tracks" drops all the audio streams.
    for (const Json& no_settings : {Json(), Json("text"), Json::array()}) {
        const TrackSettings settings = read_track_settings(no_settings, &meta);
        EXPECT_EQ(settings, build_default_track_settings(meta));
        EXPECT_EQ(indices(settings.audio), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(keeps(settings.audio), (std::vector<bool>{true, true, true}));
        // Both source defaults stand when the user made no choice.
        EXPECT_EQ(default_flags(settings.audio), (std::vector<bool>{true, true, false}));
        EXPECT_EQ(settings.audio[2].ui_id, "3");
    }
    // No choice was put on this item, so the effective settings are the defaults as well.
    EXPECT_EQ(get_effective_track_settings(meta), build_default_track_settings(meta));
    // Without an item there are no streams to fill in, yet all three lists are still present, only
    // empty.
    const Json empty = read_track_settings(Json());
    EXPECT_EQ(empty, (Json{{"video_tracks", Json::array()}, {"audio_tracks", Json::array()},
                           {"subtitle_tracks", Json::array()}}));
}

// One stored audio list and the entries expected from it. The four expected vectors run in
// parallel: position n in each describes the same resulting entry, so a new case needs them all at
// the same length.
struct StoredCase {
    const char* what;
    Json stored_audio;
    std::vector<int> expected_indices;
    std::vector<bool> expected_keeps;
    // The ids need not be unique or equal to the stream number. In the case with stream 7, both
    // that entry and stream 1 have "1"; in the older form they follow the position, so stream 2 in
    // first place gets "1".
    std::vector<std::string> expected_ui_ids;
    // At most one kept entry has the flag. Where every entry is dropped, both source defaults
    // remain.
    std::vector<bool> expected_defaults;
};

class StoredAudioEntries : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredAudioEntries, AreReconciledWithTheItemsStreams) {
    const MediaMetadata meta = film();
    // The video entry is a complete one, and there is no subtitle list at all. That makes it
    // visible that the form of the audio list decides only about audio: the subtitles stay kept
    // even when unnamed audio streams are dropped.
    const Json stored = {{"video_tracks", Json::array({build_track_entry("video", meta.video_tracks[0])})},
                         {"audio_tracks", GetParam().stored_audio}};
    // Taken before the call, so that the comparison afterwards can show a change made to the
    // stored value.
    const Json stored_copy = stored;
    const TrackSettings settings = read_track_settings(stored, &meta);
    EXPECT_EQ(stored, stored_copy) << "the argument must not change";
    const TrackEntries& audio = settings.audio;
    EXPECT_EQ(indices(audio), GetParam().expected_indices) << GetParam().what;
    EXPECT_EQ(keeps(audio), GetParam().expected_keeps) << GetParam().what;
    std::vector<std::string> ui_ids;
    for (const auto& entry : audio) ui_ids.push_back(entry.ui_id);
    EXPECT_EQ(ui_ids, GetParam().expected_ui_ids) << GetParam().what;
    EXPECT_EQ(default_flags(audio), GetParam().expected_defaults) << GetParam().what;
    // Subtitles were not mentioned: the defaults, made default-exclusive.
    EXPECT_EQ(indices(settings.subtitle), (std::vector<int>{4, 5}));
    EXPECT_EQ(keeps(settings.subtitle), (std::vector<bool>{true, true}));
}

// In the first case streams 2 and 1 both ask to be default; 2 comes first and keeps the flag, and
// 3 is appended and kept. The second case has the same order, but its entries have no dispositions
// object, so 3 is appended as dropped. With only stream 7 stored, 1, 2 and 3 follow it; 7 is not
// default, so the flag stays with 1 and is taken from 2. An empty list names nothing, and all
// three streams come back dropped.
INSTANTIATE_TEST_SUITE_P(
    Forms, StoredAudioEntries,
    ::testing::Values(
        StoredCase{"current form, reordered: the unmentioned stream follows, kept",
                   Json::array({Json{{"original_index", 2}, {"keep", true}, {"language", "fre"},
                                     {"dispositions", {{"default", true}}}},
                                Json{{"ui_id", "a"}, {"original_index", 1}, {"keep", true},
                                     {"dispositions", {{"default", true}}}}}),
                   {2, 1, 3}, {true, true, true}, {"2", "a", "3"}, {true, false, false}},
        StoredCase{"older form, reordered: the unmentioned stream follows, dropped",
                   Json::array({Json{{"original_index", 2}, {"default", true}},
                                Json{{"original_index", 1}, {"default", true}, {"keep", true}}}),
                   {2, 1, 3}, {true, true, false}, {"1", "2", "3"}, {true, false, false}},
        StoredCase{"a stream the item does not have stays as stored",
                   Json::array({Json{{"original_index", 7}, {"codec_name", "opus"}, {"keep", true},
                                     {"dispositions", Json::object()}}}),
                   {7, 1, 2, 3}, {true, true, true, true}, {"1", "1", "2", "3"},
                   {false, true, false, false}},
        StoredCase{"an empty list drops every stream of the type", Json::array(), {1, 2, 3},
                   {false, false, false}, {"1", "2", "3"}, {true, true, false}}));

TEST(NormalizeTrackSettings, MatchedEntryTakesTheStoredValues) {
    const MediaMetadata meta = film();
    // Codec and language are left out on purpose: film() has "aac" and "eng" for stream 1, so the
    // "unknown" and "und" expected below show that nothing is filled in from the stream.
    const Json stored = {{"audio_tracks", Json::array({Json{{"original_index", 1},
                                                            {"title", "Main"},
                                                            {"keep", false},
                                                            {"dispositions", {{"dub", true}, {"bogus", true}}}}})}};
    const Json entry = read_track_settings(stored, &meta).audio[0];
    // Fields the stored entry omits take build_track_entry's defaults, not the stream's.
    EXPECT_EQ(entry, (Json{{"ui_id", "1"},
                           {"original_index", 1},
                           {"codec_name", "unknown"},
                           {"language", "und"},
                           {"title", "Main"},
                           {"keep", false},
                           {"dispositions",
                            {{"default", false}, {"visual_impaired", false}, {"dub", true},
                             {"original", false}, {"comment", false}}}}));
}

TEST(NormalizeTrackSettings, OlderVideoEntryKeepsOnlyTheFlagsVideoCanHave) {
    const MediaMetadata meta = film();
    // There is no dispositions object and no keep member, so this reads as the older form. Being
    // listed is enough to be kept, and forced and comment are dropped because a video entry has
    // only the default flag.
    const Json stored = {{"video_tracks", Json::array({Json{{"original_index", 0},
                                                            {"forced", true},
                                                            {"comment", true}}})}};
    const TrackEntries video = read_track_settings(stored, &meta).video;
    // Stops the test here if the list is empty, since the lines below index into it.
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(Json(video[0])["dispositions"], (Json{{"default", false}}));
    EXPECT_TRUE(video[0].keep);
}

TEST(NormalizeTrackSettings, OlderSubtitleEntryReadsItsLegacyFlags) {
    const MediaMetadata meta = film();
    // The flags are given both as true and as the number 1, and both have to be read as set.
    const Json stored = {{"subtitle_tracks", Json::array({Json{{"original_index", 5},
                                                               {"forced", true},
                                                               {"hearing_impaired", 1},
                                                               {"comment", true},
                                                               {"dub", true}}})}};
    const TrackEntries subtitles = read_track_settings(stored, &meta).subtitle;
    // The stored stream 5 comes before stream 4, which is appended. The assertion also guards the
    // two element accesses below.
    ASSERT_EQ(indices(subtitles), (std::vector<int>{5, 4}));
    EXPECT_EQ(Json(subtitles[0])["dispositions"],
              (Json{{"default", false}, {"forced", true}, {"hearing_impaired", true},
                    {"original", false}, {"comment", true}, {"dub", false}, {"captions", false},
                    {"descriptions", false}}))
        << "dub is not a legacy flag";
    // Stream 4 is not named by an older-form list, so it is present but not kept.
    EXPECT_FALSE(subtitles[1].keep);
}

TEST(NormalizeTrackSettings, EffectiveSettingsAndKeptEntries) {
    MediaMetadata meta = film();
    TrackSettings chosen = build_default_track_settings(meta);
    // These are copies, not references, because the list they come from is replaced two lines
    // below.
    TrackEntry third = chosen.audio[2], first = chosen.audio[0];
    first.keep = false;
    // Stream 2 is left out of the choice. Making the settings effective appends it as kept, while
    // stream 1 stays listed but dropped, so the kept entries are 3 and then 2.
    chosen.audio = {third, first};
    meta.choices.track_settings = chosen;
    const TrackSettings effective = get_effective_track_settings(meta);
    EXPECT_EQ(indices(get_kept_track_entries(effective, "audio")), (std::vector<int>{3, 2}));
    EXPECT_EQ(indices(get_kept_track_entries(effective, "video")), (std::vector<int>{0}));
    EXPECT_EQ(get_kept_track_entries(read_track_settings(Json("x")), "audio"), TrackEntries{});
    // A member that is not a list counts as absent, and without an item there is nothing to put in
    // its place.
    EXPECT_EQ(get_kept_track_entries(read_track_settings(Json{{"audio_tracks", 3}}), "audio"), TrackEntries{});
}

// What the track manager makes, written out and read back, is the same
// record, and its written form is the current entry form.
TEST(TrackSettingsJson, WrittenSettingsReadBackTheSame) {
    const MediaMetadata meta = film();
    // Normalizing first leaves stream 1 as the only default. Reading does the same to stored
    // settings, so a record that still had both source defaults would not compare equal after the
    // round trip.
    TrackSettings chosen = normalize_track_settings(build_default_track_settings(meta), meta);
    // The order becomes 3, 2, 1, which shows that order survives being stored. Position 1 is still
    // stream 2, the one changed below.
    std::swap(chosen.audio[0], chosen.audio[2]);
    chosen.audio[1].title = "Commentaire";
    chosen.audio[1].set_disposition("dub", true);
    chosen.subtitle[1].keep = false;
    const Json written = chosen;
    // The round trip is checked both as settings and as JSON, so a difference in the written form
    // is caught too.
    EXPECT_EQ(read_track_settings(written, &meta), chosen);
    EXPECT_EQ(Json(read_track_settings(written, &meta)), written);
    EXPECT_EQ(written["audio_tracks"][1],
              (Json{{"ui_id", "2"},
                    {"original_index", 2},
                    {"codec_name", "ac3"},
                    {"language", "fre"},
                    {"title", "Commentaire"},
                    {"keep", true},
                    {"dispositions",
                     {{"default", false}, {"visual_impaired", false}, {"dub", true}, {"original", false},
                      {"comment", true}}}}));
    EXPECT_EQ(written["subtitle_tracks"][1]["keep"], false);
    EXPECT_EQ(written.size(), 3u);
}

}  // namespace
}  // namespace tovrelle

namespace tovrelle {
namespace {

// A damaged or hand-edited store can hold any number: it lands on a bound of
// int instead of wrapping or overflowing.
TEST(NormalizeTrackSettings, OutOfRangeStoredIndicesAreClamped) {
    // The third number is 2 to the power of 40, too large for a 32-bit int, and so is clamped like
    // 1e300. The fraction 2.9 is cut to 2, not rounded to 3.
    const Json stored = {{"audio_tracks", Json::array({Json{{"original_index", 1e300}},
                                                      Json{{"original_index", -1e300}},
                                                      Json{{"original_index", 1099511627776LL}},
                                                      Json{{"original_index", 2.9}}})}};
    // No item is passed, so no streams are appended and exactly the four stored entries come back.
    // The two that land on INT_MAX stay separate entries.
    const TrackSettings settings = read_track_settings(stored);
    std::vector<int> read;
    for (const auto& entry : settings.audio) read.push_back(entry.original_index);
    EXPECT_EQ(read, (std::vector<int>{INT_MAX, INT_MIN, INT_MAX, 2}));
}

}  // namespace
}  // namespace tovrelle
