// The settings store: loading normalises, saving replaces the file whole,
// and the getters give the values runs are built from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/settings/config_file.h"
#include "core/base/utf8_path.h"
#include "core/formats/formatting.h"
#include "core/settings/program_settings_store.h"
#include "temp_folder.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;

// The folder is created first because an output stream does not create missing directories. The
// stream is a temporary, so it is flushed and closed when the statement ends and a following
// load() sees the whole text. Binary mode keeps line ends as given, which the byte comparisons
// with read_config() rely on.
void write_config(const std::string& text) {
    fs::create_directories(get_config_dir());
    std::ofstream(get_config_path(), std::ios::binary) << text;
}

// Reads the raw bytes, without parsing. A file that cannot be opened gives an empty string, the
// same as an empty file.
std::string read_config() {
    std::ifstream stream(get_config_path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(SettingsStoreLoad, NothingUsableGivesTheDefaultsAndWritesNothing) {
    // Four ways to be unusable: no text, text that does not parse, and two valid JSON values, a
    // list and a string, that are not objects.
    for (const char* text : {"", "not json {", "[1, 2]", "\"text\""}) {
        SCOPED_TRACE(text);
        testing::TempConfigDir dir;
        write_config(text);
        SettingsStore store;
        // Set before load() so that the comparison below means something: the default audio format
        // is mp3, so a load() that kept the values in memory would leave flac behind and fail.
        store.set_last_format("audio", "flac");
        store.load();
        EXPECT_EQ(store.data(), build_default_settings_store());
        EXPECT_EQ(read_config(), text) << "an unreadable file is left for the user to see";
    }
}

TEST(SettingsStoreLoad, APartialFileIsNormalisedAndWrittenBack) {
    testing::TempConfigDir dir;
    // Each key takes its own route through normalisation: an unknown mode falls back to source, 99
    // comes down to MAX_CONCURRENT_JOBS, the number 0 is read as false, the bad bitrate is settled
    // by the mp3 normaliser, debug_enabled is dropped and my_key is kept.
    write_config(R"({"output_mode": "nowhere", "max_concurrent_jobs": 99, "continue_on_error": 0,
                     "mp3": {"mp3_bitrate": "not a rate"}, "debug_enabled": true, "my_key": [1]})");
    SettingsStore store;
    store.load();
    EXPECT_EQ(store.output_mode(), OutputMode::source);
    EXPECT_EQ(store.max_concurrent_jobs(), MAX_CONCURRENT_JOBS);
    EXPECT_FALSE(store.continue_on_error());
    // The expected record is computed, not spelled out, so this checks that the store applies
    // normalize_format_settings and stays valid when the mp3 defaults change.
    EXPECT_EQ(store.format_settings("mp3"), normalize_format_settings("mp3", Json{{"mp3_bitrate", "not a rate"}}));
    EXPECT_FALSE(store.data().contains("debug_enabled"));
    EXPECT_EQ(store.data()["my_key"], Json::array({1})) << "unknown keys are carried along";
    // Nothing here calls save(), so the file can equal the normalised data only if load() wrote it
    // back.
    EXPECT_EQ(load_raw_config(), store.data());
}

TEST(SettingsStoreLoad, ANormalisedFileIsNotRewritten) {
    testing::TempConfigDir dir;
    SettingsStore defaults;
    // Saving an untouched store gives a file that is already in normalised form. It also has to
    // exist before the next line, as last_write_time throws for a missing file.
    defaults.save();
    const auto written = fs::last_write_time(get_config_path());
    // The time is moved back an hour so that a rewrite is sure to show. Without this, a rewrite
    // within one tick of the file system's clock could leave the same time and go unnoticed.
    fs::last_write_time(get_config_path(), written - std::chrono::hours(1));
    SettingsStore store;
    store.load();
    EXPECT_EQ(fs::last_write_time(get_config_path()), written - std::chrono::hours(1));
}

TEST(SettingsStoreSave, RoundTripsAndReplacesTheFileWhole) {
    testing::TempConfigDir dir;
    // This store never loads the file, so the key "old" must be gone after save(). A save that
    // merged into the existing file would keep it and fail the byte comparison below.
    write_config("{\"old\": true}");
    SettingsStore store;
    store.set_last_format("video", "mkv");
    store.set_format_settings("flac", Json{{"flac_compression", 8}});
    store.save();

    EXPECT_EQ(read_config(), serialize_config(store.data()));
    std::vector<std::string> names;
    // The whole folder is listed, so a leftover of any name fails the test, not just one with an
    // expected suffix.
    for (const auto& entry : fs::directory_iterator(get_config_dir())) names.push_back(path_to_utf8(entry.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{CONFIG_FILENAME}) << "no temporary file is left behind";

    // A second store reads the file back through normalisation. Equal data shows that the values
    // set above pass through it unchanged.
    SettingsStore again;
    again.load();
    EXPECT_EQ(again.data(), store.data());
    EXPECT_EQ(again.last_format("video"), "mkv");
    EXPECT_EQ(again.format_settings("flac")["flac_compression"], 8);
}

TEST(SettingsStoreGetters, ReadTheNormalisedValues) {
    // No temporary config folder is needed, since a store built without load() starts from the
    // defaults in memory.
    const SettingsStore defaults;
    EXPECT_EQ(defaults.output_mode(), OutputMode::source);
    EXPECT_EQ(defaults.custom_output_path(), "");
    EXPECT_EQ(defaults.max_concurrent_jobs(), DEFAULT_CONCURRENT_JOBS);
    EXPECT_EQ(defaults.existing_output_policy(), "rename");
    EXPECT_TRUE(defaults.continue_on_error());
    EXPECT_FALSE(defaults.preserve_folder_structure());
    EXPECT_FALSE(defaults.open_output_folder_after_batch());
    EXPECT_EQ(defaults.ffmpeg_threads(), DEFAULT_FFMPEG_THREADS);
    EXPECT_FALSE(defaults.preserve_metadata());
    EXPECT_EQ(defaults.ui_language(), APP_DEFAULT_SETTINGS()["ui_language"]);
    EXPECT_EQ(defaults.last_format("audio"), "mp3");
    EXPECT_EQ(defaults.last_format("video"), "mp4");
    EXPECT_EQ(defaults.last_format("image"), "jpeg");
    EXPECT_FALSE(defaults.format_summary("mp3").empty());
    // An unknown format gives an empty summary and an empty object instead of an error, so callers
    // need no check of their own beforehand.
    EXPECT_EQ(defaults.format_summary("no such format"), "");
    EXPECT_EQ(defaults.format_settings("no such format"), Json::object());

    // The mode, the policy and the four flags all differ from the defaults checked above, so a
    // getter that ignored its stored value would fail. The image format is stored under
    // last_format_image but asked for as "image"; its default is jpeg, hence png here.
    const SettingsStore stored(Json{{"output_mode", "ask"},
                                    {"custom_output_path", "/data/out"},
                                    {"max_concurrent_jobs", 3},
                                    {"existing_output_policy", "skip"},
                                    {"continue_on_error", false},
                                    {"preserve_folder_structure", true},
                                    {"open_output_folder_after_batch", true},
                                    {"ffmpeg_threads", 1},
                                    {"preserve_metadata", true},
                                    {"last_format_image", "png"}});
    EXPECT_EQ(stored.output_mode(), OutputMode::ask);
    EXPECT_EQ(stored.custom_output_path(), "/data/out");
    EXPECT_EQ(stored.max_concurrent_jobs(), 3);
    EXPECT_EQ(stored.existing_output_policy(), "skip");
    EXPECT_FALSE(stored.continue_on_error());
    EXPECT_TRUE(stored.preserve_folder_structure());
    EXPECT_TRUE(stored.open_output_folder_after_batch());
    EXPECT_EQ(stored.ffmpeg_threads(), 1);
    EXPECT_TRUE(stored.preserve_metadata());
    EXPECT_EQ(stored.last_format("image"), "png");
}

TEST(SettingsStoreOptions, AnotherWindowsFlagsReadTheirDefaultAndAreStoredAsSet) {
    SettingsStore store;
    EXPECT_EQ(store.m4b_chapter_naming(), "title_or_number");
    // Building a store from Json normalises it, so this shows that the key is accepted there as
    // well as read by the getter.
    EXPECT_EQ(SettingsStore(Json{{"m4b_chapter_naming", "numbered"}}).m4b_chapter_naming(), "numbered");
    for (const char* key : {"cutter_announce_transport", "cutter_announce_position"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(store.option_flag(key)) << "on when missing";
        EXPECT_FALSE(SettingsStore(Json{{key, false}}).option_flag(key));
        store.set_option_flag(key, false);
        EXPECT_FALSE(store.option_flag(key));
        EXPECT_EQ(store.data()[key], false);
        // A missing flag reads as true, so false here proves that the key itself came through
        // normalisation. Had it been dropped, the default would have turned the flag on again.
        EXPECT_FALSE(SettingsStore(store.data()).option_flag(key)) << "kept through normalisation";
        store.set_option_flag(key, true);
        EXPECT_TRUE(store.option_flag(key));
    }
}

TEST(SettingsStoreOptions, TheInstallationIdAndSeenAnnouncementsSurviveNormalisation) {
    SettingsStore store;
    EXPECT_EQ(store.install_id(), "");
    EXPECT_EQ(store.seen_announcements(), Json::array());
    store.set_install_id("0123456789abcdef0123456789abcdef");
    store.set_seen_announcements(Json::array({"a1", "a2"}));
    // The constructor normalises the first store's data, so both values must be known to
    // normalisation or be carried along by it.
    const SettingsStore again(store.data());
    EXPECT_EQ(again.install_id(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(again.seen_announcements(), Json::array({"a1", "a2"}));
    // A value of the wrong type falls back to the empty form of the right one: a string in place
    // of the list gives an empty list, and a null id gives an empty string.
    EXPECT_EQ(SettingsStore(Json{{"seen_announcements", "a1"}}).seen_announcements(), Json::array());
    EXPECT_EQ(SettingsStore(Json{{"install_id", nullptr}}).install_id(), "");
}

TEST(SettingsStoreJobSettings, AFormatRecordWithTheGlobalKeys) {
    const SettingsStore store(Json{{"ffmpeg_threads", 1}, {"preserve_metadata", true}});
    // The expected value starts from the stored flac record and gains the two global keys, which
    // belong to the whole program and are not part of a format's record.
    Json expected = store.format_settings("flac");
    expected["ffmpeg_threads"] = 1;
    expected["preserve_metadata"] = true;
    EXPECT_EQ(store.job_settings("flac"), expected);
    // An unknown format has an empty record, so just the two global keys remain.
    EXPECT_EQ(store.job_settings("no such format"), (Json{{"ffmpeg_threads", 1}, {"preserve_metadata", true}}));
    EXPECT_FALSE(store.format_settings("flac").contains("ffmpeg_threads")) << "the stored record is unchanged";
}

TEST(SettingsStoreJobSettings, AnUntouchedStoreGivesEachFormatsDefaultRecord) {
    const SettingsStore store;
    // Runs over every format key, so a format added to FORMAT_SETTINGS_KEYS is covered without a
    // change here.
    for (const auto& key : FORMAT_SETTINGS_KEYS) {
        SCOPED_TRACE(key);
        Json expected = normalize_format_settings(key, Json::object());
        expected["ffmpeg_threads"] = DEFAULT_FFMPEG_THREADS;
        expected["preserve_metadata"] = false;
        EXPECT_EQ(store.job_settings(key), expected);
    }
}

TEST(SettingsStoreOutputFolder, FollowsTheOutputMode) {
    // The bytes \xC3\xA9 are é in UTF-8, so the name ends in "été". It makes the stored text and
    // the path differ wherever the platform's narrow encoding is not UTF-8.
    const testing::TempFolder folder("tovrelle-store-out-\xC3\xA9t\xC3\xA9");
    const fs::path& existing = folder.path();
    // u8string() gives UTF-8 on every platform, whereas string() would follow the local encoding
    // on Windows. The cast also accepts the char8_t result of C++20, and the bytes are copied
    // before the temporary goes.
    const std::string existing_text = reinterpret_cast<const char*>(existing.u8string().c_str());
    // An existing custom folder is returned with kind custom. One that does not exist, or an empty
    // path, gives custom_missing and no folder. The last row keeps a valid custom path while the
    // mode is source: the mode decides and the path is ignored.
    const struct {
        Json stored;
        OutputFolderChoice::Kind kind;
        fs::path folder;
    } cases[] = {
        {Json::object(), OutputFolderChoice::Kind::source, {}},
        {Json{{"output_mode", "ask"}}, OutputFolderChoice::Kind::ask, {}},
        {Json{{"output_mode", "custom"}, {"custom_output_path", existing_text}}, OutputFolderChoice::Kind::custom,
         existing},
        {Json{{"output_mode", "custom"}, {"custom_output_path", existing_text + "/gone"}},
         OutputFolderChoice::Kind::custom_missing, {}},
        {Json{{"output_mode", "custom"}, {"custom_output_path", ""}}, OutputFolderChoice::Kind::custom_missing, {}},
        {Json{{"output_mode", "source"}, {"custom_output_path", existing_text}}, OutputFolderChoice::Kind::source, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        const auto choice = SettingsStore(c.stored).resolve_output_folder();
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.folder, c.folder);
    }
}

}  // namespace
}  // namespace tovrelle

namespace tovrelle {

// The store hands out each format's record typed; put back unchanged it
// leaves the store (and so config.json) byte-identical, forms the types
// cannot hold included.
TEST(SettingsStoreFormats, ATypedRecordPutBackLeavesTheStoreAsItWas) {
    // Each value is in a form that the typed record does not hold as it stands: a bitrate as a
    // number, names in capitals, and a key the types do not know.
    SettingsStore store(parse_json_text(
        R"({"mp3":{"audio_bitrate":320,"rate_mode":"abr","later_option":true},"tiff":{"image_compression":"NONE"},)"
        R"("mkv":{"audio_codec":"FLAC","flac_compression":8}})"));
    // The text is compared, so a change of type counts too: 320 turned into "320" would fail even
    // though both mean the same bitrate.
    const std::string before = store.data().dump();
    for (const std::string& key : FORMAT_SETTINGS_KEYS) store.set_format_record(key, store.format_record(key));
    EXPECT_EQ(store.data().dump(), before);
    const FormatSettings mp3 = store.format_record("mp3");
    EXPECT_EQ(mp3.rate_mode, RateMode::abr);
    // The typed member is the text "320" while the store still holds the number 320, as the
    // unchanged dump has just shown.
    EXPECT_EQ(mp3.audio_bitrate, "320");
    EXPECT_EQ(store.format_record("tiff").tiff_compression, TiffCompression::raw);
    EXPECT_EQ(store.format_record("mkv").audio_codec, "flac");
    // A member changed through the typed record is stored in its own form.
    FormatSettings changed = mp3;
    changed.audio_bitrate = "256k";
    store.set_format_record("mp3", changed);
    EXPECT_EQ(store.format_settings("mp3").at("audio_bitrate"), "256k");
    // The unknown key must also survive a real change, not just an unchanged record being put
    // back.
    EXPECT_EQ(store.format_settings("mp3").at("later_option"), true);
    // ABR comes from the stored rate mode and 256k from the change above. Stereo is not set in
    // this test, so it comes from the defaults.
    EXPECT_EQ(store.format_summary("mp3"), "ABR 256k / Stereo");
}

}  // namespace tovrelle
