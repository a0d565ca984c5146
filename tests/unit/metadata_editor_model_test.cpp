/*
 * Drives the metadata editor's model directly: a test builds it from items and an output format,
 * changes fields, content type, cover or target, and then reads the active fields, the validation
 * and the result. The helpers at the top make up the items, so nothing is probed, and only the
 * cover replacement test puts a file on disk. The main rule to keep in mind is that a single item
 * writes every field shown, empty ones included, while a batch writes only the fields that were
 * typed in.
 */
#include "ui/models/metadata_editor_model.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/utf8_path.h"
#include "temp_folder.h"

namespace tovrelle {
namespace {

using Keys = std::vector<std::string>;
using Tags = std::vector<std::pair<std::string, std::string>>;

// The container does not follow the extension: unless a test passes one, even an ".mp3" path is
// described as "flac". Tests whose outcome depends on the source container must therefore name it.
MediaMetadata audio_item(const std::string& path, Json tags = Json::object(), std::string container = "flac") {
    MediaMetadata item(path);
    item.format_tags = std::move(tags);
    item.source_format_name = std::move(container);
    return item;
}

// has_video is what makes the model treat the item as video; the path plays no part in that. The
// default container is the mp4 family, also for ".mkv" paths.
MediaMetadata video_item(const std::string& path, Json tags = Json::object(),
                         std::string container = "mov,mp4,m4a,3gp,3g2,mj2") {
    MediaMetadata item = audio_item(path, std::move(tags), std::move(container));
    item.has_video = true;
    return item;
}

// The order is kept, so comparing two results checks the sequence of the fields as well as their
// presence.
Keys keys_of(const MetadataFieldList& fields) {
    Keys keys;
    for (const auto& field : fields) keys.push_back(field.key);
    return keys;
}

Keys keys_of(const Tags& tags) {
    Keys keys;
    for (const auto& [key, value] : tags) keys.push_back(key);
    return keys;
}

// The typed value of `key` in the result, or "<absent>".
std::string tag_in(const MetadataEditorResult& result, const std::string& key) {
    // An empty value is a real result, meaning that the tag is to be cleared, so a missing tag
    // needs a marker of its own.
    for (const auto& [tag, value] : result.overrides.tags)
        if (tag == key) return value;
    return "<absent>";
}

TEST(MetadataEditorModel, SingleAudioFileWithoutTagsTakesItsTrackFromTheName) {
    const MetadataEditorModel model({audio_item("/music/03 Song.flac")}, "mp3");
    EXPECT_FALSE(model.is_batch());
    EXPECT_FALSE(model.is_video());
    EXPECT_FALSE(model.detection_shown());
    // Compared by address: the model must refer to the shared list, not to a copy of it.
    EXPECT_EQ(&model.active_fields(), &AUDIO_METADATA_FIELDS);
    // "03" in the name becomes "3". The name holds no disc, so that field stays empty.
    EXPECT_EQ(model.value("track"), "3");
    EXPECT_EQ(model.value("disc"), "");
    // The title shows the file name without its folder.
    EXPECT_EQ(model.title(), "Edit metadata: 03 Song.flac");

    // OK without a change: the track is set and every other audio tag cleared.
    const auto result = model.result();
    EXPECT_EQ(keys_of(result.overrides.tags), keys_of(AUDIO_METADATA_FIELDS));
    for (const auto& [key, value] : result.overrides.tags) EXPECT_EQ(value, key == "track" ? "3" : "") << key;
    EXPECT_EQ(result.overrides.cover.action, "keep");
    EXPECT_EQ(result.target, MetadataTarget::convert);
    // For one file the number is already in the track field, so nothing is left to detect later
    // for each file.
    EXPECT_EQ(model.autodetect_kind(), "");
}

// One item and the field values it must start with. Keys that are not listed are not checked, so a
// case names only what it is about.
struct PrefillCase {
    const char* what;
    MediaMetadata item;
    std::vector<std::pair<std::string, std::string>> expected;  // key -> value
};

class MetadataEditorPrefill : public ::testing::TestWithParam<PrefillCase> {};

TEST_P(MetadataEditorPrefill, FillsFromTagsThenFromTheName) {
    const MetadataEditorModel model({GetParam().item}, "mp3");
    for (const auto& [key, value] : GetParam().expected) EXPECT_EQ(model.value(key), value) << GetParam().what << ": " << key;
}

// Tags are read first, and the name then fills only what is still empty, field by field. In the
// last case the tags give show "Real" and season "9", so "S02E04" adds just episode "4". The
// item's kind decides what its name may supply: an audio name gives no season or episode, and a
// video name gives no track. Tag text is kept as it is, so "7/12" is not cut down to "7".
INSTANTIATE_TEST_SUITE_P(
    Items, MetadataEditorPrefill,
    ::testing::Values(
        PrefillCase{"a tag wins over the name", audio_item("/m/03 Song.mp3", Json{{"TRACK", "7/12"}}),
                    {{"track", "7/12"}}},
        PrefillCase{"disc 0 leaves the disc alone", audio_item("/m/0-05 Song.mp3"), {{"track", "5"}, {"disc", ""}}},
        PrefillCase{"disc and track", audio_item("/m/2-07 Song.mp3"), {{"track", "7"}, {"disc", "2"}}},
        PrefillCase{"artist - track - title", audio_item("/m/Artist - 04 - Song.mp3", Json{{"artist", "A"}}),
                    {{"track", "4"}, {"artist", "A"}}},
        PrefillCase{"aliases fill their catalogue key", audio_item("/m/x.mp3", Json{{"albumartist", "AA"}, {"year", "1999"}}),
                    {{"album_artist", "AA"}, {"date", "1999"}, {"track", ""}}},
        PrefillCase{"an audio file's name gives no episode", audio_item("/m/Show.S01E02.mp3"),
                    {{"season_number", ""}, {"episode_id", ""}, {"track", ""}}},
        PrefillCase{"series from the name", video_item("/v/Show.S02E04.Name.mkv"),
                    {{"show", "Show"}, {"season_number", "2"}, {"episode_id", "4"}, {"track", ""}}},
        PrefillCase{"no show hint leaves the series empty", video_item("/v/S01E05.mkv"),
                    {{"show", ""}, {"season_number", "1"}, {"episode_id", "5"}}},
        PrefillCase{"series tags win over the name", video_item("/v/Show.S02E04.mkv", Json{{"show", "Real"}, {"season", "9"}}),
                    {{"show", "Real"}, {"season_number", "9"}, {"episode_id", "4"}}}));

TEST(MetadataEditorModel, SeriesFieldsFollowTheContentTypeAndKeepTheirValues) {
    MetadataEditorModel model({video_item("/v/Show.S02E04.Name.mkv")}, "mp4");
    EXPECT_TRUE(model.is_video());
    EXPECT_EQ(model.content_type(), "series");
    EXPECT_EQ(&model.active_fields(), &VIDEO_SERIES_FIELDS);
    // Typed while the series fields are shown. Title belongs to the film fields too, so it has to
    // survive both switches below.
    model.set_value("title", "Pilot");

    // Switching hides the series fields without erasing them: the result leaves them out, but
    // their values come back with the series type further down.
    model.set_content_type("film");
    EXPECT_EQ(&model.active_fields(), &VIDEO_FILM_FIELDS);
    // Only the film fields, in catalogue order.
    EXPECT_EQ(keys_of(model.result().overrides.tags), (Keys{"title", "date", "genre", "comment", "description"}));
    EXPECT_EQ(tag_in(model.result(), "title"), "Pilot");

    model.set_content_type("documentary");  // not a type: nothing changes
    EXPECT_EQ(model.content_type(), "film");
    model.set_content_type("series");
    // Still the value taken from the file name when the model was built; the detour through "film"
    // has not cleared it.
    EXPECT_EQ(model.value("show"), "Show");
    EXPECT_EQ(tag_in(model.result(), "season_number"), "2");
    EXPECT_EQ(tag_in(model.result(), "title"), "Pilot");
}

TEST(MetadataEditorModel, AudioBatchReadsTrackNumbersFromNamesUnlessUnticked) {
    MetadataEditorModel model(
        {audio_item("/m/01 - A.mp3"), audio_item("/m/02 - B.mp3"), audio_item("/m/03 - C.mp3")}, "mp3");
    EXPECT_TRUE(model.is_batch());
    EXPECT_EQ(model.title(), "Edit metadata (3 files)");
    EXPECT_TRUE(model.detection_shown());
    EXPECT_EQ(model.detection_label(), "Detect track number from each file name");
    // While numbers come from the names, the batch set is shown, which has no track field to type
    // into.
    EXPECT_EQ(&model.active_fields(), &AUDIO_BATCH_FIELDS);
    EXPECT_EQ(model.value("track"), "");  // a batch starts empty
    // This is the kind that overrides_with_detected_numbers takes; an empty kind means no
    // detection.
    EXPECT_EQ(model.autodetect_kind(), "track");
    // The blanks are there to show where trimming happens: value() returns the text as typed, and
    // only result() trims it.
    model.set_value("artist", "  The Band ");
    // Only the fields typed in, trimmed; the others stay as they are on each file.
    EXPECT_EQ(model.result().overrides.tags, (Tags{{"artist", "The Band"}}));

    // Without detection the full audio set returns, track and title included. Text typed before
    // the switch is kept.
    model.set_autodetect_numbers(false);
    EXPECT_EQ(&model.active_fields(), &AUDIO_METADATA_FIELDS);
    EXPECT_EQ(model.value("artist"), "  The Band ");
    EXPECT_EQ(model.autodetect_kind(), "");
}

TEST(MetadataEditorModel, VideoBatchDetectsEpisodesOnlyForSeries) {
    MetadataEditorModel model({video_item("/v/Film one.mp4"), video_item("/v/Film two.mp4")}, "mp4");
    EXPECT_EQ(model.content_type(), "film");
    EXPECT_FALSE(model.detection_shown());
    // The tick is on even while its option is hidden. It has no effect for films, which is why the
    // kind is empty; choosing "series" makes it count without another click.
    EXPECT_TRUE(model.autodetect_numbers());
    EXPECT_EQ(model.autodetect_kind(), "");
    EXPECT_EQ(&model.active_fields(), &VIDEO_FILM_FIELDS);
    model.set_value("title", "Same title");
    // Two files and one typed field give one tag. The empty film fields are left out, so they
    // clear nothing in the files.
    EXPECT_EQ(model.result().overrides.tags, (Tags{{"title", "Same title"}}));

    model.set_content_type("series");
    EXPECT_TRUE(model.detection_shown());
    EXPECT_EQ(model.detection_label(), "Detect season and episode from each file name");
    EXPECT_EQ(&model.active_fields(), &VIDEO_SERIES_BATCH_FIELDS);
    EXPECT_EQ(model.autodetect_kind(), "episode");
    model.set_autodetect_numbers(false);
    // Unticking swaps the batch set for the full series set, so the detected fields can be typed
    // by hand.
    EXPECT_EQ(&model.active_fields(), &VIDEO_SERIES_FIELDS);
    EXPECT_EQ(model.autodetect_kind(), "");
}

TEST(MetadataEditorModel, BatchWithNothingTypedAndTheCoverKeptGivesTheEmptyRecord) {
    const MetadataEditorModel model({audio_item("/m/1 a.mp3", {}, "mp3"), audio_item("/m/2 b.mp3", {}, "mp3")},
                                    "mp3");
    // A single item would list all its fields with empty values here and so clear them. A batch
    // must not, or pressing OK without typing would wipe the tags of every file.
    EXPECT_TRUE(model.result().overrides.empty());
}

TEST(MetadataEditorModel, WholeNumberTest) {
    // Empty or blank text passes because it stands for no number. Blanks around the number and one
    // leading sign are accepted, but a sign needs a digit after it, and neither an inner blank nor
    // a decimal point is allowed.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},     {"   ", true},  {"2", true},    {" 2 ", true}, {"+2", true},  {"-3", true},
        {"007", true},  {"two", false}, {"2.0", false}, {"+", false},  {"1 2", false}, {"2a", false}};
    for (const auto& [text, whole] : cases) EXPECT_EQ(is_whole_number_or_empty(text), whole) << '"' << text << '"';
}

TEST(MetadataEditorModel, SeasonMustBeAWholeNumber) {
    MetadataEditorModel model({video_item("/v/Show.S02E04.mkv")}, "mkv");
    model.set_value("season_number", "two");
    // The error carries the field's key for the program and its label, "Season", in the message
    // for the user.
    const auto refused = model.validate();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, MetadataValidationError::Kind::not_a_whole_number);
    EXPECT_EQ(refused->field_key, "season_number");
    EXPECT_EQ(refused->message, "Season must be a whole number.");

    // Validation accepts the surrounding blanks, and the result drops them.
    model.set_value("season_number", " 2 ");
    EXPECT_FALSE(model.validate());
    EXPECT_EQ(tag_in(model.result(), "season_number"), "2");

    // A field that is not shown is not checked.
    model.set_value("season_number", "two");
    model.set_content_type("film");
    EXPECT_FALSE(model.validate());
}

// Each case gives the answer for both targets, since they depend on different things: converting
// on the output format, in-place editing on the source items.
struct CoverCase {
    const char* what;
    std::vector<MediaMetadata> items;
    std::string format;
    bool for_conversion;
    bool for_inplace;
};

class MetadataEditorCover : public ::testing::TestWithParam<CoverCase> {};

TEST_P(MetadataEditorCover, IsPossibleByTarget) {
    const auto& param = GetParam();
    MetadataEditorModel model(param.items, param.format);
    EXPECT_EQ(model.cover_possible(MetadataTarget::convert), param.for_conversion) << param.what;
    EXPECT_EQ(model.cover_possible(MetadataTarget::inplace), param.for_inplace) << param.what;

    // "Remove" is only written where the cover can change.
    model.set_cover_choice(CoverChoice::remove);
    for (const auto target : {MetadataTarget::convert, MetadataTarget::inplace}) {
        model.set_target(target);
        // Removing needs no picture, so the file field stays off even where the cover can change.
        EXPECT_FALSE(model.cover_file_enabled());
        EXPECT_EQ(model.result().overrides.cover.action, model.cover_possible(target) ? "remove" : "keep")
            << param.what;
        EXPECT_EQ(model.result().target, target);
    }
}

// An ogg source converted to flac can take a cover, but not in place; an mp3 source with ogg
// output is the reverse. An empty format rules out converting. In a batch, one unsuitable source,
// such as the wav among mp3s, blocks in-place changes for all. The mp4 video is refused in place
// although its container takes covers, because it has a real video stream.
INSTANTIATE_TEST_SUITE_P(
    Targets, MetadataEditorCover,
    ::testing::Values(
        CoverCase{"flac output, ogg source", {audio_item("/m/a.ogg", {}, "ogg")}, "flac", true, false},
        CoverCase{"mp3 source, ogg output", {audio_item("/m/a.mp3", {}, "mp3")}, "ogg", false, true},
        CoverCase{"no format chosen", {audio_item("/m/a.flac")}, "", false, true},
        CoverCase{"m4b output", {audio_item("/m/a.m4a", {}, "mov,mp4,m4a,3gp,3g2,mj2")}, "m4b", false, true},
        CoverCase{"mp4 video in place", {video_item("/v/a.mp4")}, "mp3", true, false},
        CoverCase{"one wav among mp3s", {audio_item("/m/a.mp3", {}, "mp3"), audio_item("/m/b.wav", {}, "wav")},
                  "aac", true, false},
        CoverCase{"all covers can change", {audio_item("/m/a.mp3", {}, "mp3"), audio_item("/m/b.flac")}, "alac",
                  true, true}));

TEST(MetadataEditorModel, ReplacingTheCoverNeedsAnExistingFile) {
    const testing::TempFolder folder("tovrelle_editor");
    const auto picture = folder / "cover.png";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the model looks at it. Its content is no real picture: validation asks for an existing file
    // and does not decode it.
    std::ofstream(picture) << "png";

    MetadataEditorModel model({audio_item("/m/a.mp3", {}, "mp3")}, "flac");
    model.set_cover_choice(CoverChoice::replace);
    EXPECT_TRUE(model.cover_file_enabled());
    // Three paths that must be refused alike: none at all, a file that does not exist, and a
    // folder, which exists but is no regular file.
    for (const std::string& path : {std::string(), path_to_utf8(folder / "missing.png"), path_to_utf8(folder.path())}) {
        model.set_cover_path(path);
        const auto refused = model.validate();
        ASSERT_TRUE(refused) << path;
        EXPECT_EQ(refused->kind, MetadataValidationError::Kind::no_cover_file);
        EXPECT_EQ(refused->message, "Please choose a valid image file for the cover.");
    }
    model.set_cover_path(path_to_utf8(picture));
    EXPECT_FALSE(model.validate());
    // The accepted path goes into the record unchanged, next to the "replace" action.
    EXPECT_EQ(model.result().overrides.cover, (CoverOverride{"replace", path_to_utf8(picture)}));

    // A target that cannot take a cover asks for no file and keeps the cover.
    MetadataEditorModel ogg({audio_item("/m/a.ogg", {}, "ogg")}, "ogg");
    ogg.set_cover_choice(CoverChoice::replace);
    EXPECT_FALSE(ogg.cover_file_enabled());
    EXPECT_FALSE(ogg.validate());
    EXPECT_EQ(ogg.result().overrides.cover.action, "keep");
}

TEST(MetadataEditorModel, CoverStateOfASingleItem) {
    MediaMetadata with_cover = audio_item("/m/a.mp3", {}, "mp3");
    // The text depends on this flag, not on the file itself; neither path needs to exist.
    with_cover.has_cover_art = true;
    EXPECT_EQ(MetadataEditorModel({with_cover}, "mp3").cover_state_text(), "Embedded cover art: present");
    EXPECT_EQ(MetadataEditorModel({audio_item("/m/b.mp3")}, "mp3").cover_state_text(), "Embedded cover art: none");
}

TEST(MetadataEditorModel, TargetNames) {
    // These spellings are compared character by character, so renaming the enum values must not
    // change them.
    EXPECT_STREQ(metadata_target_name(MetadataTarget::convert), "convert");
    EXPECT_STREQ(metadata_target_name(MetadataTarget::inplace), "inplace");
}

}  // namespace
}  // namespace tovrelle
