// The one table of format facts agrees with what reads it: every row has a
// default record, a label and a codec its encoder knows, and the converter's
// rules follow its columns.
#include <gtest/gtest.h>

#include "core/convert/conversion_naming.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/formats/format_facts.h"
#include "core/formats/formatting.h"
#include "core/media/metadata_edit.h"

using namespace tovrelle;

namespace {

TEST(FormatFacts, EveryRowHasADefaultRecordInCatalogueOrder) {
    ASSERT_EQ(all_format_keys(), FORMAT_SETTINGS_KEYS);
    for (const auto& facts : all_format_facts()) {
        const std::string key(facts.key);
        SCOPED_TRACE(key);
        EXPECT_TRUE(DEFAULT_FORMAT_SETTINGS().contains(key));
        EXPECT_TRUE(is_format_settings_key(key));
        EXPECT_FALSE(facts.extension.empty());
    }
}

TEST(FormatFacts, KindsDecideTheTabsAndTheCommandBuilders) {
    for (const auto& facts : all_format_facts()) {
        const std::string key(facts.key);
        SCOPED_TRACE(key);
        EXPECT_EQ(is_image_format_key(key), facts.kind == FormatKind::image);
        EXPECT_EQ(is_video_container_format_key(key), facts.kind == FormatKind::video);
        EXPECT_EQ(is_video_container_output(key), facts.kind == FormatKind::video);
        if (facts.kind == FormatKind::audio) {
            EXPECT_NE(std::find(AUDIO_OUTPUT_FORMAT_KEYS.begin(), AUDIO_OUTPUT_FORMAT_KEYS.end(), key),
                      AUDIO_OUTPUT_FORMAT_KEYS.end());
            EXPECT_FALSE(facts.audio_codec_key.empty());
        }
        // The editor never offers a cover the converter cannot write.
        if (facts.cover_in_editor) {
            EXPECT_TRUE(facts.carries_cover);
        }
        EXPECT_EQ(can_carry_cover_art(key), facts.carries_cover);
        EXPECT_EQ(format_supports_cover(key), facts.cover_in_editor);
    }
}

TEST(FormatFacts, KeysOutsideTheCatalogueKeepTheirOwnName) {
    EXPECT_EQ(find_format_facts("mov"), nullptr);
    EXPECT_EQ(output_extension_of("opus"), "opus");
    EXPECT_EQ(audio_codec_key_of("opus"), "opus");
    EXPECT_TRUE(is_video_container_output("mov"));
    EXPECT_FALSE(is_format_of_kind("mov", FormatKind::video));
}

struct FactCase {
    const char* key;
    const char* extension;
    const char* codec_key;
};

TEST(FormatFacts, ExtensionsAndCodecKeys) {
    const std::vector<FactCase> cases = {
        {"mp3", "mp3", "mp3"},   {"aac", "m4a", "aac"},   {"m4b", "m4b", "aac"}, {"alac", "m4a", "alac"},
        {"flac", "flac", "flac"}, {"jpeg", "jpg", "jpeg"}, {"tiff", "tif", "tiff"}, {"mkv", "mkv", "mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(get_output_extension(c.key), c.extension);
        EXPECT_EQ(audio_codec_key_of(c.key), c.codec_key);
    }
}

}  // namespace
