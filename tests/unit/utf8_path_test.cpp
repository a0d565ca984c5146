#include "core/base/utf8_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;

// Names as users give them: accents, other scripts, characters outside the
// Basic Multilingual Plane (stored as surrogate pairs on Windows), and
// characters that are not in any ANSI code page.
const std::vector<std::string> NAMES = {
    "plain.mp3",
    "Café été à Noël.flac",
    "Ñandú – «canción».ogg",
    "日本語のタイトル.m4a",
    "Песня.wav",
    "🎵 chanson 𝄞.mp3",
    "𠜎𠜱𠝹.mkv",
};

TEST(Utf8Path, TextComesBackUnchanged) {
    for (const auto& name : NAMES) {
        EXPECT_EQ(path_to_utf8(utf8_to_path(name)), name);
        const std::string nested = "dossier é/" + name;
        EXPECT_EQ(path_to_utf8(utf8_to_path(nested).filename()), name);
        EXPECT_EQ(path_to_utf8(utf8_to_path(nested).parent_path()), "dossier é");
    }
}

TEST(Utf8Path, NamesReachTheDiskAndComeBackThroughTheListing) {
    const testing::TempFolder folder("tovrelle_utf8_path");
    for (const auto& name : NAMES) {
        std::ofstream(folder.path() / utf8_to_path(name), std::ios::binary) << name;
    }
    std::set<std::string> listed;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = path_to_utf8(entry.path().filename());
        listed.insert(name);
        // The listed path opens the same file, whose bytes name it.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, name);
    }
    EXPECT_EQ(listed, std::set<std::string>(NAMES.begin(), NAMES.end()));
}

TEST(Utf8Path, ExtensionAndStemOfNonAsciiNames) {
    const fs::path path = utf8_to_path("/musique/𝄞 Été.FLAC");
    EXPECT_EQ(path_to_utf8(path.extension()), ".FLAC");
    EXPECT_EQ(path_to_utf8(path.stem()), "𝄞 Été");
}

}  // namespace
}  // namespace tovrelle
