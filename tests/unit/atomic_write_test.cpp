#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/base/file_uri.h"
#include "core/base/output_file.h"
#include "temp_folder.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t entries_in(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicWrite, CreatesANewFile) {
    const testing::TempFolder folder("tovrelle_atomic");
    write_file_atomically(folder / "config.json", "{\"a\": 1}");
    EXPECT_EQ(read_file(folder / "config.json"), "{\"a\": 1}");
    EXPECT_EQ(entries_in(folder.path()), 1u) << "no temporary file left behind";
}

// Mode bits and inode numbers: what this test compares exists on POSIX only.
#ifndef _WIN32
TEST(AtomicWrite, ReplacesTheTargetKeepingItsPermissionBits) {
    const testing::TempFolder folder("tovrelle_atomic");
    const fs::path target = folder / "pending_open.txt";
    std::ofstream(target) << "old text that is longer than the new one";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    write_file_atomically(target, "new");
    EXPECT_EQ(read_file(target), "new");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a rename, not rewritten in place";
    EXPECT_EQ(entries_in(folder.path()), 1u);
}
#endif

TEST(AtomicWrite, FailureLeavesTheOldFileAndNoTemporary) {
    const testing::TempFolder folder("tovrelle_atomic");
    // A folder where the file should be: the final rename cannot replace it.
    fs::create_directory(folder / "config.json");
    std::ofstream(folder / "config.json" / "inside") << "kept";
    EXPECT_ANY_THROW(write_file_atomically(folder / "config.json", "new"));
    EXPECT_EQ(read_file(folder / "config.json" / "inside"), "kept");
    EXPECT_EQ(entries_in(folder.path()), 1u) << "the temporary file is removed";

    // A folder that does not exist: nothing is created anywhere.
    EXPECT_ANY_THROW(write_file_atomically(folder / "missing" / "config.json", "new"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST(WebAddress, OnlyHttpAndHttpsReachTheBrowser) {
    const struct {
        const char* address;
        bool accepted;
    } cases[] = {
        {"https://github.com/tovrelle/tovrelle", true},
        {"http://127.0.0.1:8080/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"/usr/bin/xterm", false},
        {"HTTPS://example.org", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_web_address(c.address), c.accepted) << c.address;
}

}  // namespace
}  // namespace tovrelle
