// The format settings dialog's decisions: loading a record, the rows that
// apply, the CRF list, the video presets and the record returned after OK.
#include <gtest/gtest.h>

#include <map>

#include "core/formats/formatting.h"
#include "core/base/i18n.h"
#include "ui/models/settings_dialog_model.h"

namespace tovrelle {
namespace {

// The translation function outlives a single test, so it is emptied on both sides of each one.
// With an empty function the tables show their English ids, which the text checks below rely on.
// Without the reset in TearDown, the French function installed by one test would still be in place
// for the tests that run after it.
class SettingsDialogModelTest : public ::testing::Test {
protected:
    void SetUp() override { set_translation_function({}); }
    void TearDown() override { set_translation_function({}); }
};

// Keeps the table's order, so a comparison with a literal list checks the sequence of entries as
// well as which ones are there.
std::vector<std::string> values_of(const DialogChoices& choices) {
    std::vector<std::string> values;
    for (const auto& choice : choices) values.push_back(choice.value);
    return values;
}

std::vector<std::string> texts_of(const DialogChoices& choices) {
    std::vector<std::string> texts;
    for (const auto& choice : choices) texts.push_back(choice.text);
    return texts;
}

// Looks up by stored value, not by position. A missing value gives "<absent>" instead of
// dereferencing an empty result, so the test fails with a readable mismatch and carries on.
std::string text_of(const DialogChoices& choices, const std::string& value) {
    const auto index = find_choice(choices, value);
    return index ? choices[*index].text : "<absent>";
}

using Strings = std::vector<std::string>;

// ---- Choice tables --------------------------------------------------------------------

TEST_F(SettingsDialogModelTest, RateModesDependOnTheCodec) {
    // Of these codecs only mp3 offers "abr". Loading and codec switching depend on this
    // difference: a stored "abr" survives for mp3 but becomes "cbr" for aac.
    const struct {
        std::string codec;
        Strings values;
    } cases[] = {
        {"mp3", {"cbr", "abr", "vbr"}},
        {"aac", {"cbr", "vbr"}},
        {"opus", {"cbr", "vbr"}},
        {"ogg", {"cbr", "vbr"}},
    };
    for (const auto& c : cases) EXPECT_EQ(values_of(rate_mode_choices(c.codec)), c.values) << c.codec;
    EXPECT_EQ(texts_of(rate_mode_choices("mp3")),
              (Strings{"Constant Bitrate (CBR)", "Average Bitrate (ABR)", "Variable Bitrate (VBR)"}));
}

// An entry's value is the codec's own quality number, not its index. The AAC scale runs from 1 to
// 5, so index 0 holds "1" and index 4 holds "5", while mp3 (0 to 9) and ogg (0 to 10) have equal
// index and value.
TEST_F(SettingsDialogModelTest, QualityScalesMapEntriesToStoredValues) {
    const struct {
        std::string codec;
        size_t count;
        std::string first_value, first_text, last_value, last_text;
    } cases[] = {
        {"mp3", 10, "0", "V0 (Best Quality)", "9", "V9 (Smallest Size)"},
        {"aac", 5, "1", "Q1 (Low)", "5", "Q5 (High)"},
        {"ogg", 11, "0", "Q0", "10", "Q10"},
    };
    for (const auto& c : cases) {
        const DialogChoices choices = quality_choices(c.codec);
        // This has to stop the test on a mismatch, because front() and back() on an empty vector
        // are undefined.
        ASSERT_EQ(choices.size(), c.count) << c.codec;
        EXPECT_EQ(choices.front(), (DialogChoice{c.first_value, c.first_text})) << c.codec;
        EXPECT_EQ(choices.back(), (DialogChoice{c.last_value, c.last_text})) << c.codec;
    }
    // Only some steps carry a note in brackets. V2 has one and its neighbour V3 is the bare
    // number, so both forms are checked.
    EXPECT_EQ(text_of(quality_choices("mp3"), "2"), "V2 (High Quality)");
    EXPECT_EQ(text_of(quality_choices("mp3"), "3"), "V3");
    EXPECT_EQ(text_of(quality_choices("aac"), "3"), "Q3 (Standard)");
    EXPECT_EQ(text_of(quality_choices("ogg"), "6"), "Q6 (Audiophile)");
    // A codec without a quality scale gives an empty table rather than a default one. For opus and
    // flac this goes together with a loaded quality of std::nullopt, as the loading cases further
    // down expect.
    for (const char* codec : {"wma", "opus", "flac", "wav", "alac"}) EXPECT_TRUE(quality_choices(codec).empty()) << codec;
}

TEST_F(SettingsDialogModelTest, FixedTablesKeepTheirOrderAndNotes) {
    // Called without a codec, the table holds the full list of rates; passing a codec narrows it,
    // as the last test shows. The order is that of the control, not numeric: 22050 comes last, and
    // "original" comes first, where it also serves as the fallback for unknown values.
    EXPECT_EQ(values_of(sample_rate_choices()), (Strings{"original", "44100", "48000", "96000", "22050"}));
    EXPECT_EQ(texts_of(sample_rate_choices())[4], "22.05 kHz");
    EXPECT_EQ(values_of(channel_choices()), (Strings{"2", "1", "original"}));
    EXPECT_EQ(values_of(bitrate_choices()), (Strings{"320k", "256k", "192k", "160k", "128k", "96k", "64k"}));
    EXPECT_EQ(values_of(bit_depth_choices()), (Strings{"original", "16", "24", "32"}));
    const DialogChoices levels = flac_compression_choices();
    // Thirteen levels, 0 to 12, so index and level agree. The assertion must come first because
    // levels[12] is read next.
    ASSERT_EQ(levels.size(), 13u);
    EXPECT_EQ(texts_of({levels[0], levels[1], levels[5], levels[8], levels[12]}),
              (Strings{"0 (Fast)", "1", "5 (Standard)", "8 (Max)", "12 (Ultra Slow)"}));
    // The codec list depends on the container: mkv adds opus and flac to what mp4 offers. An audio
    // format such as mp3 has no codec to choose and gets an empty list.
    EXPECT_EQ(values_of(audio_codec_choices("mkv")), (Strings{"aac", "mp3", "opus", "flac"}));
    EXPECT_EQ(texts_of(audio_codec_choices("mp4")), (Strings{"AAC", "MP3"}));
    EXPECT_TRUE(audio_codec_choices("mp3").empty());
    EXPECT_EQ(values_of(tiff_compression_choices()), (Strings{"lzw", "deflate", "packbits", "raw"}));
    EXPECT_EQ(texts_of(tiff_compression_choices()), (Strings{"LZW", "Deflate", "PackBits", "None"}));
    EXPECT_EQ(values_of(image_resize_choices()), (Strings{"original", "3840x2160", "1920x1080", "1280x720", "800x600"}));
    // The argument true adds the "custom" entry at the end. The preset tests below pass false for
    // a list in which a named preset is selected.
    EXPECT_EQ(values_of(video_preset_choices(true)),
              (Strings{"compatible", "balanced", "high_quality", "small_file", "fast_encode", "custom"}));
}

TEST_F(SettingsDialogModelTest, TextsAreTranslatedWhenTheTableIsBuilt) {
    // The CRF line is translated in two parts: the template with its placeholders, and the label
    // put into it. The template therefore needs its own entry here, even though it is unchanged;
    // otherwise the fallback would put "[fr] " in front of "CRF 21 (Personnalisé)".
    const std::map<std::string, std::string> french = {
        {"Best Quality", "Meilleure qualité"}, {"Custom", "Personnalisé"},
        {"CRF {value} ({label})", "CRF {value} ({label})"}, {"Mono", "Mono"}, {"Stereo (Downmix)", "Stéréo (mixage)"}};
    // The map is captured by copy because the function stays installed until TearDown, after this
    // test's locals are gone. Ids missing from the map come back marked with "[fr] ", so a text
    // that should not be translated shows up: "48 kHz" would turn into "[fr] 48 kHz".
    set_translation_function([french](const std::string& id) {
        const auto found = french.find(id);
        return found == french.end() ? "[fr] " + id : found->second;
    });
    EXPECT_EQ(quality_choices("mp3").front().text, "V0 (Meilleure qualité)");
    EXPECT_EQ(text_of(build_crf_list(21, "mp4").choices, "21"), "CRF 21 (Personnalisé)");
    EXPECT_EQ(text_of(channel_choices(), "2"), "Stéréo (mixage)");
    // Sample rates and bitrates are shown as written.
    EXPECT_EQ(text_of(sample_rate_choices(), "48000"), "48 kHz");
    EXPECT_EQ(text_of(bitrate_choices(), "128k"), "128k");
}

// ---- Layout and loading -------------------------------------------------------------------

TEST_F(SettingsDialogModelTest, LayoutFollowsTheFormatAndTheInput) {
    // The format is decisive and the video flag matters only for containers. An mp3 stays audio
    // even when the input has video, bmp stays image, and mkv changes from audio_and_video to
    // audio when the input has no video.
    const struct {
        std::string format;
        bool has_video;
        SettingsLayout layout;
    } cases[] = {
        {"mp3", false, SettingsLayout::audio},        {"mp3", true, SettingsLayout::audio},
        {"mp4", true, SettingsLayout::audio_and_video}, {"mkv", true, SettingsLayout::audio_and_video},
        {"mkv", false, SettingsLayout::audio},        {"png", false, SettingsLayout::image},
        {"bmp", true, SettingsLayout::image},
    };
    for (const auto& c : cases) EXPECT_EQ(settings_layout(c.format, c.has_video), c.layout) << c.format;
}

TEST_F(SettingsDialogModelTest, EmptyMp3RecordOpensWithTheDialogDefaultsAndReturnsThem) {
    const AudioChoices loaded = load_audio_choices("mp3", Json::object());
    // The codec member is left as constructed, since mp3 is not a container. The whole struct is
    // compared, so a newly added member with a different loaded value would fail here.
    AudioChoices expected;
    expected.copy = false;
    expected.sample_rate = "original";
    expected.channels = "2";
    expected.rate_mode = "cbr";
    expected.bitrate = "192k";
    // The quality is filled in although CBR hides its row, so a later change to VBR has a value to
    // show. With nothing stored it is 0, the start of the mp3 scale.
    expected.quality = 0;
    expected.bit_depth = "original";
    expected.flac_compression = 5;
    expected.normalize = false;
    EXPECT_EQ(loaded, expected);

    // std::nullopt stands for a dialog without a video section, which is why no video key may
    // appear in the result. The summary is made from mode, bitrate and channels: "cbr", "192k" and
    // "2" give "CBR 192k / Stereo".
    const Json result = build_settings_result("mp3", Json::object(), loaded, std::nullopt);
    EXPECT_EQ(result["rate_mode"], "cbr");
    EXPECT_EQ(result["audio_bitrate"], "192k");
    EXPECT_EQ(result["audio_qscale"], 0);
    EXPECT_EQ(result["summary"], "CBR 192k / Stereo");
    // Hidden rows are written too.
    EXPECT_EQ(result["audio_bit_depth"], "original");
    EXPECT_EQ(result["flac_compression"], 5);
    EXPECT_FALSE(result.contains("audio_codec"));
    EXPECT_FALSE(result.contains("video_mode"));
}

// There are two kinds of repair. A value missing from a list falls back to a fixed entry, while a
// number outside a scale moves to the nearest end: mp3 quality 12 becomes 9, aac quality 0 becomes
// 1 and flac compression 40 becomes 12. Codec names are matched without regard to case, so "OPUS"
// loads as "opus", but mp4 does not offer opus and falls back to "aac".
TEST_F(SettingsDialogModelTest, LoadingReplacesUnknownValuesByTheRuleOfEachControl) {
    const struct {
        std::string format;
        Json record;
        std::string sample_rate, channels, rate_mode, bitrate, codec;
        // Empty when the codec has no quality scale, which is different from 0, a real step on the
        // mp3 and ogg scales.
        std::optional<int> quality;
        int compression;
        bool copy, normalize;
    } cases[] = {
        // Unknown entries: first entry, except the bitrate (192k).
        {"mp3", {{"audio_sample_rate", "12345"}, {"audio_channels", "6"}, {"audio_bitrate", "999k"}},
         "original", "2", "cbr", "192k", "", 0, 5, false, false},
        // Numbers read as text; ABR kept for MP3.
        {"mp3", {{"audio_sample_rate", 48000}, {"audio_channels", 1}, {"rate_mode", "abr"}, {"audio_qscale", 12}},
         "48000", "1", "abr", "192k", "", 9, 5, false, false},
        // ABR is not an AAC mode; the quality scale starts at 1.
        {"aac", {{"rate_mode", "abr"}, {"audio_qscale", 0}, {"audio_mode", "copy"}},
         "original", "2", "cbr", "192k", "", 1, 5, true, false},
        // m4b is encoded as AAC.
        {"m4b", {{"rate_mode", "vbr"}, {"audio_qscale", "5"}}, "original", "2", "vbr", "192k", "", 5, 5, false, false},
        {"ogg", {{"audio_qscale", 6}, {"audio_normalize_streaming", "yes"}},
         "original", "2", "cbr", "192k", "", 6, 5, false, true},
        {"flac", {{"flac_compression", 40}, {"audio_channels", "original"}},
         "original", "original", "cbr", "192k", "", std::nullopt, 12, false, false},
        {"mkv", {{"audio_codec", "OPUS"}}, "original", "2", "cbr", "192k", "opus", std::nullopt, 5, false, false},
        {"mp4", {{"audio_codec", "opus"}, {"audio_qscale", 4}}, "original", "2", "cbr", "192k", "aac", 4, 5, false, false},
    };
    for (const auto& c : cases) {
        const AudioChoices loaded = load_audio_choices(c.format, c.record);
        // Adds the format and the whole record to each failure in this pass, as the checks below
        // do not name the case themselves.
        SCOPED_TRACE(c.format + " " + c.record.dump());
        EXPECT_EQ(loaded.sample_rate, c.sample_rate);
        EXPECT_EQ(loaded.channels, c.channels);
        EXPECT_EQ(loaded.rate_mode, c.rate_mode);
        EXPECT_EQ(loaded.bitrate, c.bitrate);
        EXPECT_EQ(loaded.codec, c.codec);
        EXPECT_EQ(loaded.quality, c.quality);
        EXPECT_EQ(loaded.flac_compression, c.compression);
        EXPECT_EQ(loaded.copy, c.copy);
        EXPECT_EQ(loaded.normalize, c.normalize);
    }
}

TEST_F(SettingsDialogModelTest, AacQualityThreeIsQ3InVbrAndComesBackAsThree) {
    // The value 3 tells a stored number from a list index: on the AAC scale, which starts at 1,
    // index 3 is the entry with value 4. Confusing the two at any point of the round trip would
    // change the result.
    const Json record = {{"audio_qscale", 3}, {"rate_mode", "cbr"}};
    AudioChoices choices = load_audio_choices("aac", record);
    // Must hold before the optional is dereferenced on the next line.
    ASSERT_EQ(choices.quality, 3);
    EXPECT_EQ(text_of(quality_choices("aac"), std::to_string(*choices.quality)), "Q3 (Standard)");
    // On AudioRows, quality is a flag for the row being shown, not the value. CBR hides the row
    // while the choices still hold 3, so the change to VBR below shows the stored quality without
    // loading it again.
    EXPECT_FALSE(decide_audio_rows("aac", choices).quality);

    choices.rate_mode = "vbr";
    const AudioRows rows = decide_audio_rows("aac", choices);
    EXPECT_TRUE(rows.quality);
    EXPECT_FALSE(rows.bitrate);
    const Json result = build_settings_result("aac", record, choices, std::nullopt);
    EXPECT_EQ(result["audio_qscale"], 3);
    EXPECT_EQ(result["rate_mode"], "vbr");
    EXPECT_EQ(result["summary"], "VBR Q3 / Stereo");
}

// ---- Rows by codec and mode -----------------------------------------------------------------

struct RowCase {
    std::string format;
    std::string codec;  // containers
    bool copy;
    std::string rate_mode;
    // Shown rows besides Sample Rate and Channels, in row order.
    Strings shown;
    // Expected in each case, even where the quality row is hidden. The label follows the codec and
    // not the mode: only ogg has its own.
    std::string quality_label;
};

// Turns the flags into a list so that one comparison catches both a missing row and an unexpected
// one. The order comes from the sequence of checks here, so the expected lists must follow it.
// Sample rate and channels are left out.
Strings shown_rows(const AudioRows& rows) {
    Strings shown;
    if (rows.codec) shown.push_back("codec");
    if (rows.rate_mode) shown.push_back("rate_mode");
    if (rows.bitrate) shown.push_back("bitrate");
    if (rows.quality) shown.push_back("quality");
    if (rows.bit_depth) shown.push_back("bit_depth");
    if (rows.compression) shown.push_back("compression");
    return shown;
}

TEST_F(SettingsDialogModelTest, RowsShownByCodecAndMode) {
    // Having rate modes does not mean that the row is shown. rate_mode_choices gives ogg "cbr" and
    // "vbr", yet ogg shows only quality in either mode. Opus in mkv likewise shows the bitrate and
    // no mode row, and wma shows the bitrate even with "vbr". For containers the chosen codec
    // decides, not the format.
    const RowCase cases[] = {
        {"mp3", "", false, "cbr", {"rate_mode", "bitrate"}, "Quality (VBR):"},
        {"mp3", "", false, "abr", {"rate_mode", "bitrate"}, "Quality (VBR):"},
        {"mp3", "", false, "vbr", {"rate_mode", "quality"}, "Quality (VBR):"},
        {"aac", "", false, "vbr", {"rate_mode", "quality"}, "Quality (VBR):"},
        {"m4b", "", false, "cbr", {"rate_mode", "bitrate"}, "Quality (VBR):"},
        {"ogg", "", false, "cbr", {"quality"}, "Quality (OGG):"},
        {"ogg", "", false, "vbr", {"quality"}, "Quality (OGG):"},
        {"wma", "", false, "vbr", {"bitrate"}, "Quality (VBR):"},
        {"wav", "", false, "cbr", {"bit_depth"}, "Quality (VBR):"},
        {"alac", "", false, "cbr", {"bit_depth"}, "Quality (VBR):"},
        {"flac", "", false, "cbr", {"bit_depth", "compression"}, "Quality (VBR):"},
        {"mkv", "opus", false, "cbr", {"codec", "bitrate"}, "Quality (VBR):"},
        {"mkv", "flac", false, "cbr", {"codec", "bit_depth", "compression"}, "Quality (VBR):"},
        {"mkv", "mp3", false, "vbr", {"codec", "rate_mode", "quality"}, "Quality (VBR):"},
        {"mp4", "aac", false, "cbr", {"codec", "rate_mode", "bitrate"}, "Quality (VBR):"},
        // Copy mode: only the rows every codec has, all disabled.
        {"mp3", "", true, "vbr", {}, "Quality (VBR):"},
        {"flac", "", true, "cbr", {}, "Quality (VBR):"},
        {"mkv", "mp3", true, "cbr", {"codec"}, "Quality (VBR):"},
    };
    for (const auto& c : cases) {
        // Filled in by hand instead of loaded, so that the row decision is tested apart from the
        // repairs made while loading.
        AudioChoices choices;
        choices.codec = c.codec;
        choices.copy = c.copy;
        choices.rate_mode = c.rate_mode;
        const AudioRows rows = decide_audio_rows(c.format, choices);
        SCOPED_TRACE(c.format + "/" + c.codec + (c.copy ? " copy " : " convert ") + c.rate_mode);
        EXPECT_EQ(shown_rows(rows), c.shown);
        EXPECT_EQ(rows.quality_label, c.quality_label);
        // Copy mode switches these three flags together: options and normalizing are disabled and
        // the note appears. They are checked apart from visibility, since a row can be shown and
        // still be disabled.
        EXPECT_EQ(rows.options_enabled, !c.copy);
        EXPECT_EQ(rows.normalize_enabled, !c.copy);
        EXPECT_EQ(rows.copy_note_shown, c.copy);
    }
}

TEST_F(SettingsDialogModelTest, CopyModeLeavesNoAudioControlToFocus) {
    const struct {
        std::string format;
        bool copy;
        // Empty means that no audio control can take the focus. For mkv in copy mode the codec row
        // is still shown but disabled, so being visible is not enough to be chosen.
        std::optional<AudioControl> first;
    } cases[] = {
        {"mp3", false, AudioControl::sample_rate},
        {"mkv", false, AudioControl::codec},
        {"mp3", true, std::nullopt},
        {"mkv", true, std::nullopt},
    };
    for (const auto& c : cases) {
        AudioChoices choices = load_audio_choices(c.format, Json::object());
        choices.copy = c.copy;
        EXPECT_EQ(first_focusable_audio_control(decide_audio_rows(c.format, choices)), c.first) << c.format;
    }
}

TEST_F(SettingsDialogModelTest, CopyModeIsReturnedWithEveryAudioKey) {
    AudioChoices choices = load_audio_choices("flac", Json::object());
    choices.copy = true;
    // Normalizing is disabled in copy mode, but its value is still returned as set. The summary,
    // in contrast, shrinks to "Copy" and leaves out the other choices.
    choices.normalize = true;
    const Json result = build_settings_result("flac", Json::object(), choices, std::nullopt);
    EXPECT_EQ(result["audio_mode"], "copy");
    EXPECT_EQ(result["audio_normalize_streaming"], true);
    EXPECT_EQ(result["summary"], "Copy");
}

// ---- Audio codec switch ----------------------------------------------------------------------

TEST_F(SettingsDialogModelTest, MkvCodecSwitchFromMp3AbrToOpusAndBackLandsOnCbr) {
    // The record holds both "abr" and quality 4 so that the way back can show which of them is
    // read again from the record and which is not.
    const Json record = {{"audio_codec", "mp3"}, {"rate_mode", "abr"}, {"audio_qscale", 4}};
    AudioChoices choices = load_audio_choices("mkv", record);
    ASSERT_EQ(choices.codec, "mp3");
    ASSERT_EQ(choices.rate_mode, "abr");
    EXPECT_EQ(shown_rows(decide_audio_rows("mkv", choices)), (Strings{"codec", "rate_mode", "bitrate"}));

    // Opus offers no ABR, so the mode falls to "cbr", and having no quality scale it empties the
    // quality. The result is a new set of choices that has to be assigned; the record itself still
    // says "abr".
    choices = switch_audio_codec("mkv", choices, "opus", record);
    EXPECT_EQ(choices.rate_mode, "cbr");
    EXPECT_EQ(choices.quality, std::nullopt);
    EXPECT_EQ(shown_rows(decide_audio_rows("mkv", choices)), (Strings{"codec", "bitrate"}));

    // The mode is carried over from the current choices, not from the record, so the "abr" lost on
    // the way to Opus does not return. The quality was emptied there and can only come from the
    // record.
    choices = switch_audio_codec("mkv", choices, "mp3", record);
    EXPECT_EQ(choices.rate_mode, "cbr");
    EXPECT_EQ(choices.quality, 4);  // taken again from the record passed in
    EXPECT_EQ(shown_rows(decide_audio_rows("mkv", choices)), (Strings{"codec", "rate_mode", "bitrate"}));
}

TEST_F(SettingsDialogModelTest, CodecSwitchKeepsAModeTheNewCodecOffers) {
    // Quality 2 lies on both the mp3 scale and the AAC scale, so neither switch has to move it and
    // the test sees only whether values are kept.
    const Json record = {{"audio_qscale", 2}};
    AudioChoices choices = load_audio_choices("mkv", record);
    choices.rate_mode = "vbr";
    choices = switch_audio_codec("mkv", choices, "mp3", record);
    EXPECT_EQ(choices.rate_mode, "vbr");
    EXPECT_EQ(choices.quality, 2);
    choices = switch_audio_codec("mkv", choices, "aac", record);
    EXPECT_EQ(choices.rate_mode, "vbr");
    EXPECT_EQ(choices.quality, 2);
}

// When the codec has no scale there is no control to read, so the stored value passes through
// untouched, type included: the text "8" stays a text. Without a stored value, 0 is written. The
// aac case is the counterpart, where the value comes from the loaded choice.
TEST_F(SettingsDialogModelTest, QualityWithoutAScaleKeepsTheValueItHad) {
    const struct {
        std::string format;
        Json record;
        std::string codec;
        Json qscale;
    } cases[] = {
        {"wma", Json::object(), "", 0},
        {"wma", {{"audio_qscale", 7}}, "", 7},
        {"mkv", {{"audio_codec", "opus"}, {"audio_qscale", "8"}}, "opus", "8"},
        {"mkv", {{"audio_codec", "flac"}}, "flac", 0},
        {"mp4", {{"audio_codec", "aac"}, {"audio_qscale", 1}}, "aac", 1},
    };
    for (const auto& c : cases) {
        const AudioChoices choices = load_audio_choices(c.format, c.record);
        const Json result = build_settings_result(c.format, c.record, choices, std::nullopt);
        EXPECT_EQ(result["audio_qscale"], c.qscale) << c.format << " " << c.record.dump();
    }
}

// ---- CRF list and presets -------------------------------------------------------------------------

TEST_F(SettingsDialogModelTest, CrfListAroundTheRequestedValue) {
    const Strings nine = {"16", "18", "20", "22", "23", "24", "26", "28", "30"};
    // Builds the expected list with the extra value at a given index. The position has to keep the
    // list ascending: 21 goes to index 3, between 20 and 22, and 51 goes to index 9, after the
    // last of the nine fixed entries.
    auto with = [&](const std::string& custom, size_t position) {
        Strings values = nine;
        values.insert(values.begin() + static_cast<long>(position), custom);
        return values;
    };
    // A usable value missing from the list is inserted and selected; 0 and 51 are both still
    // accepted. Values such as -1, 60, null or "abc" add nothing and select 22. Numeric text
    // counts as a number, so "18" selects the existing entry and no duplicate is added.
    const struct {
        Json requested;
        Strings values;
        int selected;
    } cases[] = {
        {21, with("21", 3), 21},
        {22, nine, 22},
        {"18", nine, 18},
        {60, nine, 22},
        {"abc", nine, 22},
        {-1, nine, 22},
        {nullptr, nine, 22},
        {0, with("0", 0), 0},
        {51, with("51", 9), 51},
        {31, with("31", 9), 31},
        {17, with("17", 1), 17},
    };
    for (const auto& c : cases) {
        const CrfList list = build_crf_list(c.requested, "mp4");
        EXPECT_EQ(values_of(list.choices), c.values) << c.requested.dump();
        EXPECT_EQ(list.selected, c.selected) << c.requested.dump();
    }
    // An inserted value is labelled "Custom", while the fixed entries keep their own labels.
    const CrfList custom = build_crf_list(21, "mkv");
    EXPECT_EQ(text_of(custom.choices, "21"), "CRF 21 (Custom)");
    EXPECT_EQ(text_of(custom.choices, "20"), "CRF 20 (Quality)");
    EXPECT_EQ(text_of(custom.choices, "23"), "CRF 23 (Balanced - Recommended)");
}

TEST_F(SettingsDialogModelTest, StoredCrfOutOfRangeOrNotANumberOpensAtTheDefault) {
    // Falling back to 22 also decides the preset: with the other three values at their defaults,
    // 22 matches "balanced", so a damaged CRF does not open the dialog as "custom".
    for (const Json& stored : {Json(60), Json("sixty"), Json(nullptr)}) {
        const VideoChoices choices = load_video_choices("mp4", {{"video_crf", stored}});
        EXPECT_EQ(choices.crf, 22) << stored.dump();
        EXPECT_EQ(synchronise_video_preset("mp4", choices).selected, "balanced") << stored.dump();
    }
}

TEST_F(SettingsDialogModelTest, LoadingVideoValuesFallsBackToTheFormatDefaults) {
    // Each member is repaired by itself. "SLOW" is found as "slow" regardless of case, while the
    // unknown profile and pixel format become "high" and "yuv420p". The valid CRF 18 is not
    // disturbed by its neighbours.
    const VideoChoices choices = load_video_choices(
        "mkv", {{"video_mode", "copy"}, {"video_crf", 18}, {"video_encoder_preset", "SLOW"},
                {"video_profile", "extreme"}, {"video_pixel_format", "yuv422p"}});
    EXPECT_EQ(choices, (VideoChoices{true, 18, "slow", "high", "yuv420p"}));
    // Copying the video disables both groups of controls, though the loaded values stay in the
    // choices.
    EXPECT_EQ(decide_video_controls(choices), (VideoControls{false, false}));
}

TEST_F(SettingsDialogModelTest, PresetFollowsTheFourAdvancedValues) {
    // A preset is named only when CRF, encoder preset, profile and pixel format all match. The
    // three "custom" cases each differ from "balanced" in a single value. "compatible" and
    // "fast_encode" share CRF 23 and are told apart by the encoder preset alone.
    const struct {
        VideoChoices choices;
        std::string selected;
    } cases[] = {
        {{false, 23, "medium", "high", "yuv420p"}, "compatible"},
        {{false, 23, "veryfast", "high", "yuv420p"}, "fast_encode"},
        {{false, 22, "medium", "high", "yuv420p"}, "balanced"},
        {{false, 18, "slow", "high", "yuv420p"}, "high_quality"},
        {{false, 28, "medium", "high", "yuv420p"}, "small_file"},
        {{false, 22, "medium", "high", "yuv444p"}, "custom"},
        {{false, 22, "medium", "main", "yuv420p"}, "custom"},
        {{false, 21, "medium", "high", "yuv420p"}, "custom"},
        // Controls without a selection count as the format's defaults.
        {{false, std::nullopt, "", "", ""}, "balanced"},
    };
    for (const auto& c : cases) {
        const PresetList presets = synchronise_video_preset("mp4", c.choices);
        EXPECT_EQ(presets.selected, c.selected);
        // The "custom" entry is in the list only while it is the selection, so it cannot be picked
        // when the values already match a named preset.
        EXPECT_EQ(presets.choices, video_preset_choices(c.selected == "custom")) << c.selected;
    }
}

TEST_F(SettingsDialogModelTest, Yuv444DisablesTheProfileAndLeavesThePresets) {
    VideoChoices choices = load_video_choices("mp4", Json::object());
    ASSERT_EQ(synchronise_video_preset("mp4", choices).selected, "balanced");
    EXPECT_TRUE(decide_video_controls(choices).profile_enabled);
    // The pixel format has two separate effects. The profile control is disabled while the other
    // video controls stay enabled, and the four values no longer match a preset, so "custom" is
    // selected.
    choices.pixel_format = "yuv444p";
    EXPECT_EQ(decide_video_controls(choices), (VideoControls{true, false}));
    EXPECT_EQ(synchronise_video_preset("mp4", choices).selected, "custom");
}

TEST_F(SettingsDialogModelTest, ChoosingBalancedDropsTheCustomCrf) {
    const Json record = {{"video_crf", 21}};
    VideoChoices choices = load_video_choices("mkv", record);
    // Nine fixed entries plus the inserted 21.
    ASSERT_EQ(values_of(build_crf_list(*choices.crf, "mkv").choices).size(), 10u);
    ASSERT_EQ(synchronise_video_preset("mkv", choices).selected, "custom");

    // Applying a preset returns changed choices instead of altering those passed in. The CRF list
    // is then built again from the new value 22, and that rebuild is what removes the entry for
    // 21.
    choices = apply_video_preset(choices, "balanced");
    const CrfList list = build_crf_list(*choices.crf, "mkv");
    EXPECT_EQ(list.selected, 22);
    EXPECT_FALSE(find_choice(list.choices, "21"));
    const PresetList presets = synchronise_video_preset("mkv", choices);
    EXPECT_EQ(presets.selected, "balanced");
    EXPECT_FALSE(find_choice(presets.choices, "custom"));

    // Custom changes nothing.
    EXPECT_EQ(apply_video_preset(choices, "custom"), choices);
}

TEST_F(SettingsDialogModelTest, VeryFastWithCrf23IsFastEncodeAndMediumIsCompatible) {
    VideoChoices choices = load_video_choices("mp4", {{"video_crf", 23}});
    EXPECT_EQ(synchronise_video_preset("mp4", choices).selected, "compatible");
    // Only the encoder preset changes here, and the name is worked out afresh from the current
    // values on each call. Going back to "medium" therefore leads back to "compatible" with
    // nothing remembered in between.
    choices.encoder_preset = "veryfast";
    EXPECT_EQ(synchronise_video_preset("mp4", choices).selected, "fast_encode");
    choices.encoder_preset = "medium";
    EXPECT_EQ(synchronise_video_preset("mp4", choices).selected, "compatible");
}

TEST_F(SettingsDialogModelTest, VideoResultNamesTheMatchingPreset) {
    // The stored preset name is "balanced" on purpose, to show that it is replaced by the one
    // matching the video values. "extra" is a key the dialog does not handle and has to survive.
    const Json record = {{"video_preset_profile", "balanced"}, {"audio_codec", "opus"}, {"audio_bitrate", "160k"},
                         {"extra", "kept"}};
    const AudioChoices audio = load_audio_choices("mkv", record);
    const struct {
        VideoChoices video;
        std::string profile;
        std::string summary;
    } cases[] = {
        {{false, 23, "veryfast", "high", "yuv420p"}, "fast_encode", "H.264 CRF 23 / Audio: Opus 160k"},
        {{false, 21, "medium", "high", "yuv420p"}, "custom", "H.264 CRF 21 / Audio: Opus 160k"},
        {{true, 22, "medium", "high", "yuv420p"}, "balanced", "Video: Copy / Audio: Opus 160k"},
    };
    // Copying affects the summary but not the stored values: the third case shows "Video: Copy"
    // without a CRF, yet CRF 22 and the matching "balanced" are still written. The audio part
    // names the codec and bitrate, without mode or channels.
    for (const auto& c : cases) {
        const Json result = build_settings_result("mkv", record, audio, c.video);
        EXPECT_EQ(result["video_preset_profile"], c.profile);
        EXPECT_EQ(result["video_crf"], *c.video.crf);
        EXPECT_EQ(result["video_mode"], c.video.copy ? "copy" : "convert");
        EXPECT_EQ(result["audio_codec"], "opus");
        EXPECT_EQ(result["extra"], "kept");
        EXPECT_EQ(result["summary"], c.summary);
    }
    // Without the video section the video keys stay as they were.
    const Json audio_only = build_settings_result("mkv", record, audio, std::nullopt);
    EXPECT_EQ(audio_only["video_preset_profile"], "balanced");
    EXPECT_FALSE(audio_only.contains("video_crf"));
}

TEST_F(SettingsDialogModelTest, TheRecordPassedInIsNotChanged) {
    const Json record = {{"rate_mode", "abr"}, {"audio_bitrate", "256k"}};
    // A separate copy is needed for comparison, since the result is built from the record: "vbr"
    // must appear in the result while the record still says "abr".
    const Json before = record;
    AudioChoices choices = load_audio_choices("mp3", record);
    choices.rate_mode = "vbr";
    const Json result = build_settings_result("mp3", record, choices, std::nullopt);
    EXPECT_EQ(record, before);
    EXPECT_EQ(result["rate_mode"], "vbr");
}

// ---- Images ----------------------------------------------------------------------------------------

TEST_F(SettingsDialogModelTest, ImageControlsByFormat) {
    using C = ImageControl;
    // The vectors are compared in order, so the sequence of controls counts too. Resizing comes
    // last for each of these formats, and for bmp it is the only control.
    const std::map<std::string, std::vector<ImageControl>> expected = {
        {"jpeg", {C::quality, C::resize}},
        {"webp", {C::quality, C::lossless, C::resize}},
        {"png", {C::png_compression, C::resize}},
        {"tiff", {C::tiff_compression, C::resize}},
        {"bmp", {C::resize}},
    };
    for (const auto& [format, controls] : expected) EXPECT_EQ(image_controls(format), controls) << format;
}

TEST_F(SettingsDialogModelTest, ImageRecordsLoadAndReturn) {
    const struct {
        std::string format;
        Json record;
        // In order, the members are quality, lossless, PNG compression, TIFF compression and
        // resize. A control that the format lacks is std::nullopt, or an empty text for TIFF
        // compression.
        ImageChoices loaded;
        Json returned;  // members expected in the result
    } cases[] = {
        {"jpeg", Json::object(), {85, std::nullopt, std::nullopt, "", "original"},
         {{"image_quality", 85}, {"image_resize", "original"}, {"summary", "Quality 85"}}},
        {"webp", {{"image_quality", 0}, {"image_lossless", 1}, {"image_resize", "640x480"}},
         {1, true, std::nullopt, "", "original"},
         {{"image_quality", 1}, {"image_lossless", true}, {"image_resize", "original"}, {"summary", "Lossless"}}},
        {"png", {{"image_compression", "12"}}, {std::nullopt, std::nullopt, 9, "", "original"},
         {{"image_compression", 9}, {"summary", "Compression 9"}}},
        {"tiff", {{"image_compression", "zip"}, {"image_resize", "1280x720"}},
         {std::nullopt, std::nullopt, std::nullopt, "lzw", "1280x720"},
         {{"image_compression", "lzw"}, {"image_resize", "1280x720"}, {"summary", "Compression lzw"}}},
        {"bmp", {{"image_quality", 50}}, {std::nullopt, std::nullopt, std::nullopt, "", "original"},
         {{"image_quality", 50}, {"image_resize", "original"}, {"summary", "Uncompressed"}}},
    };
    // Numbers move to the nearest allowed value: webp quality 0 becomes 1 and PNG compression "12"
    // becomes 9. Unknown choices take the first entry, so "zip" becomes "lzw" and "640x480"
    // becomes "original". The key image_compression holds a number for png but a text for tiff.
    // For bmp, the stored quality 50 has no control and is returned unchanged.
    for (const auto& c : cases) {
        const ImageChoices loaded = load_image_choices(c.format, c.record);
        EXPECT_EQ(loaded, c.loaded) << c.format;
        const Json result = build_image_settings_result(c.format, c.record, loaded);
        // Checks just the listed members, so other keys in the result do not cause a failure.
        for (const auto& [key, value] : c.returned.items()) EXPECT_EQ(result[key], value) << c.format << " " << key;
    }
}


// A rate the encoder refuses is not offered: the conversion would fail.
TEST(SettingsDialogModelRates, OnlyTheRatesTheCodecsEncoderTakes) {
    using Values = std::vector<std::string>;
    // Reads values only, never the displayed texts, so this test does without the fixture that
    // resets the translation function.
    auto rate_values = [](const std::string& codec) {
        Values values;
        for (const auto& choice : sample_rate_choices(codec)) values.push_back(choice.value);
        return values;
    };
    EXPECT_EQ(rate_values("opus"), (Values{"original", "48000"}));
    EXPECT_EQ(rate_values("mp3"), (Values{"original", "44100", "48000", "22050"}));
    EXPECT_EQ(rate_values("aac"), (Values{"original", "44100", "48000", "96000", "22050"}));
    EXPECT_EQ(rate_values("flac"), (Values{"original", "44100", "48000", "96000", "22050"}));
    // An MKV record at 44.1 kHz switched to Opus keeps the source's rate.
    const Json record = {{"audio_codec", "aac"}, {"audio_sample_rate", "44100"}};
    // Both switches start from the same loaded choices. Opus does not list 44100, so the selection
    // falls back to "original"; mp3 lists it and keeps it.
    const AudioChoices loaded = load_audio_choices("mkv", record);
    EXPECT_EQ(loaded.sample_rate, "44100");
    EXPECT_EQ(switch_audio_codec("mkv", loaded, "opus", record).sample_rate, "original");
    EXPECT_EQ(switch_audio_codec("mkv", loaded, "mp3", record).sample_rate, "44100");
}

}  // namespace
}  // namespace tovrelle
