// Format catalogue, settings store normalisation, labels and summaries,
// and the shared value-reading rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/formats/formatting.h"
#include "core/base/i18n.h"
#include "core/base/value_reading.h"

using tovrelle::Json;
using namespace tovrelle;


namespace {

// Checks the format catalogue, the normalising of single records and whole settings stores, and
// the labels and summaries, mostly with tables of inputs and expected results. A record goes
// through normalize_format_settings and a store through normalize_settings_store; listing an
// object's member names lets the tests pin their order as well as their values. The fixture resets
// the translation function and the detected thread count around each test, because both are kept
// outside the test and would carry over to the next. The last part reads the French catalogue and
// looks up the shown texts in it.
std::vector<std::string> member_names(const Json& object) {
    std::vector<std::string> names;
    for (const auto& [key, value] : object.items()) names.push_back(key);
    return names;
}

// The store passed in holds this one member, so everything else in the result comes from the
// defaults. The whole store is returned and the caller picks out the key.
Json normalized_with(const std::string& key, const Json& value) {
    return normalize_settings_store(Json{{key, value}});
}

// The reset runs on both sides of a test: before it, to drop what an earlier test without this
// fixture may have set, and after it, so that a test that stops early at an ASSERT still leaves
// nothing behind.
class FormattingTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_translation_function({});
        _set_detected_cpu_threads_override(std::nullopt);
    }
    void TearDown() override {
        set_translation_function({});
        _set_detected_cpu_threads_override(std::nullopt);
    }
};

// ---- Reading rules ---------------------------------------------------------------

TEST_F(FormattingTest, ReadFlagFollowsTruthiness) {
    // Text is judged by being empty or not, never by its meaning, so "false", "0" and a single
    // space all count as true. Arrays and objects follow the same rule: [0] is true because it has
    // an element.
    const std::vector<std::pair<Json, bool>> cases = {
        {false, false}, {nullptr, false}, {0, false}, {0.0, false}, {-0.0, false},
        {"", false}, {Json::array(), false}, {Json::object(), false},
        {true, true}, {"false", true}, {"0", true}, {1, true}, {-1, true}, {0.5, true},
        {Json::array({0}), true}, {Json{{"a", 0}}, true}, {" ", true},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(read_flag(value), expected) << value.dump();
    }
}

TEST_F(FormattingTest, ReadWholeNumberFollowsTheRules) {
    // Numbers lose their fraction toward zero, so -2.9 gives -2, but text must be a whole number
    // already: "2.5" gives nothing where 2.5 gives 2. Spaces around the digits and one sign are
    // accepted. Values beyond the range stop at its ends, as 18446744073709551615 does at
    // LLONG_MAX, instead of wrapping round.
    const std::vector<std::pair<Json, std::optional<long long>>> cases = {
        {5, 5}, {-5, -5}, {2.9, 2}, {-2.9, -2}, {0.99, 0}, {true, 1}, {false, 0},
        {"12", 12}, {"  12 ", 12}, {"\t7\n", 7}, {"+3", 3}, {"-4", -4}, {"007", 7},
        {"three", std::nullopt}, {"2.5", std::nullopt}, {"1e3", std::nullopt},
        {"", std::nullopt}, {"  ", std::nullopt}, {"+", std::nullopt}, {"1 2", std::nullopt},
        {nullptr, std::nullopt}, {Json::array(), std::nullopt}, {Json::object(), std::nullopt},
        {"99999999999999999999", LLONG_MAX}, {"-99999999999999999999", LLONG_MIN},
        {1e300, LLONG_MAX}, {-1e300, LLONG_MIN}, {18446744073709551615ull, LLONG_MAX},
        {"-9223372036854775808", LLONG_MIN}, {"9223372036854775807", LLONG_MAX},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(read_whole_number(value), expected) << value.dump();
    }
}

TEST_F(FormattingTest, ValueToTextWritesLikePython) {
    // A double keeps its ".0" so that 2.0 and 2 stay apart, and small or large ones change to an
    // exponent of at least two digits: 0.0001 stays plain, 1.5e-7 becomes 1.5e-07. Text is bare on
    // its own but quoted inside an array or object, with double quotes when it contains an
    // apostrophe.
    const std::vector<std::pair<Json, std::string>> cases = {
        {"abc", "abc"}, {"", ""}, {1, "1"}, {-12, "-12"}, {18446744073709551615ull, "18446744073709551615"},
        {2.5, "2.5"}, {2.0, "2.0"}, {-0.5, "-0.5"}, {0.1, "0.1"}, {1e16, "1e+16"},
        {1.5e-7, "1.5e-07"}, {0.0001, "0.0001"}, {123456789012345.0, "123456789012345.0"},
        {true, "True"}, {false, "False"}, {nullptr, "None"},
        {Json::array({1, "b", nullptr, true}), "[1, 'b', None, True]"},
        {Json{{"a", nullptr}, {"b", Json::array({2.5})}}, "{'a': None, 'b': [2.5]}"},
        {Json::array({"it's"}), "[\"it's\"]"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(value_to_text(value), expected) << value.dump();
    }
}

// ---- Catalogue ----------------------------------------------------------------------

TEST_F(FormattingTest, CatalogueConstants) {
    EXPECT_EQ(AUDIO_OUTPUT_FORMAT_KEYS,
              (std::vector<std::string>{"mp3", "aac", "m4b", "wav", "flac", "alac", "ogg", "opus", "wma"}));
    // The video list must be the two containers followed by the full audio list in its own order,
    // so a new audio format has to appear in both.
    std::vector<std::string> video = {"mp4", "mkv"};
    video.insert(video.end(), AUDIO_OUTPUT_FORMAT_KEYS.begin(), AUDIO_OUTPUT_FORMAT_KEYS.end());
    EXPECT_EQ(VIDEO_OUTPUT_FORMAT_KEYS, video);
    // The defaults and the key list must name the same formats in the same order; the store tests
    // below build their expected order from the key list.
    EXPECT_EQ(member_names(DEFAULT_FORMAT_SETTINGS()), FORMAT_SETTINGS_KEYS);
    EXPECT_EQ(get_container_audio_codec_options("mp4"), (std::vector<std::string>{"aac", "mp3"}));
    EXPECT_EQ(get_container_audio_codec_options("mkv"),
              (std::vector<std::string>{"aac", "mp3", "opus", "flac"}));
    // A format that is not a container gives an empty list, not an error. The snapshot test relies
    // on containers alone having codec choices.
    EXPECT_TRUE(get_container_audio_codec_options("mp3").empty());
    EXPECT_EQ(IMAGE_RESIZE_OPTIONS[1].label, "4K (3840\u00D72160)");
    EXPECT_EQ(VIDEO_PRESET_PROFILE_SETTINGS.size(), 5u);
}

TEST_F(FormattingTest, DefaultRecordsHaveTheExactMemberOrder) {
    using V = std::vector<std::string>;
    // Shared by mp3, aac and m4b, which offer both a bitrate and a quality and so need a rate mode
    // to choose between them.
    const V lossy = {"audio_mode", "audio_normalize_streaming", "rate_mode", "audio_bitrate",
                     "audio_qscale", "audio_sample_rate", "audio_channels"};
    const V container = {"video_mode", "video_preset_profile", "video_crf", "video_encoder_preset",
                         "video_profile", "video_pixel_format", "audio_mode", "audio_codec",
                         "audio_normalize_streaming", "rate_mode", "audio_bitrate", "audio_qscale",
                         "audio_sample_rate", "audio_channels"};
    // The members differ with what a format can be set to: ogg has a quality but no bitrate or
    // rate mode, wma has a bitrate but no quality, and of the lossless three only flac has a
    // compression level. None of these lists has a summary, which is added when the store is
    // built.
    const std::map<std::string, V> expected = {
        {"mp3", lossy},
        {"aac", lossy},
        {"m4b", lossy},
        {"ogg", {"audio_mode", "audio_normalize_streaming", "audio_qscale", "audio_sample_rate", "audio_channels"}},
        {"wma", {"audio_mode", "audio_normalize_streaming", "audio_bitrate", "audio_sample_rate", "audio_channels"}},
        {"wav", {"audio_mode", "audio_normalize_streaming", "audio_sample_rate", "audio_channels", "audio_bit_depth"}},
        {"flac", {"audio_mode", "audio_normalize_streaming", "audio_sample_rate", "audio_channels", "audio_bit_depth",
                  "flac_compression"}},
        {"alac", {"audio_mode", "audio_normalize_streaming", "audio_sample_rate", "audio_channels", "audio_bit_depth"}},
        {"mp4", container},
        {"mkv", container},
        {"jpeg", {"image_quality", "image_resize"}},
        {"png", {"image_compression", "image_resize"}},
        {"webp", {"image_quality", "image_lossless", "image_resize"}},
        {"tiff", {"image_compression", "image_resize"}},
        {"bmp", {"image_resize"}},
    };
    for (const auto& [key, names] : expected) {
        EXPECT_EQ(member_names(DEFAULT_FORMAT_SETTINGS().at(key)), names) << key;
    }
    const Json& defaults = DEFAULT_FORMAT_SETTINGS();
    // Qualities, crf and compression levels are numbers, while bitrates and channels are text such
    // as "128k" and "original". Tiff is the exception, as its compression is a name.
    EXPECT_EQ(defaults["mp3"]["audio_qscale"], 0);
    EXPECT_EQ(defaults["m4b"]["audio_bitrate"], "128k");
    EXPECT_EQ(defaults["ogg"]["audio_qscale"], 6);
    EXPECT_EQ(defaults["wma"]["audio_bitrate"], "128k");
    EXPECT_EQ(defaults["flac"]["flac_compression"], 5);
    EXPECT_EQ(defaults["wav"]["audio_channels"], "original");
    EXPECT_EQ(defaults["mkv"]["video_crf"], 22);
    EXPECT_EQ(defaults["tiff"]["image_compression"], "lzw");
    EXPECT_EQ(defaults["webp"]["image_lossless"], false);
}

TEST_F(FormattingTest, DefaultStoreHasTheExactKeyOrder) {
    // Format records come first, then the global settings in the order written here. Both parts
    // are compared by position, so a new setting has to be added at its exact place.
    std::vector<std::string> expected = FORMAT_SETTINGS_KEYS;
    for (const char* key :
         {"last_format_audio", "last_format_video", "last_format_image", "output_mode", "custom_output_path",
          "support_user_email", "existing_output_policy", "open_output_folder_after_batch",
          "preserve_folder_structure", "max_concurrent_jobs", "ffmpeg_threads", "continue_on_error",
          "check_updates_on_startup", "include_prereleases", "preserve_metadata", "cutter_announce_transport",
          "cutter_announce_position", "m4b_chapter_naming", "ui_language", "install_id", "seen_announcements"}) {
        expected.push_back(key);
    }
    const Json store = build_default_settings_store();
    EXPECT_EQ(member_names(store), expected);
    // The same order once written out and read back.
    EXPECT_EQ(member_names(Json::parse(store.dump())), expected);
    // The first 16 names are the format records, and what follows must be the global defaults
    // alone. A new format moves this offset, and also the positions used in
    // FormatMembersOfTheStore.
    EXPECT_EQ(member_names(APP_DEFAULT_SETTINGS()),
              std::vector<std::string>(expected.begin() + 16, expected.end()));
    EXPECT_EQ(store["ffmpeg_threads"], "auto");
    EXPECT_EQ(store["max_concurrent_jobs"], 2);
    EXPECT_EQ(store["seen_announcements"], Json::array());
    for (const auto& key : FORMAT_SETTINGS_KEYS) {
        EXPECT_TRUE(store[key].contains("summary")) << key;
        // The summary is added after the record's own members, so it has to be the last name.
        EXPECT_EQ(member_names(store[key]).back(), "summary") << key;
    }
}

TEST_F(FormattingTest, DefaultSummariesOfEveryRecord) {
    // The lossless formats show no channels because their default is "original", which their
    // summary leaves out. Container summaries also leave channels out and put the video part
    // before the audio part.
    const std::map<std::string, std::string> expected = {
        {"mp3", "CBR 192k / Stereo"},
        {"aac", "CBR 192k / Stereo"},
        {"m4b", "CBR 128k / Stereo"},
        {"ogg", "VBR Q6 / Stereo"},
        {"opus", "Bitrate 128k / Stereo"},
        {"wma", "CBR 128k / Stereo"},
        {"wav", "Lossless"},
        {"flac", "Lossless"},
        {"alac", "Lossless"},
        {"mp4", "H.264 CRF 22 / Audio: AAC CBR 192k"},
        {"mkv", "H.264 CRF 22 / Audio: AAC CBR 192k"},
        {"jpeg", "Quality 85"},
        {"png", "Compression 6"},
        {"webp", "Quality 80"},
        {"tiff", "Compression lzw"},
        {"bmp", "Uncompressed"},
    };
    const Json store = build_default_settings_store();
    // Stops the test when a format is added without its expected summary here, which the loop
    // alone would not notice.
    ASSERT_EQ(expected.size(), FORMAT_SETTINGS_KEYS.size());
    for (const auto& [key, summary] : expected) {
        EXPECT_EQ(store[key]["summary"], summary) << key;
        // The default record carries no summary of its own, so this checks that the text is worked
        // out from the settings and agrees with the one placed in the store.
        EXPECT_EQ(build_format_summary(key, DEFAULT_FORMAT_SETTINGS()[key]), summary) << key;
    }
}

// ---- Store normalisation ------------------------------------------------------------

TEST_F(FormattingTest, EmptyMapAndNonMapGiveTheDefaultStore) {
    const Json defaults = build_default_settings_store();
    // Comparing the written text is stricter than comparing values: member order counts, and so
    // does the form of a number, since 22 and 22.0 are equal as Json values but are written
    // differently.
    EXPECT_EQ(normalize_settings_store(Json::object()).dump(), defaults.dump());
    // A stored value that is not an object counts as an empty store and is not reported as an
    // error.
    for (const Json& value : {Json(nullptr), Json(5), Json("text"), Json::array({1, 2})}) {
        EXPECT_EQ(normalize_settings_store(value).dump(), defaults.dump()) << value.dump();
    }
}

TEST_F(FormattingTest, MaxConcurrentJobs) {
    // The range is 1 to 4 and the default 2. A readable number outside the range goes to the
    // nearest end, so 9 gives 4 and "0" gives 1, while a value that cannot be read gives 2. True
    // gives 1 because it reads as the whole number 1.
    const std::vector<std::pair<Json, int>> cases = {
        {9, 4}, {"0", 1}, {"three", 2}, {2.9, 2}, {-3, 1}, {" 3 ", 3}, {nullptr, 2}, {true, 1}, {Json::array(), 2},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(normalized_with("max_concurrent_jobs", value)["max_concurrent_jobs"], expected) << value.dump();
    }
}

TEST_F(FormattingTest, FfmpegThreads) {
    // Fixes the upper limit, so that 64 gives 8 on any machine.
    _set_detected_cpu_threads_override(8);
    // The word "auto" is accepted in any case, and anything that is not a number also becomes
    // "auto". Numbers are cut to whole ones and kept between 1 and the detected count: 3.7 gives
    // 3, and -2 gives 1.
    const std::vector<std::pair<Json, Json>> cases = {
        {"AUTO", "auto"}, {"Auto", "auto"}, {"auto", "auto"}, {64, 8}, {0, 1}, {"x", "auto"},
        {"4", 4}, {3.7, 3}, {nullptr, "auto"}, {-2, 1},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(normalized_with("ffmpeg_threads", value)["ffmpeg_threads"], expected) << value.dump();
    }
    EXPECT_EQ(get_detected_cpu_threads(), 8);
    EXPECT_EQ(get_ffmpeg_thread_values(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    _set_detected_cpu_threads_override(std::nullopt);
    // Without the override the count comes from the machine, so only its lower limit and its
    // agreement with the list can be checked.
    EXPECT_GE(get_detected_cpu_threads(), 1);
    EXPECT_EQ(static_cast<int>(get_ffmpeg_thread_values().size()), get_detected_cpu_threads());
}

TEST_F(FormattingTest, VideoPresetProfileOfContainers) {
    struct Case {
        std::string format;
        Json record;
        std::string profile;
        int crf;
    };
    // Matching values win over the stored name: "custom" with the four values of balanced becomes
    // "balanced", and "high_quality" with crf 30 matches nothing and becomes "custom". When
    // nothing matches, a missing name gives "custom", but an empty or unknown one gives "balanced"
    // with its crf of 30 kept. The name is trimmed before it is compared.
    const std::vector<Case> cases = {
        {"mp4", Json{{"video_crf", 23}, {"video_encoder_preset", "veryfast"}}, "fast_encode", 23},
        {"mp4", Json{{"video_preset_profile", "high_quality"}, {"video_crf", 30}}, "custom", 30},
        {"mkv",
         Json{{"video_preset_profile", "custom"}, {"video_crf", 22}, {"video_encoder_preset", "medium"},
              {"video_profile", "high"}, {"video_pixel_format", "yuv420p"}},
         "balanced", 22},
        {"mp4", Json{{"video_crf", 30}}, "custom", 30},
        {"mp4", Json{{"video_preset_profile", ""}, {"video_crf", 30}}, "balanced", 30},
        {"mp4", Json{{"video_preset_profile", "  custom "}, {"video_crf", 30}}, "custom", 30},
        {"mp4", Json{{"video_preset_profile", "nonsense"}, {"video_crf", 30}}, "balanced", 30},
        {"mp4", Json{{"video_crf", 18}, {"video_encoder_preset", "slow"}}, "high_quality", 18},
        {"mp4", Json{{"video_crf", 23}}, "compatible", 23},
        {"mkv", Json{{"video_crf", 28}}, "small_file", 28},
        // crf read as a whole number; out of range or unreadable gives 22.
        {"mp4", Json{{"video_crf", "18"}, {"video_encoder_preset", "slow"}}, "high_quality", 18},
        {"mp4", Json{{"video_crf", 52}}, "balanced", 22},
        {"mp4", Json{{"video_crf", -1}}, "balanced", 22},
        {"mp4", Json{{"video_crf", "soft"}}, "balanced", 22},
        {"mp4", Json{{"video_crf", 28.9}}, "small_file", 28},
    };
    for (const auto& c : cases) {
        const Json record = normalize_format_settings(c.format, c.record);
        EXPECT_EQ(record["video_preset_profile"], c.profile) << c.record.dump();
        EXPECT_EQ(record["video_crf"], c.crf) << c.record.dump();
        // Needed beside the equality check, because Json treats 28.0 and 28 as equal; a crf of
        // 28.9 has to be stored as the integer 28.
        EXPECT_TRUE(record["video_crf"].is_number_integer());
    }
}

TEST_F(FormattingTest, ContainerVideoValuesOutsideTheirListsFallBack) {
    // Each bad value is replaced on its own, and only then is the profile worked out. With the
    // missing crf filled in as 22, all four values are those of balanced, which is why the profile
    // ends up with that name.
    const Json record = normalize_format_settings(
        "mp4", Json{{"video_encoder_preset", "ultrafast"}, {"video_profile", 5}, {"video_pixel_format", "rgb24"}});
    EXPECT_EQ(record["video_encoder_preset"], "medium");
    EXPECT_EQ(record["video_profile"], "high");
    EXPECT_EQ(record["video_pixel_format"], "yuv420p");
    EXPECT_EQ(record["video_preset_profile"], "balanced");
}

TEST_F(FormattingTest, MatchingProfileNeedsSameTypeAndValue) {
    Json settings = {{"video_crf", 22}, {"video_encoder_preset", "medium"}, {"video_profile", "high"},
                     {"video_pixel_format", "yuv420p"}};
    EXPECT_EQ(get_matching_video_preset_profile(settings), "balanced");
    // 22.0 equals 22 as a Json value, so a match by equality alone would accept it. The type is
    // compared as well, and the text "22" fails for the same reason.
    settings["video_crf"] = 22.0;
    EXPECT_EQ(get_matching_video_preset_profile(settings), std::nullopt);
    settings["video_crf"] = "22";
    EXPECT_EQ(get_matching_video_preset_profile(settings), std::nullopt);
    settings["video_crf"] = Json::parse("22");  // unsigned after parsing: still an integer
    EXPECT_EQ(get_matching_video_preset_profile(settings), "balanced");
    // An object without the members, or a value that is no object at all, matches nothing and
    // raises no error.
    EXPECT_EQ(get_matching_video_preset_profile(Json::object()), std::nullopt);
    EXPECT_EQ(get_matching_video_preset_profile(Json(3)), std::nullopt);
}

TEST_F(FormattingTest, EffectiveAudioCodec) {
    struct Case {
        std::string format;
        Json settings;
        std::string codec;
    };
    // A container takes the stored codec in lower case if its own list has it and otherwise "aac",
    // so "opus" holds for mkv but not for mp4. The key "mov" has no such list and passes on
    // whatever text it is given, in lower case, with "aac" for an empty one. Audio formats answer
    // with their own key and ignore the stored codec, so m4b stays m4b beside "mp3".
    const std::vector<Case> cases = {
        {"mkv", Json{{"audio_codec", "OPUS"}}, "opus"},
        {"mp4", Json{{"audio_codec", "opus"}}, "aac"},
        {"mp4", Json{{"audio_codec", "MP3"}}, "mp3"},
        {"mkv", Json{{"audio_codec", "flac"}}, "flac"},
        {"mkv", Json{{"audio_codec", ""}}, "aac"},
        {"mkv", Json::object(), "aac"},
        {"mkv", Json{{"audio_codec", nullptr}}, "aac"},
        {"mkv", Json{{"audio_codec", 7}}, "aac"},
        {"mov", Json{{"audio_codec", "PCM_S16LE"}}, "pcm_s16le"},
        {"mov", Json{{"audio_codec", ""}}, "aac"},
        {"m4b", Json{{"audio_codec", "mp3"}}, "m4b"},
        {"flac", Json::object(), "flac"},
        {"mp3", Json(nullptr), "mp3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_effective_audio_codec(c.format, c.settings), c.codec) << c.format << " " << c.settings.dump();
    }
    // Normalising stores the codec that is really used, not the text it was given, so later
    // readers find it in lower case and within the container's list.
    EXPECT_EQ(normalize_format_settings("mkv", Json{{"audio_codec", "OPUS"}})["audio_codec"], "opus");
    EXPECT_EQ(normalize_format_settings("mp4", Json{{"audio_codec", "opus"}})["audio_codec"], "aac");
}

TEST_F(FormattingTest, ImageRecords) {
    struct Case {
        std::string format;
        Json record;
        std::string key;
        Json expected;
    };
    // Quality and png compression move to the nearest end of their range, 1 to 100 and 0 to 9,
    // unlike crf, which returns to its default when out of range. Only unreadable values give the
    // format's default, 85 for jpeg and 80 for webp. Tiff names are read in any case, and "none"
    // is stored as "raw". A resize value has to be one of the offered texts, so "640x480" becomes
    // "original".
    const std::vector<Case> cases = {
        {"tiff", Json{{"image_compression", "NONE"}}, "image_compression", "raw"},
        {"tiff", Json{{"image_compression", "Deflate"}}, "image_compression", "deflate"},
        {"tiff", Json{{"image_compression", "zip"}}, "image_compression", "lzw"},
        {"tiff", Json{{"image_compression", 3}}, "image_compression", "lzw"},
        {"jpeg", Json{{"image_quality", 0}}, "image_quality", 1},
        {"jpeg", Json{{"image_quality", "good"}}, "image_quality", 85},
        {"jpeg", Json{{"image_quality", 250}}, "image_quality", 100},
        {"jpeg", Json{{"image_quality", " 70 "}}, "image_quality", 70},
        {"webp", Json{{"image_quality", "bad"}}, "image_quality", 80},
        {"webp", Json{{"image_lossless", "false"}}, "image_lossless", true},
        {"webp", Json{{"image_lossless", 0}}, "image_lossless", false},
        {"png", Json{{"image_compression", 12}}, "image_compression", 9},
        {"png", Json{{"image_compression", -1}}, "image_compression", 0},
        {"png", Json{{"image_compression", "x"}}, "image_compression", 6},
        {"bmp", Json{{"image_resize", "640x480"}}, "image_resize", "original"},
        {"jpeg", Json{{"image_resize", "1920x1080"}}, "image_resize", "1920x1080"},
        {"png", Json{{"image_resize", 800}}, "image_resize", "original"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_format_settings(c.format, c.record)[c.key], c.expected)
            << c.format << " " << c.record.dump();
    }
    // The summary is built from the corrected value, so it says "raw" and not the "NONE" that was
    // passed in.
    EXPECT_EQ(normalize_format_settings("tiff", Json{{"image_compression", "NONE"}})["summary"], "Compression raw");
    EXPECT_EQ(normalize_format_settings("webp", Json{{"image_lossless", true}})["summary"], "Lossless");
}

TEST_F(FormattingTest, FormatMembersOfTheStore) {
    Json stored = Json::object();
    // A format record that is not an object is replaced by that format's whole default record.
    stored["mp3"] = 5;
    stored["zz_custom"] = Json{{"kept", true}};
    // Members that the format does not know, such as "extra", are kept beside the normalised ones.
    stored["aac"] = Json{{"rate_mode", "vbr"}, {"audio_qscale", 4}, {"extra", "kept"}};
    stored["aardvark"] = "also kept";
    const Json store = normalize_settings_store(stored);
    EXPECT_EQ(store["mp3"], build_default_settings_store()["mp3"]);
    EXPECT_EQ(store["zz_custom"], (Json{{"kept", true}}));
    EXPECT_EQ(store["aac"]["extra"], "kept");
    EXPECT_EQ(store["aac"]["summary"], "VBR Q4 / Stereo");
    // Unknown members follow the global keys, in their stored order.
    const auto names = member_names(store);
    // 16 format records, 21 global settings and the two unknown members. The unknown ones
    // therefore start at position 16 + 21 = 37, and "zz_custom" comes before "aardvark" because
    // the order is that of storing, not of the alphabet.
    ASSERT_EQ(names.size(), 16u + 21u + 2u);
    EXPECT_EQ(names[37], "zz_custom");
    EXPECT_EQ(names[38], "aardvark");
    // ...and are written back.
    EXPECT_EQ(Json::parse(store.dump())["aardvark"], "also kept");
}

TEST_F(FormattingTest, GlobalFlags) {
    // Flags follow the truth rule of read_flag, so the text "false" turns a setting on. A null is
    // a value and gives false, even for continue_on_error, whose default is true; only a missing
    // member takes the default.
    const std::vector<std::tuple<std::string, Json, bool>> cases = {
        {"continue_on_error", "false", true},
        {"continue_on_error", 0, false},
        {"continue_on_error", nullptr, false},
        {"check_updates_on_startup", "", false},
        {"include_prereleases", Json::array({1}), true},
        {"preserve_metadata", 1, true},
        {"open_output_folder_after_batch", "yes", true},
        {"cutter_announce_transport", Json::object(), false},
        {"cutter_announce_position", 0.0, false},
        {"preserve_folder_structure", true, true},
    };
    for (const auto& [key, value, expected] : cases) {
        EXPECT_EQ(normalized_with(key, value)[key], expected) << key << " " << value.dump();
    }
    // Absent gives the default.
    const Json store = normalize_settings_store(Json::object());
    EXPECT_EQ(store["continue_on_error"], true);
    EXPECT_EQ(store["include_prereleases"], false);
}

TEST_F(FormattingTest, GlobalChoices) {
    // Each last format is checked against the list of its own tab, so "ogg" is accepted for video,
    // where audio can be extracted, but "mp4" is refused for audio. These names must match
    // exactly, and "PNG" falls back to "jpeg", while the language is trimmed and put in lower case
    // first. The output path is not checked and keeps even the number 42; install_id is turned
    // into text, with null giving an empty one.
    const std::vector<std::tuple<std::string, Json, Json>> cases = {
        {"last_format_audio", "flac", "flac"},
        {"last_format_audio", "mp4", "mp3"},
        {"last_format_video", "ogg", "ogg"},
        {"last_format_video", "jpeg", "mp4"},
        {"last_format_image", "webp", "webp"},
        {"last_format_image", "PNG", "jpeg"},
        {"output_mode", "ask", "ask"},
        {"output_mode", 1, "source"},
        {"existing_output_policy", "skip", "skip"},
        {"existing_output_policy", "delete", "rename"},
        {"m4b_chapter_naming", "numbered", "numbered"},
        {"m4b_chapter_naming", "by_title", "title_or_number"},
        {"custom_output_path", 42, 42},
        {"support_user_email", "me@example.invalid", "me@example.invalid"},
        {"ui_language", "FR ", "fr"},
        {"ui_language", "de", "auto"},
        {"ui_language", "", "auto"},
        {"ui_language", nullptr, "auto"},
        {"install_id", "abc123", "abc123"},
        {"install_id", 12, "12"},
        {"install_id", nullptr, ""},
        {"install_id", "", ""},
    };
    for (const auto& [key, value, expected] : cases) {
        EXPECT_EQ(normalized_with(key, value)[key], expected) << key << " " << value.dump();
    }
}

TEST_F(FormattingTest, SeenAnnouncements) {
    // Anything but an array gives an empty list. Inside an array no entry is dropped: each becomes
    // text by the rules of value_to_text, so true is stored as "True" and null as "None".
    EXPECT_EQ(normalized_with("seen_announcements", "abc")["seen_announcements"], Json::array());
    EXPECT_EQ(normalized_with("seen_announcements", Json::array({1, "b"}))["seen_announcements"],
              Json::array({"1", "b"}));
    EXPECT_EQ(normalized_with("seen_announcements", Json::object())["seen_announcements"], Json::array());
    EXPECT_EQ(normalized_with("seen_announcements", Json::array({true, nullptr, 2.5}))["seen_announcements"],
              Json::array({"True", "None", "2.5"}));
}

TEST_F(FormattingTest, TransientKeysAreRemoved) {
    Json stored = {{"debug_enabled", true}, {"session_restore_pending", true}, {"debug_restore_pending", 1},
                   {"kept", 1}};
    // The three keys go whatever they hold, true or 1. Other unknown members stay, so the removal
    // has to work from a list of names and not from what is unknown.
    const Json store = normalize_settings_store(stored);
    EXPECT_FALSE(store.contains("debug_enabled"));
    EXPECT_FALSE(store.contains("session_restore_pending"));
    EXPECT_FALSE(store.contains("debug_restore_pending"));
    EXPECT_TRUE(store.contains("kept"));
    EXPECT_FALSE(Json::parse(store.dump()).contains("debug_enabled"));
}

TEST_F(FormattingTest, ArgumentIsNotChanged) {
    // Holds values that normalising is known to alter: 9 is lowered to 4, the mp3 record gains its
    // missing members and debug_enabled is removed. A change made in place would therefore show in
    // the written text.
    const Json stored = {{"max_concurrent_jobs", 9}, {"mp3", {{"audio_channels", "1"}}}, {"debug_enabled", true}};
    const Json copy = stored;
    (void)normalize_settings_store(stored);
    EXPECT_EQ(stored.dump(), copy.dump());
}

TEST_F(FormattingTest, NormalisingANormalisedStoreChangesNothing) {
    // With four threads detected, the stored 64 becomes 4 in the first pass and has to stay 4 in
    // the second, on any machine.
    _set_detected_cpu_threads_override(4);
    // The second store mixes values that the first pass must change, such as a profile name that
    // does not fit its crf, a codec in capitals and the number 3 stored as text. Its container
    // records avoid the empty or unknown profile names, which settle only after a second pass and
    // have their own test below.
    const std::vector<Json> inputs = {
        Json::object(),
        Json{{"mp4", {{"video_crf", 30}, {"video_preset_profile", "high_quality"}}},
             {"mkv", {{"video_preset_profile", "custom"}, {"video_crf", 30}, {"audio_codec", "OPUS"}}},
             {"tiff", {{"image_compression", "NONE"}}},
             {"zz", Json::array({1, 2})},
             {"max_concurrent_jobs", "3"},
             {"ffmpeg_threads", 64},
             {"seen_announcements", Json::array({1, "b"})},
             {"debug_enabled", true},
             {"mp3", {{"rate_mode", "abr"}, {"audio_bitrate", "256k"}, {"audio_normalize_streaming", "yes"}}},
             {"ogg", {{"audio_qscale", 8}, {"rate_mode", "cbr"}, {"audio_bitrate", "192k"}}}},
    };
    for (const auto& input : inputs) {
        const Json once = normalize_settings_store(input);
        const Json twice = normalize_settings_store(once);
        EXPECT_EQ(twice.dump(), once.dump()) << input.dump();
    }
    // Each format is also checked on its own, starting from an empty record, where the first pass
    // fills in all the defaults and the summary.
    for (const auto& key : FORMAT_SETTINGS_KEYS) {
        const Json once = normalize_format_settings(key, Json::object());
        EXPECT_EQ(normalize_format_settings(key, once).dump(), once.dump()) << key;
    }
}

// The one record that needs two passes: a container record whose
// profile name is empty or unknown and whose values match no profile is
// labelled "balanced" with its own values kept; normalised again, "balanced"
// is a profile key whose values no longer match, so it becomes "custom", and
// stays so from then on.
TEST_F(FormattingTest, UnknownProfileNameSettlesOnCustomAfterTwoPasses) {
    const Json once = normalize_format_settings("mkv", Json{{"video_preset_profile", ""}, {"video_crf", 30}});
    EXPECT_EQ(once["video_preset_profile"], "balanced");
    const Json twice = normalize_format_settings("mkv", once);
    EXPECT_EQ(twice["video_preset_profile"], "custom");
    EXPECT_EQ(twice["video_crf"], 30);
    EXPECT_EQ(normalize_format_settings("mkv", twice).dump(), twice.dump());
}

TEST_F(FormattingTest, UnknownFormatKeyIsACallersError) {
    // Bad values inside a record are repaired, but a key without a default record throws. Code
    // that takes a key from outside must check it first, even though labels and the effective
    // codec do accept "mov".
    EXPECT_THROW(normalize_format_settings("mov", Json::object()), std::invalid_argument);
}

TEST_F(FormattingTest, NormalisationNeverThrowsOnOddValues) {
    // One or more values of each Json kind, among them numbers outside the usual ranges and an
    // array with nested contents.
    const std::vector<Json> odd = {nullptr, true, 0, -1, 2.5, "", "x", Json::array(), Json::object(),
                                   Json::array({nullptr, Json::object()})};
    for (const auto& key : FORMAT_SETTINGS_KEYS) {
        // Each member is tried on all formats, also where it does not belong, such as
        // image_quality on mp3. With 16 formats, 15 members and 10 values this makes 2400 records.
        for (const auto& member : {"audio_mode", "rate_mode", "audio_bitrate", "audio_qscale", "audio_channels",
                                   "audio_codec", "video_mode", "video_crf", "video_preset_profile",
                                   "image_quality", "image_compression", "image_lossless", "image_resize",
                                   "audio_normalize_streaming", "summary"}) {
            for (const auto& value : odd) {
                // The summary has to be text even when the odd value was stored as the summary
                // itself, so it must be built anew and not taken over from the record.
                EXPECT_NO_THROW({
                    const Json record = normalize_format_settings(key, Json{{member, value}});
                    EXPECT_TRUE(record["summary"].is_string());
                }) << key << " " << member << " " << value.dump();
            }
        }
    }
    for (const auto& value : odd) {
        // The names are read from the defaults, so a new global setting is tried here without a
        // change to this test.
        for (const auto& global : member_names(APP_DEFAULT_SETTINGS())) {
            EXPECT_NO_THROW(normalized_with(global, value)) << global << " " << value.dump();
        }
    }
}

// ---- Labels ----------------------------------------------------------------

TEST_F(FormattingTest, FormatLabels) {
    // An audio format is worded differently on the video tab, where it means extracting the sound,
    // while the containers keep one label, even for a context that is not known. A key without a
    // label in the given context, such as mp3 under "image", and an unknown key such as "xyz" both
    // give the key in capitals.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"mp3", "audio", "MP3 - Audio"},
        {"mp3", "video", "MP3 - Audio (Extract)"},
        {"aac", "audio", "AAC - Audio (M4A)"},
        {"aac", "video", "AAC - Audio (Extract)"},
        {"m4b", "audio", "M4B - Audiobook (Chapters)"},
        {"m4b", "video", "M4B - Audio (Extract)"},
        {"wav", "audio", "WAV - Audio (Lossless)"},
        {"wav", "video", "WAV - Audio (Extract)"},
        {"flac", "audio", "FLAC - Audio (Lossless)"},
        {"flac", "video", "FLAC - Audio (Extract)"},
        {"alac", "audio", "ALAC - Audio (Apple Lossless)"},
        {"alac", "video", "ALAC - Audio (Extract)"},
        {"ogg", "audio", "OGG - Audio (Vorbis)"},
        {"ogg", "video", "OGG - Audio (Extract)"},
        {"wma", "audio", "WMA - Audio (Legacy)"},
        {"wma", "video", "WMA - Audio (Extract)"},
        {"mp4", "audio", "MP4 - Video (H.264)"},
        {"mp4", "video", "MP4 - Video (H.264)"},
        {"mkv", "video", "MKV - Video"},
        {"mkv", "other", "MKV - Video"},
        {"jpeg", "image", "JPEG - Image"},
        {"png", "image", "PNG - Image (Lossless)"},
        {"webp", "image", "WebP - Image"},
        {"tiff", "image", "TIFF - Image (Lossless)"},
        {"bmp", "image", "BMP - Image (Uncompressed)"},
        {"mp3", "image", "MP3"},
        {"jpeg", "audio", "JPEG"},
        {"mov", "video", "MOV"},
        {"xyz", "audio", "XYZ"},
    };
    for (const auto& [key, context, label] : cases) {
        EXPECT_EQ(build_format_label(key, context), label) << key << " " << context;
    }
    // Without a context the audio wording is used.
    EXPECT_EQ(build_format_label("mp3"), "MP3 - Audio");
    EXPECT_EQ(build_image_format_label("webp"), "WebP - Image");
    EXPECT_EQ(build_image_format_label("gif"), "GIF");
}

TEST_F(FormattingTest, CodecLabels) {
    // Opus has a spelling of its own; the other results equal the key in capitals, including that
    // of a codec with no format here such as pcm_s16le. An empty key gives an empty label.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"aac", "AAC"}, {"mp3", "MP3"}, {"opus", "Opus"}, {"flac", "FLAC"}, {"wav", "WAV"},
        {"alac", "ALAC"}, {"ogg", "OGG"}, {"wma", "WMA"}, {"pcm_s16le", "PCM_S16LE"}, {"", ""},
    };
    for (const auto& [key, label] : cases) EXPECT_EQ(get_audio_codec_label(key), label) << key;
}

// ---- Summaries ----------------------------------------------------------------

TEST_F(FormattingTest, Summaries) {
    struct Case {
        std::string format;
        Json record;
        std::string summary;
    };
    // The parts come in a fixed order: rate, channels, then normalising. Copying the audio
    // replaces all of them, so a stored normalising flag is not shown. Channels are compared as
    // text, which is why the number 2 reads as "Original Channels". When vbr is chosen without a
    // quality, aac and m4b show Q3 but mp3 and wma Q0. Containers leave out channels, and Opus
    // inside mkv shows only its bitrate.
    const std::vector<Case> cases = {
        {"mp3", Json{{"rate_mode", "vbr"}, {"audio_qscale", 2}, {"audio_channels", "1"}}, "VBR Q2 / Mono"},
        {"mp3", Json{{"rate_mode", "abr"}, {"audio_bitrate", "256k"}, {"audio_normalize_streaming", true}},
         "ABR 256k / Stereo / Normalized -16 LUFS"},
        {"wav", Json{{"audio_channels", "2"}}, "Lossless / Stereo"},
        {"wav", Json{{"audio_channels", "original"}}, "Lossless"},
        {"alac", Json{{"audio_channels", "1"}}, "Lossless / Mono"},
        {"flac", Json{{"audio_mode", "copy"}, {"audio_normalize_streaming", true}}, "Copy"},
        {"mkv",
         Json{{"audio_codec", "opus"}, {"audio_bitrate", "160k"}, {"video_mode", "copy"},
              {"audio_normalize_streaming", true}},
         "Video: Copy / Audio: Opus 160k / Normalized -16 LUFS"},
        {"mp4", Json{{"audio_codec", "mp3"}, {"rate_mode", "vbr"}, {"audio_qscale", 4}},
         "H.264 CRF 22 / Audio: MP3 VBR Q4"},
        {"mkv", Json{{"audio_codec", "flac"}, {"video_crf", 18}, {"video_encoder_preset", "slow"}},
         "H.264 CRF 18 / Audio: FLAC Lossless"},
        {"mkv", Json{{"audio_mode", "copy"}, {"audio_normalize_streaming", true}}, "H.264 CRF 22 / Audio: Copy"},
        {"mp4", Json{{"video_mode", "copy"}, {"audio_mode", "copy"}}, "Video: Copy / Audio: Copy"},
        {"mp4", Json{{"audio_normalize_streaming", 1}}, "H.264 CRF 22 / Audio: AAC CBR 192k / Normalized -16 LUFS"},
        {"aac", Json{{"rate_mode", "vbr"}}, "VBR Q3 / Stereo"},
        {"m4b", Json{{"audio_channels", "original"}}, "CBR 128k / Original Channels"},
        {"m4b", Json{{"rate_mode", "vbr"}}, "VBR Q3 / Stereo"},
        {"wma", Json{{"rate_mode", "vbr"}}, "VBR Q0 / Stereo"},
        {"mp3", Json{{"audio_mode", "copy"}, {"audio_channels", "1"}}, "Copy"},
        {"mp3", Json{{"audio_channels", 2}}, "CBR 192k / Original Channels"},
        // OGG: Vorbis is driven by quality alone, whatever rate mode is stored.
        {"ogg", Json{{"audio_qscale", 8}, {"rate_mode", "cbr"}, {"audio_bitrate", "192k"}}, "VBR Q8 / Stereo"},
        {"ogg", Json{{"audio_channels", "1"}, {"audio_normalize_streaming", true}}, "VBR Q6 / Mono / Normalized -16 LUFS"},
        {"ogg", Json{{"audio_mode", "copy"}}, "Copy"},
        {"jpeg", Json{{"image_quality", 70}}, "Quality 70"},
        {"webp", Json{{"image_lossless", true}, {"image_quality", 50}}, "Lossless"},
        {"png", Json{{"image_compression", 9}}, "Compression 9"},
        {"tiff", Json{{"image_compression", "packbits"}}, "Compression packbits"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_format_settings(c.format, c.record)["summary"], c.summary)
            << c.format << " " << c.record.dump();
    }
}

TEST_F(FormattingTest, SummariesOfBareRecordsUseDefaults) {
    // These records are not normalised first, so the summary itself has to supply each format's
    // own defaults: an empty mp3 gives 192k and an empty wma 128k. For "gif" there is no default
    // channel setting to find, which leaves "Original Channels".
    const std::vector<std::tuple<std::string, Json, std::string>> cases = {
        {"mp3", Json::object(), "CBR 192k / Stereo"},
        {"wma", Json::object(), "CBR 128k / Stereo"},
        {"flac", Json::object(), "Lossless"},
        {"ogg", Json::object(), "VBR Q6 / Stereo"},
        {"mp4", Json::object(), "H.264 CRF 22 / Audio: AAC CBR 192k"},
        {"mp3", Json{{"rate_mode", "vbr"}}, "VBR Q0 / Stereo"},
        {"jpeg", Json::object(), "Quality 85"},
        {"png", Json::object(), "Compression 6"},
        {"webp", Json::object(), "Quality 80"},
        {"tiff", Json::object(), "Compression lzw"},
        {"bmp", Json::object(), "Uncompressed"},
        // Any key outside the images and containers gets the audio summary.
        {"gif", Json::object(), "CBR 192k / Original Channels"},
    };
    for (const auto& [format, record, summary] : cases) {
        EXPECT_EQ(build_format_summary(format, record), summary) << format << " " << record.dump();
    }
    // The image function does not fall back to the audio summary for an unknown key; it gives the
    // key in capitals.
    EXPECT_EQ(build_image_format_summary("gif", Json::object()), "GIF");
}

TEST_F(FormattingTest, LabelsAndSummariesGoThroughTheTranslation) {
    // Message ids are looked up with their placeholders still in them and filled in afterwards:
    // "CBR {bitrate}" becomes "CBR fr {bitrate}" and then "CBR fr 192k". Text that was filled in
    // first would not be found in this map.
    const std::map<std::string, std::string> french = {
        {"MP3 - Audio", "MP3 - Audio (fr)"}, {"Stereo", "Stéréo"}, {"CBR {bitrate}", "CBR fr {bitrate}"},
        {"AAC", "AAC-fr"}, {"Audio: {summary}", "Audio : {summary}"}, {"WAV", "WAV-fr"},
        {"H.264 CRF {crf}", "H.264 CRF {crf}"},
    };
    // The map is captured by copy because the function stays installed until TearDown, when the
    // locals of this test are already gone. An id that is not in the map comes back unchanged.
    set_translation_function([french](const std::string& id) {
        const auto found = french.find(id);
        return found == french.end() ? id : found->second;
    });
    EXPECT_EQ(build_format_label("mp3"), "MP3 - Audio (fr)");
    EXPECT_EQ(build_format_summary("mp3", Json::object()), "CBR fr 192k / Stéréo");
    // The codec name inside a container summary is translated too, and the finished audio part is
    // then placed in the translated "Audio: {summary}".
    EXPECT_EQ(build_format_summary("mp4", Json::object()), "H.264 CRF 22 / Audio : AAC-fr CBR fr 192k");
    // The map does hold "WAV", so this shows that the label of this codec is not looked up at all.
    EXPECT_EQ(get_audio_codec_label("wav"), "WAV");  // untranslated
    // The store keeps the summary in the language that was active when it was built, so it has to
    // be normalised again after the language changes.
    EXPECT_EQ(build_default_settings_store()["mp3"]["summary"], "CBR fr 192k / Stéréo");
}

// ---- French catalogue ------------------------------------------------------------------

std::map<std::string, std::string> read_po_singles(const std::string& path) {
    // Takes only a msgid and msgstr that each stand on one line; continuation lines and plural
    // forms do not match the prefixes, whose trailing space matters. If the file cannot be opened
    // the loop does not run and the map is empty, which makes the test below fail at its first id.
    std::ifstream in(path);
    std::map<std::string, std::string> entries;
    std::string line;
    std::string msgid;
    // Ties a msgstr to the msgid read before it and is cleared once used, so one id cannot take a
    // second translation.
    bool have_id = false;
    // Keeps what lies between the first and the last quote of the line, so escaped quotes inside
    // do not end the text early.
    auto unquote = [](const std::string& text) {
        const size_t open = text.find('"');
        const size_t close = text.rfind('"');
        std::string out;
        for (size_t i = open + 1; i < close; ++i) {
            // Drops the backslash and keeps the character after it, so \" becomes a plain quote.
            // The limit keeps the step from reaching the closing quote.
            if (text[i] == '\\' && i + 1 < close) ++i;
            out += text[i];
        }
        return out;
    };
    while (std::getline(in, line)) {
        if (line.rfind("msgid ", 0) == 0) {
            msgid = unquote(line);
            have_id = true;
        } else if (line.rfind("msgstr ", 0) == 0 && have_id) {
            entries[msgid] = unquote(line);
            have_id = false;
        }
    }
    return entries;
}

TEST_F(FormattingTest, FrenchCatalogueHasEveryShownText) {
    const auto entries = read_po_singles(std::string(TOVRELLE_SOURCE_DIR) + "/locales/fr/LC_MESSAGES/base.po");
    // A set, because a container has the same label on both tabs and each text needs checking only
    // once.
    std::set<std::string> ids;
    // The video list contains every audio format, so this loop covers the labels of both tabs.
    for (const auto& key : VIDEO_OUTPUT_FORMAT_KEYS) {
        ids.insert(build_format_label(key, "audio"));
        ids.insert(build_format_label(key, "video"));
    }
    for (const auto& key : IMAGE_OUTPUT_FORMAT_KEYS) ids.insert(build_image_format_label(key));
    // The texts with placeholders are written out by hand, since a finished summary such as "CBR
    // 192k" no longer shows the id it came from. A new summary text has to be added here to be
    // checked.
    for (const char* id : {"AAC", "MP3", "Opus", "FLAC", "CBR {bitrate}", "ABR {bitrate}", "VBR Q{quality}",
                           "Bitrate {bitrate}", "Lossless", "Copy", "Stereo", "Mono", "Original Channels",
                           "Normalized -16 LUFS", "Video: Copy", "H.264 CRF {crf}", "Audio: Copy",
                           "Audio: {summary}", "Quality {q}", "Compression {c}", "Uncompressed"}) {
        ids.insert(id);
    }
    for (const auto& id : ids) {
        const auto found = entries.find(id);
        // An ASSERT, because the entry is read in the next line and must exist; the test therefore
        // stops at the first missing text.
        ASSERT_NE(found, entries.end()) << id;
        EXPECT_FALSE(found->second.empty()) << id;
        // Translations keep the placeholder names of their message id.
        for (const char* placeholder : {"{bitrate}", "{quality}", "{crf}", "{summary}", "{q}", "{c}"}) {
            // Both sides are compared, so a placeholder lost in the translation fails, and so does
            // one that appears only there and would never be filled in.
            EXPECT_EQ(id.find(placeholder) != std::string::npos,
                      found->second.find(placeholder) != std::string::npos)
                << id << " -> " << found->second;
        }
    }
}

}  // namespace
