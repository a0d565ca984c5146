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
    // The order must match as well as the content. The assertion stops the test, since the row
    // checks mean little once the two lists differ.
    ASSERT_EQ(all_format_keys(), FORMAT_SETTINGS_KEYS);
    for (const auto& facts : all_format_facts()) {
        const std::string key(facts.key);
        // The checks below do not say which row they are on; this adds the key to every failure
        // inside the loop body.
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
        // This must follow the column for keys that have a row, though it also accepts "mov",
        // which has none.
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
        // A format may carry a cover without the editor offering one, so each column is compared
        // with its own reader.
        EXPECT_EQ(format_supports_cover(key), facts.cover_in_editor);
    }
}

TEST(FormatFacts, KeysOutsideTheCatalogueKeepTheirOwnName) {
    // A key without a row gives a null pointer, so a caller has to test it before reading a
    // column.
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
    // Key, extension and codec can all differ. The aac and alac keys share the extension m4a, and
    // aac and m4b share a codec, so neither value can be turned back into a key.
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

namespace {

TEST(FormatFacts, EveryRowNamesWhatItsReadersNeed) {
    for (const auto& facts : all_format_facts()) {
        const std::string key(facts.key);
        SCOPED_TRACE(key);
        // The label is a plain pointer and is compared as text next, so null has to stop here.
        // That ends the whole loop, leaving later rows unchecked.
        ASSERT_NE(facts.label, nullptr);
        // Video rows are asked for with "audio" too; only images use a word of their own.
        EXPECT_EQ(build_format_label(key, facts.kind == FormatKind::image ? "image" : "audio"), facts.label);
        // Every audio format has an extraction label for the video tab, and a
        // codec its encoder arguments know.
        if (facts.kind == FormatKind::audio) {
            ASSERT_NE(facts.extraction_label, nullptr);
            EXPECT_EQ(build_format_label(key, "video"), facts.extraction_label);
            ASSERT_NE(find_audio_codec_facts(facts.audio_codec_key), nullptr);
            ArgumentList args;
            apply_audio_codec_args(args, std::string(facts.audio_codec_key), facts.defaults);
            // An unknown codec key appends nothing, so the size is settled before args[0] is read.
            // Two is the least a known codec gives: the option and its encoder.
            ASSERT_GE(args.size(), 2u);
            EXPECT_EQ(args[0], "-c:a");
        }
        for (const auto codec : facts.container_codecs) EXPECT_NE(find_audio_codec_facts(codec), nullptr) << codec;
        // This works in both directions: a video row names at least one codec, and a row of
        // another kind names none.
        EXPECT_EQ(facts.kind == FormatKind::video, !facts.container_codecs.empty());
        // The default record in the store is the row's typed record, written out.
        EXPECT_EQ(DEFAULT_FORMAT_SETTINGS()[key], format_settings_json(facts.defaults));
    }
}

TEST(FormatFacts, TabsOfferTheRowsInTheirOrder) {
    EXPECT_EQ(AUDIO_OUTPUT_FORMAT_KEYS,
              (std::vector<std::string>{"mp3", "aac", "m4b", "wav", "flac", "alac", "ogg", "opus", "wma"}));
    // The two containers come first, followed by the audio list above in the same order. An audio
    // format added to one list belongs in the other.
    EXPECT_EQ(VIDEO_OUTPUT_FORMAT_KEYS, (std::vector<std::string>{"mp4", "mkv", "mp3", "aac", "m4b", "wav", "flac",
                                                                  "alac", "ogg", "opus", "wma"}));
    EXPECT_EQ(get_container_audio_codec_options("mkv"), (std::vector<std::string>{"aac", "mp3", "opus", "flac"}));
    EXPECT_EQ(get_container_audio_codec_options("mp4"), (std::vector<std::string>{"aac", "mp3"}));
}

TEST(FormatFacts, ClosedSetsAreEnumsWithTheStoredWords) {
    EXPECT_EQ(enum_words<RateMode>(), (std::vector<std::string>{"cbr", "abr", "vbr"}));
    EXPECT_EQ(VALID_EXISTING_OUTPUT_POLICIES, (std::vector<std::string>{"rename", "overwrite", "skip"}));
    EXPECT_EQ(VALID_OUTPUT_MODES, (std::vector<std::string>{"source", "custom", "ask"}));
    EXPECT_EQ(VALID_TIFF_COMPRESSIONS, (std::vector<std::string>{"lzw", "deflate", "packbits", "raw"}));
    EXPECT_EQ(M4B_CHAPTER_NAMING_MODES, (std::vector<std::string>{"title_or_number", "title_or_filename", "numbered"}));
    EXPECT_EQ(name_of(Channels::stereo), "2");
    EXPECT_EQ(parse_enum<BitDepth>("24"), BitDepth::bits24);
    // Matching is by exact case, so a reader that accepts any case has to convert the text before
    // this call.
    EXPECT_EQ(parse_enum<RateMode>("CBR"), std::nullopt);
    FormatSettings settings;
    settings.rate_mode = RateMode::vbr;
    settings.audio_channels = Channels::mono;
    settings.tiff_compression = TiffCompression::packbits;
    // Only members that were set are written, three here. The TIFF choice appears as
    // image_compression, the name under which png stores a number.
    EXPECT_EQ(format_settings_json(settings).dump(),
              R"({"rate_mode":"vbr","audio_channels":"1","image_compression":"packbits"})");
}

}  // namespace
