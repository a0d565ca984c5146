// Per-item choices read from stored JSON of any shape, and written back.
#include <gtest/gtest.h>

#include "core/media/item_choices.h"
#include "core/media/metadata_edit.h"

using namespace tovrelle;

namespace {

// Feeds hand-built JSON to the readers for an item's audio track, output override and metadata
// overrides, and checks the typed results. An unusable value must give an empty result, while a
// loosely typed one is converted. What was read is also written back to JSON and read again, and
// the second reading must equal the first.
TEST(AudioTrackChoice, OnlyAnObjectIsAChoice) {
    for (const Json& stored : {Json(), Json(3), Json("2"), Json::array({2})}) {
        EXPECT_FALSE(read_audio_track_choice(stored)) << stored;
    }
    // The index comes as the text "2" and the flag as the number 1, so both need converting;
    // "forced" is absent and must read as false.
    const auto choice = read_audio_track_choice(
        Json{{"original_index", "2"}, {"codec_name", "aac"}, {"language", "fre"}, {"default", 1}});
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->original_index, 2);
    EXPECT_EQ(choice->language, "fre");
    EXPECT_TRUE(choice->is_default);
    EXPECT_FALSE(choice->forced);
    EXPECT_EQ(read_audio_track_choice(Json(*choice)), choice);
    // A choice whose stream index cannot be read is still a choice (its stream is gone).
    EXPECT_FALSE(read_audio_track_choice(Json{{"original_index", "two"}})->original_index);
}

TEST(OutputOverride, AFormatTextIsRequired) {
    for (const Json& stored : {Json(), Json{{"format", ""}}, Json{{"format", 3}}, Json{{"settings", Json::object()}}}) {
        EXPECT_FALSE(read_output_override(stored)) << stored;
    }
    // Settings that are not an object become an empty object; the format alone keeps the override
    // valid.
    const auto bare = read_output_override(Json{{"format", "wav"}, {"settings", "loud"}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->settings, Json::object());
    const auto own = read_output_override(Json{{"format", "flac"}, {"settings", {{"flac_compression", 8}}}});
    ASSERT_TRUE(own);
    EXPECT_EQ(read_output_override(Json(*own)), own);
}

TEST(MetadataOverridesRecord, ReadThroughNormalisationAndWrittenInItsForm) {
    EXPECT_TRUE(metadata_overrides_from_json(Json()).empty());
    EXPECT_TRUE(metadata_overrides_from_json(Json{{"tags", {{"not_a_tag", "x"}}}}).empty());
    EXPECT_TRUE(metadata_overrides_from_json(Json{{"cover", {{"action", "replace"}}}}).empty());  // no picture

    const Json stored = {{"tags", {{"title", "A"}, {"album", 7}, {"comment", ""}}},
                         {"cover", {{"action", "REPLACE"}, {"path", "/c.jpg"}}}};
    const MetadataOverrides overrides = metadata_overrides_from_json(stored);
    ASSERT_FALSE(overrides.empty());
    EXPECT_EQ(overrides.cover.action, "replace");
    EXPECT_EQ(overrides.cover.path, "/c.jpg");
    // Writing the overrides must give the same JSON as normalising the stored record directly, so
    // the two routes cannot drift apart.
    EXPECT_EQ(Json(overrides), normalize_metadata_overrides(stored));
    EXPECT_EQ(metadata_overrides_from_json(Json(overrides)), overrides);
    EXPECT_EQ(Json(MetadataOverrides{}), Json::object());
}

}  // namespace
