/*
 * Follows presets from a raw JSON entry to their use: entries are normalised, looked up and
 * renamed, written to and read from files, merged on import, shown as dialog rows and applied to a
 * settings store or an item's tags. Test presets are built by passing JSON through
 * normalize_preset, so a fault there shows up in nearly all later groups, and its own tests at the
 * top are the place to look first. Tests that load or save the user's presets create a
 * TempConfigDir before anything else, because load_presets, save_presets and get_presets_path take
 * no folder. The functions that change a list or a store hand back a new value, and several tests
 * check that the input stayed as it was.
 */
#include "core/presets/presets.h"
#include "ui/models/presets_dialog_model.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "core/settings/config_file.h"
#include "core/formats/formatting.h"
#include "temp_folder.h"
#include "file_bytes.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;
using tovrelle::testing::read_file_bytes;
using tovrelle::testing::write_file_bytes;

// A directory iterator gives no fixed order, so the names are sorted before anyone compares or
// indexes them. In that order "presets.damaged-…" comes before "presets.json", which the
// damaged-file tests use.
std::vector<std::string> folder_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Goes through normalize_preset, so the result has the shape of a loaded preset. No settings are
// passed, which means the format's defaults apply.
Preset make_preset(const std::string& name, const std::string& category = "audio", const std::string& format = "mp3",
                   Json output = Json::object(), Json metadata = Json::object()) {
    const auto preset = normalize_preset(Json{{"name", name},
                                              {"category", category},
                                              {"format", format},
                                              {"output", std::move(output)},
                                              {"metadata", std::move(metadata)}});
    // A combination such as an image preset in mp3 would give no preset. Throwing with the name
    // points at the mistake in the test, where reading the empty optional would be undefined
    // behaviour.
    if (!preset) throw std::logic_error("test preset is not usable: " + name);
    return *preset;
}

// Reduces a list to its names, in order. This is enough to show where an entry was placed,
// replaced or dropped.
std::vector<std::string> names_of(const std::vector<Preset>& presets) {
    std::vector<std::string> names;
    for (const auto& preset : presets) names.push_back(preset.name);
    return names;
}

// ---- One entry ---------------------------------------------------------------

TEST(NormalizePreset, KeepsOrDropsEntriesByNameCategoryAndFormat) {
    // The name is turned into text and trimmed before it is judged, so 42 is kept as "42" while
    // blanks and null count as no name. The category must match exactly, capitals included. The
    // format must be one that the category offers: video accepts mp3 as well as mp4, but audio
    // does not accept mp4.
    const struct {
        const char* why;
        Json raw;
        std::optional<std::string> name;  // nullopt: dropped
    } cases[] = {
        {"blanks around the name", {{"name", "  Voice \t"}, {"category", "audio"}, {"format", "mp3"}}, "Voice"},
        {"a name of blanks only", {{"name", "   "}, {"category", "audio"}, {"format", "mp3"}}, std::nullopt},
        {"no name", {{"category", "audio"}, {"format", "mp3"}}, std::nullopt},
        {"a null name", {{"name", nullptr}, {"category", "audio"}, {"format", "mp3"}}, std::nullopt},
        {"a number as name", {{"name", 42}, {"category", "audio"}, {"format", "mp3"}}, "42"},
        {"an image preset in mp3", {{"name", "Pic"}, {"category", "image"}, {"format", "mp3"}}, std::nullopt},
        {"a video preset in mp3", {{"name", "Sound"}, {"category", "video"}, {"format", "mp3"}}, "Sound"},
        {"an audio preset in mp4", {{"name", "Film"}, {"category", "audio"}, {"format", "mp4"}}, std::nullopt},
        {"an image preset in webp", {{"name", "Web"}, {"category", "image"}, {"format", "webp"}}, "Web"},
        {"an unknown tab", {{"name", "X"}, {"category", "music"}, {"format", "mp3"}}, std::nullopt},
        {"a tab in capitals", {{"name", "X"}, {"category", "AUDIO"}, {"format", "mp3"}}, std::nullopt},
        {"no format", {{"name", "X"}, {"category", "audio"}}, std::nullopt},
        {"an unknown format", {{"name", "X"}, {"category", "audio"}, {"format", "mov"}}, std::nullopt},
        {"not a map", Json::array({"Voice", "audio", "mp3"}), std::nullopt},
        {"a text", "Voice", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto preset = normalize_preset(c.raw);
        // This has to be an ASSERT: it leaves the test when only one side has a value, so the
        // expected name can be dereferenced below.
        ASSERT_EQ(preset.has_value(), c.name.has_value()) << c.why;
        if (preset) {
            EXPECT_EQ(preset->name, *c.name) << c.why;
        }
    }
}

// Settings that are missing or are no map are treated as an empty object, and normalising that
// gives the format's defaults. Such an entry is kept, unlike one with a bad name or category.
TEST(NormalizePreset, SettingsAreTheFormatsNormalisedRecord) {
    const auto missing = normalize_preset(Json{{"name", "A"}, {"category", "audio"}, {"format", "ogg"}});
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->settings, normalize_format_settings("ogg", Json::object()));
    // The line before would still pass if the defaults of ogg changed, because both sides would
    // change together. The literal text pins them down.
    EXPECT_EQ(missing->settings["summary"], "VBR Q6 / Stereo");

    const auto not_a_map =
        normalize_preset(Json{{"name", "A"}, {"category", "audio"}, {"format", "ogg"}, {"settings", "high"}});
    ASSERT_TRUE(not_a_map);
    EXPECT_EQ(not_a_map->settings, missing->settings);

    // Values are clamped and the summary follows the stored values, not a stale one.
    const auto video = normalize_preset(Json{{"name", "V"},
                                             {"category", "video"},
                                             {"format", "mp4"},
                                             {"settings", {{"video_crf", 99}, {"summary", "stale"}}}});
    ASSERT_TRUE(video);
    // The 99 is not kept but stored as 22, and the summary on the next line names the same 22. The
    // summary is built after the values are settled, and the incoming "stale" is thrown away.
    EXPECT_EQ(video->settings["video_crf"], 22);
    EXPECT_EQ(video->settings["summary"], "H.264 CRF 22 / Audio: AAC CBR 192k");
}

// Each output key is judged alone, and a key that was not given stays absent instead of getting a
// default. The difference matters when a preset is applied: an absent key leaves the user's
// setting alone, while a null path becomes an empty text and counts as given.
TEST(NormalizePreset, OutputKeepsOnlyValidOrGivenKeys) {
    const struct {
        const char* why;
        Json raw_output;
        Json expected;
    } cases[] = {
        {"all three", {{"output_mode", "custom"}, {"custom_output_path", "/out"}, {"preserve_folder_structure", true}},
         {{"output_mode", "custom"}, {"custom_output_path", "/out"}, {"preserve_folder_structure", true}}},
        {"an unknown mode loses only that key",
         {{"output_mode", "desktop"}, {"custom_output_path", "/out"}, {"preserve_folder_structure", false}},
         {{"custom_output_path", "/out"}, {"preserve_folder_structure", false}}},
        {"a mode that is no text", {{"output_mode", 1}}, Json::object()},
        {"a null path gives empty text", {{"custom_output_path", nullptr}}, {{"custom_output_path", ""}}},
        {"a path alone", {{"custom_output_path", "/x"}}, {{"custom_output_path", "/x"}}},
        {"a flag as a number", {{"preserve_folder_structure", 1}}, {{"preserve_folder_structure", true}}},
        {"a mode alone", {{"output_mode", "ask"}}, {{"output_mode", "ask"}}},
        {"keys are written in their fixed order",
         {{"preserve_folder_structure", false}, {"custom_output_path", ""}, {"output_mode", "source"}},
         {{"output_mode", "source"}, {"custom_output_path", ""}, {"preserve_folder_structure", false}}},
        {"other keys are left out", {{"existing_output_policy", "skip"}}, Json::object()},
        {"not a map", "custom", Json::object()},
        {"null", nullptr, Json::object()},
    };
    for (const auto& c : cases) {
        const auto preset = normalize_preset(
            Json{{"name", "A"}, {"category", "audio"}, {"format", "mp3"}, {"output", c.raw_output}});
        ASSERT_TRUE(preset) << c.why;
        // Comparing the dumped texts makes the order of the keys part of the check and tells true
        // from 1.
        EXPECT_EQ(preset->output.dump(), c.expected.dump()) << c.why;
    }
}

// A tag is kept when its key is in the catalogue and its text is not empty. The order comes from
// the catalogue, so genre, episode_id, title is stored as title, genre, episode_id. Blanks around
// a value are not trimmed at this point: " x " stays " x ".
TEST(NormalizePreset, TemplateKeepsNonEmptyCatalogueTagsInCatalogueOrder) {
    const struct {
        const char* why;
        Json raw_metadata;
        Json expected;
    } cases[] = {
        {"an empty title, an unknown key and an artist",
         {{"title", ""}, {"mood", "calm"}, {"artist", "Zoé"}},
         {{"artist", "Zoé"}}},
        {"catalogue order, not stored order",
         {{"genre", "Talk"}, {"episode_id", "3"}, {"title", "Hello"}},
         {{"title", "Hello"}, {"genre", "Talk"}, {"episode_id", "3"}}},
        {"numbers become text", {{"track", 7}, {"season_number", 2.5}}, {{"track", "7"}, {"season_number", "2.5"}}},
        {"null is dropped", {{"album", nullptr}}, Json::object()},
        {"blanks are kept as typed", {{"comment", " x "}}, {{"comment", " x "}}},
        {"not a map", Json::array({"title"}), Json::object()},
    };
    for (const auto& c : cases) {
        const auto preset = normalize_preset(
            Json{{"name", "A"}, {"category", "audio"}, {"format", "mp3"}, {"metadata", c.raw_metadata}});
        ASSERT_TRUE(preset) << c.why;
        EXPECT_EQ(preset->metadata.dump(), c.expected.dump()) << c.why;
    }
}

// The input has its keys in another order and one key too many. The record is built from the
// preset's fields, so neither the input order nor "extra" can reach a saved file.
TEST(NormalizePreset, RecordKeysComeInTheirStoredOrder) {
    const auto preset = normalize_preset(Json{{"metadata", {{"title", "T"}}},
                                              {"output", Json::object()},
                                              {"format", "flac"},
                                              {"settings", Json::object()},
                                              {"extra", 1},
                                              {"category", "audio"},
                                              {"name", "Order"}});
    ASSERT_TRUE(preset);
    const Json record = preset_to_json(*preset);
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "category", "format", "settings", "output", "metadata"}));
    // A stored record reads back as the same preset.
    EXPECT_EQ(normalize_preset(preset_to_json(*preset)), preset);
}

// One bad entry costs only itself: the empty name and the bare 7 are dropped, and "B" stays ahead
// of "A" because nothing is sorted.
TEST(NormalizePresetList, DropsUnusableEntriesAndKeepsTheOrder) {
    const Json list = Json::array({Json{{"name", "B"}, {"category", "audio"}, {"format", "mp3"}},
                                   Json{{"name", ""}, {"category", "audio"}, {"format", "mp3"}}, 7,
                                   Json{{"name", "A"}, {"category", "image"}, {"format", "png"}}});
    EXPECT_EQ(names_of(normalize_preset_list(list)), (std::vector<std::string>{"B", "A"}));
    // The function wants the list itself. An object that holds the list under "presets" gives an
    // empty result even though its entries are good, so a caller has to take the list out first.
    EXPECT_TRUE(normalize_preset_list(Json{{"presets", list}}).empty());
    EXPECT_TRUE(normalize_preset_list(nullptr).empty());
}

// ---- Names ---------------------------------------------------------------------

TEST(PresetNames, FindUpsertAndDeleteIgnoreLetterCaseInAnyScript) {
    // The escapes spell "Élan" in UTF-8. Lowering ASCII letters alone would not match É with é, so
    // this name shows that the comparison works on characters and not on bytes.
    const std::vector<Preset> presets = {make_preset("podcast"), make_preset("\xC3\x89lan", "video", "mkv"),
                                         make_preset("Music")};
    ASSERT_NE(find_preset(presets, "  PODCAST "), nullptr);
    EXPECT_EQ(find_preset(presets, "  PODCAST ")->name, "podcast");
    ASSERT_NE(find_preset(presets, "\xC3\xA9LAN"), nullptr);  // éLAN
    EXPECT_EQ(find_preset(presets, "\xC3\xA9LAN")->category, "video");
    // Letter case is ignored but accents are not: E and É are different letters here.
    EXPECT_EQ(find_preset(presets, "Elan"), nullptr);
    // The whole name has to match; a name that merely begins with a stored one is not found.
    EXPECT_EQ(find_preset(presets, "Podcasts"), nullptr);

    // Saving Podcast over podcast replaces it in its place, with the new case.
    const auto upserted = upsert_preset(presets, make_preset("Podcast", "audio", "flac"));
    EXPECT_EQ(names_of(upserted), (std::vector<std::string>{"Podcast", "\xC3\x89lan", "Music"}));
    EXPECT_EQ(upserted[0].format, "flac");
    EXPECT_EQ(names_of(presets), (std::vector<std::string>{"podcast", "\xC3\x89lan", "Music"}));  // unchanged
    // A name that matches nothing is added at the end, so the existing rows keep their places.
    EXPECT_EQ(names_of(upsert_preset(presets, make_preset("New"))),
              (std::vector<std::string>{"podcast", "\xC3\x89lan", "Music", "New"}));

    // Deleting uses the same loose match as finding: blanks around the name and its letter case do
    // not count.
    EXPECT_EQ(names_of(delete_preset(presets, " \xC3\xA9lan ")), (std::vector<std::string>{"podcast", "Music"}));
    // A name that is not in the list is no error, and all three presets are still there.
    EXPECT_EQ(delete_preset(presets, "nothing").size(), 3u);
}

TEST(PresetNames, RenameChecks) {
    // The two presets are in different categories on purpose, since a name has to be free in the
    // whole list and not just within one tab.
    const std::vector<Preset> presets = {make_preset("Voice"), make_preset("Clips", "video", "mp4")};
    // The preset's own name has to be recognised before the search for a clash. Otherwise "VOICE"
    // would find "Voice" in the list and be reported as taken. An empty or blank name counts as no
    // change, so it cannot wipe out a name.
    const struct {
        const char* new_name;
        RenameCheck expected;
    } cases[] = {
        {"VOICE", RenameCheck::unchanged},      // a change of case alone does nothing
        {" Voice ", RenameCheck::unchanged},
        {"", RenameCheck::unchanged},
        {"   ", RenameCheck::unchanged},
        {"clips", RenameCheck::taken},          // another tab's preset
        {"Speech", RenameCheck::allowed},
    };
    for (const auto& c : cases) EXPECT_EQ(check_preset_rename(presets, "Voice", c.new_name), c.expected) << c.new_name;
}

// The plain name is not tried: even an empty list gives "Voice (2)". Callers must therefore know
// that the name is taken before they ask. A number is in use whatever its case, so "VOICE (2)"
// pushes the result on to "Voice (3)".
TEST(PresetNames, FreeNameCountsFromTwoWhateverTheCase) {
    EXPECT_EQ(free_preset_name({make_preset("Voice")}, "Voice"), "Voice (2)");
    EXPECT_EQ(free_preset_name({make_preset("Voice"), make_preset("VOICE (2)")}, "Voice"), "Voice (3)");
    EXPECT_EQ(free_preset_name({}, "Voice"), "Voice (2)");
}

// ---- The files ----------------------------------------------------------------

Preset literal_preset() {
    // The name has blanks around it and genre is given before artist, so the file texts below also
    // show the trimming and the catalogue order. No settings are given, which makes the mp3
    // defaults part of those texts: a change to a default changes them too.
    return *normalize_preset(Json{
        {"name", "  Caf\xC3\xA9 \xC3\x89lan "},
        {"category", "audio"},
        {"format", "mp3"},
        {"output", {{"output_mode", "custom"}, {"custom_output_path", "/home/anne/Musique"},
                    {"preserve_folder_structure", true}}},
        {"metadata", {{"genre", "Podcast"}, {"artist", "Zo\xC3\xA9"}}},
    });
}

TEST(PresetFiles, PresetsFileTextIsExact) {
    const std::string expected = R"({
    "version": 1,
    "presets": [
        {
            "name": "Café Élan",
            "category": "audio",
            "format": "mp3",
            "settings": {
                "audio_mode": "convert",
                "audio_normalize_streaming": false,
                "rate_mode": "cbr",
                "audio_bitrate": "192k",
                "audio_qscale": 0,
                "audio_sample_rate": "original",
                "audio_channels": "2",
                "summary": "CBR 192k / Stereo"
            },
            "output": {
                "output_mode": "custom",
                "custom_output_path": "/home/anne/Musique",
                "preserve_folder_structure": true
            },
            "metadata": {
                "artist": "Zoé",
                "genre": "Podcast"
            }
        }
    ]
})";
    EXPECT_EQ(serialize_presets_file({literal_preset()}), expected);
    // An empty list is written as [] on one line, not spread over two.
    EXPECT_EQ(serialize_presets_file({}), "{\n    \"version\": 1,\n    \"presets\": []\n}");
}

TEST(PresetFiles, ExchangeFileTextIsExact) {
    // An exchange file has the same content as the presets file, with "app" and "kind" in front.
    // The importer uses "kind" to turn away other files.
    EXPECT_EQ(serialize_exchange_file({}),
              "{\n    \"app\": \"tovrelle\",\n    \"kind\": \"presets\",\n    \"version\": 1,\n    \"presets\": []\n}");

    const std::string expected = R"({
    "app": "tovrelle",
    "kind": "presets",
    "version": 1,
    "presets": [
        {
            "name": "Café Élan",
            "category": "audio",
            "format": "mp3",
            "settings": {
                "audio_mode": "convert",
                "audio_normalize_streaming": false,
                "rate_mode": "cbr",
                "audio_bitrate": "192k",
                "audio_qscale": 0,
                "audio_sample_rate": "original",
                "audio_channels": "2",
                "summary": "CBR 192k / Stereo"
            },
            "output": {},
            "metadata": {}
        }
    ]
})";
    // The two flags say whether output and metadata are kept, in that order. A stripped part is
    // written as an empty map and its key remains, so the record keeps its six keys.
    EXPECT_EQ(serialize_exchange_file(strip_export_fields({literal_preset()}, false, false)), expected);
}

// The values are set after normalising, so the writer alone is under test. It must not use an
// exponent for 1e15, and a whole number held as a float keeps its ".0", so that it reads back as a
// float and not as an integer.
TEST(PresetFiles, FloatsKeptInSettingsAreWrittenAsPythonWritesThem) {
    Preset preset = make_preset("Voice");
    preset.settings["gain"] = 1e15;
    preset.settings["ratio"] = 2.0;
    const std::string text = serialize_presets_file({preset});
    EXPECT_NE(text.find("\"gain\": 1000000000000000.0,"), std::string::npos) << text;
    // The line break right after 2.0 shows that there is no comma: "ratio" was added last and
    // stays the last key of the settings.
    EXPECT_NE(text.find("\"ratio\": 2.0\n"), std::string::npos) << text;
}

// The byte FF cannot occur in UTF-8. It is written as EF BF BD, the replacement character, so one
// bad name does not keep the whole list from being saved. The name is changed after make_preset,
// which keeps normalising out of the picture.
TEST(PresetFiles, BrokenUtf8InANameIsWrittenNotThrown) {
    Preset preset = make_preset("Voice");
    preset.name = "Vo\xFF" "ice";
    std::string text;
    ASSERT_NO_THROW(text = serialize_presets_file({preset}));
    EXPECT_NE(text.find("\"name\": \"Vo\xEF\xBF\xBDice\""), std::string::npos);
}

TEST(PresetFiles, SaveCreatesTheFolderAndLoadsBack) {
    testing::TempConfigDir dir;
    // Nothing has been saved yet, and a missing file is read as an empty list and not as an error.
    EXPECT_TRUE(load_presets().empty());
    const std::vector<Preset> presets = {literal_preset(), make_preset("Pics", "image", "png")};
    save_presets(presets);
    EXPECT_EQ(get_presets_path(), dir.config_dir() / "presets.json");
    EXPECT_EQ(read_file_bytes(get_presets_path()), serialize_presets_file(presets));
    EXPECT_EQ(load_presets(), presets);
    // A second save over a good file keeps nothing aside.
    save_presets({presets[1]});
    // Saving replaces the whole list and does not add to it. The folder listing also shows that no
    // temporary file or copy is left behind.
    EXPECT_EQ(folder_names(dir.config_dir()), (std::vector<std::string>{"presets.json"}));
    EXPECT_EQ(names_of(load_presets()), (std::vector<std::string>{"Pics"}));
}

TEST(PresetFiles, LoadSkipsUnusableEntriesAndIgnoresTheVersion) {
    testing::TempConfigDir dir;
    // The entries of the file pass through the same normalising as any others, so " Voice " is
    // trimmed and the image preset in mp3 is dropped. A version of 99 does not stop the load.
    write_file_bytes(get_presets_path(), R"({"version": 99, "presets": [
        {"name": " Voice ", "category": "audio", "format": "mp3"},
        {"name": "Bad", "category": "image", "format": "mp3"}]})");
    EXPECT_EQ(names_of(load_presets()), (std::vector<std::string>{"Voice"}));
}

// Gives the local date in the form used in the names of damaged files. The ten characters and the
// closing zero fit into the 16 bytes.
std::string today() {
    char text[16] = {};
    const std::time_t now = std::time(nullptr);
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
    return text;
}

TEST(PresetFiles, ADamagedFileLoadsEmptyAndIsKeptAsideBeforeTheNextSave) {
    // A file counts as damaged when it is not readable JSON or does not have a list under
    // "presets". A bare list is therefore damaged even though its one entry would be a good
    // preset.
    const struct {
        const char* why;
        std::string content;
    } cases[] = {
        {"not JSON", "{\"presets\": [ {\"name\": \"Voice\""},
        {"an empty file", ""},
        {"not UTF-8", "{\"presets\": [], \"x\": \"\xFF\"}"},
        {"a list", "[{\"name\": \"Voice\", \"category\": \"audio\", \"format\": \"mp3\"}]"},
        {"no presets", "{\"version\": 1}"},
        {"presets not a list", "{\"version\": 1, \"presets\": {\"Voice\": {}}}"},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so the copy kept in one pass cannot take the name that the
        // next pass expects.
        testing::TempConfigDir dir;
        write_file_bytes(get_presets_path(), c.content);
        EXPECT_TRUE(load_presets().empty()) << c.why;

        // The date is taken before and after the save because midnight may fall between them; the
        // file name may carry either one.
        const std::string before = today();
        save_presets({make_preset("Fresh")});
        const std::string after = today();

        const auto names = folder_names(dir.config_dir());
        ASSERT_EQ(names.size(), 2u) << c.why;
        EXPECT_EQ(names[1], "presets.json") << c.why;
        EXPECT_TRUE(names[0] == "presets.damaged-" + before + ".json" ||
                    names[0] == "presets.damaged-" + after + ".json")
            << c.why << ": " << names[0];
        // The content is kept byte for byte, even where it is not UTF-8, so the user can still
        // recover presets by hand. This rules out passing it through the JSON reader and writer.
        EXPECT_EQ(read_file_bytes(dir.config_dir() / names[0]), c.content) << c.why;
        EXPECT_EQ(names_of(load_presets()), (std::vector<std::string>{"Fresh"})) << c.why;
    }
}

TEST(PresetFiles, EachDamagedFileGetsAFreeName) {
    testing::TempConfigDir dir;
    const std::string date = today();
    write_file_bytes(get_presets_path(), "first");
    // Saving an empty list is enough to move the damaged file aside. It also leaves a good
    // presets.json, which the next line overwrites with bad content again.
    save_presets({});
    write_file_bytes(get_presets_path(), "second");
    save_presets({});
    write_file_bytes(get_presets_path(), "third");
    save_presets({make_preset("Kept")});
    // A new date would start again without a number, so the three names below hold only within one
    // day. The check comes after the last save in order to cover all three.
    if (today() != date) GTEST_SKIP() << "the date changed during the test";
    EXPECT_EQ(read_file_bytes(dir.config_dir() / ("presets.damaged-" + date + ".json")), "first");
    // The first copy has no number and counting starts at 2, as it does for the names of presets.
    // An earlier copy is not overwritten.
    EXPECT_EQ(read_file_bytes(dir.config_dir() / ("presets.damaged-" + date + "-2.json")), "second");
    EXPECT_EQ(read_file_bytes(dir.config_dir() / ("presets.damaged-" + date + "-3.json")), "third");
    EXPECT_EQ(names_of(load_presets()), (std::vector<std::string>{"Kept"}));
}

TEST(PresetFiles, AFileWithoutUsableEntriesIsNotDamaged) {
    testing::TempConfigDir dir;
    // The structure decides, not the entries: there is a list under "presets", so the file is
    // sound although its one entry has no name. The save then replaces it without a copy, and the
    // unusable entry is gone.
    write_file_bytes(get_presets_path(), R"({"version": 1, "presets": [{"name": ""}]})");
    save_presets({make_preset("Voice")});
    EXPECT_EQ(folder_names(dir.config_dir()), (std::vector<std::string>{"presets.json"}));
}

// ---- Export and import ---------------------------------------------------------

TEST(PresetImport, RefusesWhatIsNotAPresetsFile) {
    testing::TempFolder folder;
    // Three checks with three messages: the bytes must be UTF-8, the text must be JSON, and the
    // content must be an object with a "presets" list whose kind, if given, is "presets". The last
    // case is well-formed JSON apart from the byte E9, so the encoding is the one thing wrong with
    // it.
    const struct {
        const char* why;
        std::optional<std::string> content;  // nullopt: no file
        std::string message;
    } cases[] = {
        {"a settings file", R"({"kind": "settings", "presets": []})", "Not a presets file."},
        {"a kind that is no text", R"({"kind": 1, "presets": []})", "Not a presets file."},
        {"a list", R"([{"name": "Voice", "category": "audio", "format": "mp3"}])", "Not a presets file."},
        {"an object without presets", R"({"app": "tovrelle", "kind": "presets", "version": 1})",
         "Not a presets file."},
        {"a text", R"("presets")", "Not a presets file."},
        {"not JSON", R"({"presets": [)", "The file is not valid JSON."},
        {"an empty file", "", "The file is not valid JSON."},
        {"not UTF-8", "{\"presets\": [{\"name\": \"Caf\xE9\"}]}", "The file is not valid UTF-8 text."},
    };
    for (const auto& c : cases) {
        const fs::path file = folder / "input.json";
        // The cases share one file name, so the content of the previous case goes first. Removing
        // a file that does not exist is no error, which covers the first pass.
        fs::remove(file);
        if (c.content) write_file_bytes(file, *c.content);
        try {
            import_presets(file);
            // Reached when import_presets returns instead of throwing. An exception of another
            // type is not caught here and fails the test as well.
            ADD_FAILURE() << c.why << ": accepted";
        } catch (const PresetImportError& error) {
            EXPECT_EQ(error.what(), c.message) << c.why;
        }
    }
    try {
        import_presets(folder / "missing.json");
        ADD_FAILURE() << "a missing file was accepted";
    } catch (const PresetImportError& error) {
        // rfind with position 0 asks whether the text starts with the given words. The reason
        // inside the brackets is left open, as its wording may differ between systems.
        EXPECT_EQ(std::string(error.what()).rfind("This file could not be read. (", 0), 0u) << error.what();
        EXPECT_EQ(error.kind(), ErrorKind::unreadable);
    }
}

TEST(PresetImport, ReadsExchangeFilesAndThePresetsFileItself) {
    testing::TempConfigDir dir;
    const std::vector<Preset> presets = {literal_preset(), make_preset("Clips", "video", "mkv")};
    save_presets(presets);
    // The presets file has no "kind", so a missing kind has to be accepted. This lets a user
    // import a copy of the presets file as it is.
    EXPECT_EQ(import_presets(get_presets_path()), presets);

    const fs::path exported = dir.config_dir() / "Caf\xC3\xA9_presets.json";
    // Output is kept and metadata is dropped here. The first preset has both, so the checks below
    // can tell the two flags apart.
    export_presets(exported, strip_export_fields(presets, true, false));
    EXPECT_EQ(read_file_bytes(exported), serialize_exchange_file(strip_export_fields(presets, true, false)));
    const auto imported = import_presets(exported);
    // The size must be settled before the entries are indexed, hence an ASSERT.
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0].output, presets[0].output);
    EXPECT_TRUE(imported[0].metadata.empty());
    EXPECT_EQ(imported[0].settings, presets[0].settings);

    // A null kind counts as none, and unusable entries go without a word.
    write_file_bytes(dir.config_dir() / "mixed.json", R"({"kind": null, "presets": [
        {"name": "Keep", "category": "image", "format": "jpeg"}, {"name": "Drop", "category": "image"}]})");
    // "Drop" has no format and disappears without an exception or a message. A caller that wants
    // to report skipped entries cannot learn of them from this result.
    EXPECT_EQ(names_of(import_presets(dir.config_dir() / "mixed.json")), (std::vector<std::string>{"Keep"}));
}

TEST(PresetImport, AFileOfInvalidEntriesImportsAsEmpty) {
    testing::TempFolder folder;
    write_file_bytes(folder / "bad.json", R"({"app": "tovrelle", "kind": "presets", "version": 1, "presets": [
        {"name": "  ", "category": "audio", "format": "mp3"}, {"name": "Pic", "category": "image", "format": "mp3"},
        "Voice", null]})");
    // The file itself is valid, so it gives an empty list and not a PresetImportError. Callers
    // have to handle "nothing to import" apart from "not a presets file".
    EXPECT_TRUE(import_presets(folder / "bad.json").empty());
}

TEST(PresetExport, AFolderThatCannotBeWrittenFails) {
    testing::TempFolder folder;
    // Exporting does not create missing folders, while save_presets does create its own. The type
    // of the exception is left open here.
    EXPECT_ANY_THROW(export_presets(folder / "no" / "such" / "folder" / "x.json", {make_preset("A")}));
}

TEST(PresetImportMerge, VoiceAndVoiceAnsweredNoKeepBoth) {
    std::vector<std::string> asked;
    // Each imported preset is compared with the list as it has grown so far. "Voice" meets no
    // clash and is added without a question; "voice" then clashes with it, and the answer no gives
    // it a free name.
    const auto merge = merge_imported_presets({make_preset("Music")}, {make_preset("Voice"), make_preset("voice")},
                                              [&](const std::string& name) {
                                                  asked.push_back(name);
                                                  return false;
                                              });
    EXPECT_EQ(asked, (std::vector<std::string>{"voice"}));
    EXPECT_EQ(names_of(merge.presets), (std::vector<std::string>{"Music", "Voice", "voice (2)"}));
    // Both imported presets count, the renamed one included; "Music" was there before and does
    // not.
    EXPECT_EQ(merge.merged, 2);
}

TEST(PresetImportMerge, YesReplacesInPlaceAndCountsAndIsAskedOnce) {
    int questions = 0;
    const auto merge = merge_imported_presets(
        {make_preset("Voice"), make_preset("Music"), make_preset("Clips", "video", "mp4")},
        {make_preset("VOICE", "audio", "flac"), make_preset("New"), make_preset("clips", "video", "mkv")},
        [&](const std::string&) {
            ++questions;
            return true;
        });
    // Two of the imported names clash, yet there is one question: the first answer holds for the
    // rest of the import.
    EXPECT_EQ(questions, 1);
    // The replaced presets keep their places and take the imported spelling, while "New" goes to
    // the end. The count of 3 below is made up of two replacements and one addition.
    EXPECT_EQ(names_of(merge.presets), (std::vector<std::string>{"VOICE", "Music", "clips", "New"}));
    EXPECT_EQ(merge.presets[0].format, "flac");
    EXPECT_EQ(merge.presets[2].format, "mkv");
    EXPECT_EQ(merge.merged, 3);
}

TEST(PresetImportMerge, RenamedCopiesCountThoseMergedBefore) {
    int questions = 0;
    const auto merge = merge_imported_presets({make_preset("Voice")},
                                              {make_preset("Voice"), make_preset("Voice"), make_preset("Other")},
                                              [&](const std::string&) {
                                                  ++questions;
                                                  return false;
                                              });
    // The answer no is remembered just as yes is. The second "Voice" is renamed without asking and
    // gets (3), because the copy made just before already holds (2).
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(names_of(merge.presets), (std::vector<std::string>{"Voice", "Voice (2)", "Voice (3)", "Other"}));
    EXPECT_EQ(merge.merged, 3);

    // The callback fails the test if it is called, since an import without a clash must not put a
    // question to the user.
    const auto no_clash = merge_imported_presets({}, {make_preset("A")}, [](const std::string&) -> bool {
        ADD_FAILURE() << "asked without a clash";
        return true;
    });
    EXPECT_EQ(no_clash.merged, 1);
}

// ---- The dialog's other decisions ----------------------------------------------

TEST(PresetDialogDecisions, RowTextNamesTheFormatOfTheTabAndTheSummary) {
    // The row is made of the name, a long dash, the format's label and the summary in brackets.
    EXPECT_EQ(preset_row_text(make_preset("Voice")), "Voice \u2014 MP3 - Audio (CBR 192k / Stereo)");
    // The label depends on the tab: flac in the video tab means taking the sound out, so it reads
    // "Extract". Only the start is compared, which leaves the summary after it open.
    EXPECT_EQ(preset_row_text(make_preset("Sound", "video", "flac")).rfind("Sound \u2014 FLAC - Audio (Extract)", 0),
              0u);
    Preset no_summary = make_preset("Raw", "audio", "wav");
    // An empty summary leaves its brackets out as well, so the row ends with the label.
    no_summary.settings["summary"] = "";
    EXPECT_EQ(preset_row_text(no_summary), "Raw \u2014 " + build_format_label("wav", "audio"));
}

TEST(PresetDialogDecisions, ASummaryTheFormatLabelEndsWithIsNotRepeated) {
    // The label of flac already ends with "(Lossless)" and the summary says the same, so it is
    // shown once. The label of png ends that way too, but its summary is "Compression 6" and is
    // still added.
    EXPECT_EQ(preset_row_text(make_preset("Music", "audio", "flac")), "Music \u2014 FLAC - Audio (Lossless)");
    EXPECT_EQ(preset_row_text(make_preset("Still", "image", "png")),
              "Still \u2014 PNG - Image (Lossless) (Compression 6)");
    // Said elsewhere in the label, it is still the settings' own summary.
    Preset apple = make_preset("Apple", "audio", "alac");
    apple.settings["summary"] = "Lossless";
    // The label ends with "(Apple Lossless)". The whole bracket has to be the same for the summary
    // to be left out, so a shared last word is not enough.
    EXPECT_EQ(preset_row_text(apple), "Apple \u2014 ALAC - Audio (Apple Lossless) (Lossless)");
}

TEST(PresetDialogDecisions, PresetsOfOneTabInListOrder) {
    const std::vector<Preset> presets = {make_preset("A"), make_preset("V", "video", "mp4"), make_preset("B"),
                                         make_preset("S", "video", "mp3")};
    // The results are positions in the full list, not presets, so a row in one tab can be traced
    // back to its entry. Rows 0 and 1 of the audio tab are entries 0 and 2. The stored category
    // decides: "S" is an mp3 but belongs to video.
    EXPECT_EQ(presets_of_category(presets, "audio"), (std::vector<size_t>{0, 2}));
    EXPECT_EQ(presets_of_category(presets, "video"), (std::vector<size_t>{1, 3}));
    EXPECT_TRUE(presets_of_category(presets, "image").empty());
}

TEST(PresetDialogDecisions, PresetFromTheCurrentState) {
    CurrentPresetState state;
    state.category = "video";
    state.format = "mkv";
    state.settings = Json{{"video_crf", 18}, {"audio_codec", "opus"}};
    state.output_mode = "custom";
    state.custom_output_path = "/srv/out";
    state.preserve_folder_structure = true;
    // The current state goes through the same rules as a stored entry: the name is trimmed, the
    // settings are normalised for mkv and the empty title is dropped.
    const auto preset = preset_from_current_state(" Series ", state, Json{{"show", "Dark"}, {"title", ""}});
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->name, "Series");
    EXPECT_EQ(preset->settings, normalize_format_settings("mkv", state.settings));
    EXPECT_EQ(preset->output.dump(),
              R"({"output_mode":"custom","custom_output_path":"/srv/out","preserve_folder_structure":true})");
    EXPECT_EQ(preset->metadata.dump(), R"({"show":"Dark"})");

    state.output_mode = "nowhere";
    // An unknown mode costs only its own key, and the preset is still made with the path and the
    // flag.
    EXPECT_EQ(preset_from_current_state("S", state, Json::object())->output.dump(),
              R"({"custom_output_path":"/srv/out","preserve_folder_structure":true})");
    // A blank name gives no preset, so the caller has to check the result before using it.
    EXPECT_FALSE(preset_from_current_state("  ", state, Json::object()));
    state.category = "image";  // mkv is no image format
    EXPECT_FALSE(preset_from_current_state("S", state, Json::object()));
}

TEST(PresetDialogDecisions, TemplateFromFieldsKeepsTrimmedNonEmptyValuesInFieldOrder) {
    // The order is that of the fields, so genre stays before album. Values are trimmed here,
    // unlike in normalize_preset, and so an artist made of blanks counts as empty and is left out.
    EXPECT_EQ(template_from_fields({{"genre", " Talk "}, {"title", ""}, {"artist", "  "}, {"album", "B"}}).dump(),
              R"({"genre":"Talk","album":"B"})");
    EXPECT_TRUE(template_from_fields({}).empty());
}

// ---- Applying a preset ---------------------------------------------------------

TEST(ApplyPreset, TheStoreTakesTheFormatRecordTheTabsFormatAndTheOutputKeys) {
    Json store = build_default_settings_store();
    store["output_mode"] = "ask";
    store["custom_output_path"] = "/mine";
    store["my_own_key"] = 5;

    // The preset sets two of the three output keys. The third, preserve_folder_structure, must
    // then keep the value of the store.
    Preset preset = make_preset("Loud", "audio", "ogg",
                                {{"output_mode", "custom"}, {"custom_output_path", "/presets"}});
    preset.settings = normalize_format_settings("ogg", Json{{"audio_qscale", 9}});
    const Json applied = settings_store_with_preset(store, preset, "audio");
    EXPECT_EQ(applied["ogg"], preset.settings);
    // The format is remembered for the tab given as the last argument; the video tab keeps its
    // own.
    EXPECT_EQ(applied["last_format_audio"], "ogg");
    EXPECT_EQ(applied["last_format_video"], store["last_format_video"]);
    EXPECT_EQ(applied["output_mode"], "custom");
    EXPECT_EQ(applied["custom_output_path"], "/presets");
    EXPECT_EQ(applied["preserve_folder_structure"], store["preserve_folder_structure"]);
    EXPECT_EQ(applied["my_own_key"], 5);
    // Normalising once more changes nothing, so the result can be used as a store without another
    // pass.
    EXPECT_EQ(applied, normalize_settings_store(applied));
    EXPECT_EQ(store["ogg"], build_default_settings_store()["ogg"]);  // the given store is not changed

    // Without output preferences the user's own stay.
    const Json untouched = settings_store_with_preset(store, make_preset("Plain", "video", "mp3"), "video");
    EXPECT_EQ(untouched["output_mode"], "ask");
    EXPECT_EQ(untouched["custom_output_path"], "/mine");
    EXPECT_EQ(untouched["last_format_video"], "mp3");
    EXPECT_EQ(untouched["last_format_audio"], store["last_format_audio"]);
}

TEST(ApplyPreset, TheTemplateIsWrittenOverTheItemsTagsAndTheCoverStays) {
    MetadataOverrides overrides;
    overrides.tags = {{"title", "Old title"}, {"artist", "Ann"}, {"comment", ""}};
    overrides.cover = {"replace", "/pics/cover.jpg"};
    const auto result =
        overrides_with_template(overrides, Json{{"genre", "Talk"}, {"title", "New title"}, {"album", "Shows"}});
    // The template wins where both have a tag, so the title changes; artist stays because the
    // template does not mention it. The new tags are not put at the end: all five come in
    // catalogue order. The empty comment is kept, although an empty value would be dropped from a
    // template.
    const std::vector<std::pair<std::string, std::string>> expected_tags = {
        {"title", "New title"}, {"artist", "Ann"}, {"album", "Shows"}, {"genre", "Talk"}, {"comment", ""}};
    EXPECT_EQ(result.tags, expected_tags);
    EXPECT_EQ(result.cover, (CoverOverride{"replace", "/pics/cover.jpg"}));

    const auto fresh = overrides_with_template(MetadataOverrides{}, Json{{"show", "Dark"}});
    EXPECT_EQ(fresh.tags, (std::vector<std::pair<std::string, std::string>>{{"show", "Dark"}}));
    // An item without changes of its own starts with "keep" for its cover, and a template has no
    // say in that.
    EXPECT_EQ(fresh.cover.action, "keep");

    MetadataOverrides removed;
    removed.cover.action = "remove";
    EXPECT_EQ(overrides_with_template(removed, Json{{"artist", "B"}}).cover.action, "remove");
    // An empty template gives back equal overrides, so applying a preset without tags has no
    // effect on the item.
    EXPECT_EQ(overrides_with_template(overrides, Json::object()), overrides);
}

}  // namespace
}  // namespace tovrelle
