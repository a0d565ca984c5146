// Which file a path names, whatever its spelling: the identity the output
// checks compare (device and inode; volume serial and file index on Windows).
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/output_file.h"
#include "platform/files.h"
#include "temp_folder.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class FileIdentity : public ::testing::Test {
protected:
    fs::path make(const std::string& name, const std::string& text = "same bytes") {
        const fs::path path = folder_.path() / name;
        write(path, text);
        return path;
    }
    testing::TempFolder folder_{"tovrelle_identity"};
};

TEST_F(FileIdentity, TwoNamesOfOneFileAreOneFile) {
    const fs::path song = make("Song of the year.mp3");
    const fs::path twin = folder_.path() / "twin.mp3";
    fs::create_hard_link(song, twin);
    const auto key = platform::file_identity_key(song);
    ASSERT_TRUE(key);
    EXPECT_EQ(platform::file_identity_key(twin), key);
    // Through the folder's other spelling too: "a/./b" and "a/x/../b".
    fs::create_directory(folder_.path() / "x");
    EXPECT_EQ(platform::file_identity_key(folder_.path() / "x" / ".." / "." / "twin.mp3"), key);
    // The stamp a rewrite takes carries the same identity.
    const auto read = FileAsRead::take(twin);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->stamp().identity, *key);
}

TEST_F(FileIdentity, TwoFilesAreTwoFilesEvenWithTheSameBytes) {
    const auto first = platform::file_identity_key(make("a.mp3"));
    const auto second = platform::file_identity_key(make("b.mp3"));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(platform::file_identity_key(folder_.path() / "absent.mp3"), std::nullopt);
}

TEST_F(FileIdentity, ACopyIsAnotherFile) {
    const fs::path song = make("song.mp3");
    fs::copy_file(song, folder_.path() / "copy.mp3");
    EXPECT_NE(platform::file_identity_key(song), platform::file_identity_key(folder_.path() / "copy.mp3"));
}

#ifdef _WIN32
// Windows names one file in several ways a text comparison cannot see
// through: any case, and the short 8.3 name of a long one.
TEST_F(FileIdentity, EveryWindowsSpellingOfAFileIsThatFile) {
    const fs::path song = make("Song of the year.mp3");
    const auto key = platform::file_identity_key(song);
    ASSERT_TRUE(key);
    EXPECT_EQ(platform::file_identity_key(folder_.path() / "SONG OF THE YEAR.MP3"), key);

    wchar_t short_name[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(song.c_str(), short_name, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    const fs::path short_path(short_name);
    if (short_path.filename() == song.filename()) GTEST_SKIP() << "this volume keeps no short names";
    EXPECT_NE(short_path.filename(), song.filename());
    EXPECT_EQ(platform::file_identity_key(short_path), key) << short_path.string();

    // And another file under a name that differs only by a character is not it.
    EXPECT_NE(platform::file_identity_key(make("Song of the year!.mp3")), key);
}
#endif

}  // namespace
}  // namespace tovrelle
