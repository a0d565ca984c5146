/*
 * Checks how the settings file is located, read and written: unusable content loads as an empty
 * map, and a save either replaces the file with an exact text or leaves the old one alone. Each
 * test that touches the file first makes a TempConfigDir, since the path functions resolve inside
 * it only while it is in place. The tests then write raw bytes to the path, call load_raw_config
 * or save_raw_config, and compare values or bytes. The last ones cover the nesting limit, through
 * the file and through parse_json_text directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "core/settings/config_file.h"
#include "temp_folder.h"
#include "file_bytes.h"

namespace tovrelle {
namespace {

using tovrelle::testing::read_file_bytes;
using tovrelle::testing::write_file_bytes;

TEST(ConfigFile, FolderFollowsAppdata) {
    testing::TempConfigDir dir;
    EXPECT_EQ(get_config_dir(), dir.config_dir());
    EXPECT_EQ(get_config_path(), dir.config_dir() / "config.json");
    // Asking for the paths must not create anything; the folder appears only with
    // ensure_config_dir.
    EXPECT_FALSE(std::filesystem::exists(dir.config_dir()));
    EXPECT_EQ(ensure_config_dir(), dir.config_dir());
    EXPECT_TRUE(std::filesystem::is_directory(dir.config_dir()));
}

// An absent content means no file is written at all, which is a different case from a file of zero
// bytes. Both must load as an object, so that callers can look up keys without checking first.
TEST(ConfigFile, UnusableFilesReadAsEmptyMap) {
    const struct {
        const char* name;
        std::optional<std::string> content;
    } cases[] = {
        {"no file", std::nullopt},
        {"broken JSON", "{\"mp3\": "},
        {"array", "[]"},
        {"string", "\"hello\""},
        {"number", "42"},
        {"invalid UTF-8", "{\"a\": \"\xff\xfe\"}"},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        testing::TempConfigDir dir;
        if (c.content) write_file_bytes(get_config_path(), *c.content);
        const Json loaded = load_raw_config();
        EXPECT_TRUE(loaded.is_object()) << c.name;
        EXPECT_TRUE(loaded.empty()) << c.name;
    }
}

// A file the program read as empty is the user's until proven otherwise:
// the first save keeps it, byte for byte, under a dated name beside it.
TEST(ConfigFile, SavingOverAnUnusableFileKeepsItAsideFirst) {
    // An empty file has nothing worth keeping, and a map was readable, so neither is set aside.
    const struct {
        const char* name;
        std::string content;
        bool kept;
    } cases[] = {
        {"broken JSON", "{\"mp3\": {", true},
        {"array", "[]", true},
        {"string", "\"just a string\"", true},
        {"invalid UTF-8", "{\"a\": \"\xff\xfe\"}", true},
        {"empty file", "", false},
        {"a map", "{\"ui_language\": \"fr\"}", false},
    };
    for (const auto& c : cases) {
        testing::TempConfigDir dir;
        write_file_bytes(get_config_path(), c.content);
        save_raw_config(Json{{"install_id", "x"}});
        // The second save finds the good file written by the first, so it must not set anything
        // aside: exactly one extra file is expected, or none.
        save_raw_config(Json{{"install_id", "y"}});
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(dir.config_dir()))
            if (entry.path().filename() != "config.json") aside.push_back(entry.path());
        EXPECT_EQ(load_raw_config(), Json({{"install_id", "y"}})) << c.name;
        if (!c.kept) {
            EXPECT_TRUE(aside.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(aside.size(), 1u) << c.name;
        const std::string name = aside[0].filename().string();
        // The rfind from position 0 is a starts-with test. Only the two ends of the name are
        // checked, as the middle changes with the date.
        EXPECT_EQ(name.rfind("config.damaged-", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 5), ".json") << name;
        EXPECT_EQ(read_file_bytes(aside[0]), c.content) << c.name;
    }
}

TEST(ConfigFile, ReadsObjectUnchanged) {
    testing::TempConfigDir dir;
    write_file_bytes(get_config_path(), R"({"z": 1, "a": {"x": [true, null]}, "ui_language": "FR "})");
    const Json loaded = load_raw_config();
    // Comparing the dumped text checks what comparing values might not: "z" stays ahead of "a",
    // and the blank after FR is not trimmed.
    EXPECT_EQ(loaded.dump(), R"({"z":1,"a":{"x":[true,null]},"ui_language":"FR "})");
}

TEST(ConfigFile, SaveWritesExactFormat) {
    testing::TempConfigDir dir;
    Json data = Json::object();
    data["zeta"] = "caf\xc3\xa9";          // é
    data["alpha"] = Json::array({1, 2.5});
    data["emoji"] = "\xf0\x9f\x98\x80";    // U+1F600, written as a surrogate pair
    data["empty"] = Json::object();
    data["flag"] = false;
    save_raw_config(data);
    // The format is four-space indentation, keys in the order they were added, empty objects on
    // one line, ASCII only and no final newline. U+1F600 less 0x10000 is 0xF600; its upper ten
    // bits, 0x3D, give d83d and its lower ten, 0x200, give de00.
    const std::string expected =
        "{\n"
        "    \"zeta\": \"caf\\u00e9\",\n"
        "    \"alpha\": [\n"
        "        1,\n"
        "        2.5\n"
        "    ],\n"
        "    \"emoji\": \"\\ud83d\\ude00\",\n"
        "    \"empty\": {},\n"
        "    \"flag\": false\n"
        "}";
    EXPECT_EQ(read_file_bytes(get_config_path()), expected);
    EXPECT_EQ(load_raw_config(), data);
}

TEST(ConfigFile, FailedSaveKeepsPreviousFile) {
    testing::TempConfigDir dir;
    Json good = Json::object();
    good["mp3"] = Json::object({{"audio_bitrate", "192k"}});
    save_raw_config(good);
    const std::string before = read_file_bytes(get_config_path());

    Json bad = Json::object();
    bad["name"] = std::string("\xff");  // not UTF-8: cannot be written as JSON
    // The exception has to reach the caller, and the bytes on disk must be those from before the
    // attempt.
    EXPECT_ANY_THROW(save_raw_config(bad));
    EXPECT_EQ(read_file_bytes(get_config_path()), before);

    // No temporary file is left behind either.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.config_dir())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

TEST(ConfigFile, SaveFailsWhenFolderCannotBeCreated) {
    testing::TempConfigDir dir;
    // A file where the folder should be.
    write_file_bytes(dir.root() / "blocker", "x");
    // A folder cannot be created beneath a regular file, so the save fails on any system, whatever
    // the user's rights.
    testing::set_environment_variable("APPDATA", path_to_utf8(dir.root() / "blocker"));
    EXPECT_ANY_THROW(save_raw_config(Json::object()));
}

}  // namespace
}  // namespace tovrelle

namespace tovrelle {
namespace {

// nested_objects(2) gives {"a":{"a":1}}: the depth counts the objects, and the number inside adds
// no level.
std::string nested_objects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    for (int i = 0; i < depth; ++i) text += "}";
    return text;
}

// Copying or comparing a value recurses once per level: a file nested tens of
// thousands deep would crash every start. It reads as an unusable file.
TEST(ConfigFile, NestingBeyondTheLimitIsAnUnusableFile) {
    // One level over the limit catches an off-by-one in the check, while the large depths show
    // that the text is refused without recursing through it. Below, a file exactly at the limit
    // must still load.
    for (const int depth : {MAX_JSON_DEPTH + 1, 20000, 200000}) {
        testing::TempConfigDir dir;
        write_file_bytes(get_config_path(), nested_objects(depth));
        const Json loaded = load_raw_config();
        EXPECT_TRUE(loaded.is_object()) << depth;
        EXPECT_TRUE(loaded.empty()) << depth;
    }
    testing::TempConfigDir dir;
    write_file_bytes(get_config_path(), nested_objects(MAX_JSON_DEPTH));
    const Json deepest_allowed = load_raw_config();
    EXPECT_TRUE(deepest_allowed.contains("a"));
}

// Too deep and malformed texts both come back as a discarded value instead of an exception, so
// callers must test is_discarded. Within the limit the result must equal that of the plain parser.
TEST(JsonText, DepthLimitAppliesToArraysAndObjectsAlike) {
    EXPECT_FALSE(parse_json_text(std::string(MAX_JSON_DEPTH, '[') + std::string(MAX_JSON_DEPTH, ']')).is_discarded());
    EXPECT_TRUE(
        parse_json_text(std::string(MAX_JSON_DEPTH + 1, '[') + std::string(MAX_JSON_DEPTH + 1, ']')).is_discarded());
    EXPECT_TRUE(parse_json_text("{\"a\": ").is_discarded());
    EXPECT_EQ(parse_json_text("{\"a\": [1, {\"b\": null}]}"), Json::parse("{\"a\": [1, {\"b\": null}]}"));
}

}  // namespace
}  // namespace tovrelle
