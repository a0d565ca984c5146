/*
 * Checks the file-replacing functions against a real disk, and the test for web addresses against
 * a table. The file tests work in a temporary folder of their own, compare bytes afterwards and
 * count the folder's entries, so a forgotten temporary file shows as a wrong count. The replace
 * tests keep one order: take a FileAsRead of the file, put the new bytes in a second file beside
 * it, perhaps alter the first, then call replace_file_read. What rests on inodes, links or size
 * limits is built for POSIX only.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/base/errors.h"
#include "core/base/file_uri.h"
#include "core/base/output_file.h"
#include "temp_folder.h"
#include "file_bytes.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;
using tovrelle::testing::read_file_bytes;

// Counts direct entries only: a subfolder is one entry whatever it holds. Throws when the folder
// itself is missing.
size_t entries_in(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(AtomicWrite, CreatesANewFile) {
    const testing::TempFolder folder("tovrelle_atomic");
    write_file_atomically(folder / "config.json", "{\"a\": 1}");
    EXPECT_EQ(read_file_bytes(folder / "config.json"), "{\"a\": 1}");
    EXPECT_EQ(entries_in(folder.path()), 1u) << "no temporary file left behind";
}

// Mode bits and inode numbers: what this test compares exists on POSIX only.
#ifndef _WIN32
TEST(AtomicWrite, ReplacesTheTargetKeepingItsPermissionBits) {
    const testing::TempFolder folder("tovrelle_atomic");
    const fs::path target = folder / "pending_open.txt";
    // The unnamed stream is destroyed at the end of the statement, so the text is on file before
    // the next call. Being longer than "new", it would leave a tail if the target were overwritten
    // without truncation.
    std::ofstream(target) << "old text that is longer than the new one";
    // This gives 0640 whatever the umask. A newly created file would get 0644 under the common
    // umask 022, so lost bits would show below.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    write_file_atomically(target, "new");
    EXPECT_EQ(read_file_bytes(target), "new");
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // The mask 07777 drops the file type and keeps the permission bits with setuid, setgid and
    // sticky.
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
    EXPECT_EQ(read_file_bytes(folder / "config.json" / "inside"), "kept");
    EXPECT_EQ(entries_in(folder.path()), 1u) << "the temporary file is removed";

    // A folder that does not exist: nothing is created anywhere.
    EXPECT_ANY_THROW(write_file_atomically(folder / "missing" / "config.json", "new"));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

// The parent folder must exist. An existing file is truncated and keeps its inode, so its hard
// links see the new bytes too.
void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ReplaceFileRead, ReplacesOnlyTheFileThatWasReadAndTellsWhatHappenedOtherwise) {
    // Each act runs between the read and the replacement, standing for what another program might
    // do meanwhile. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    const struct {
        const char* name;
        void (*act)(const fs::path&);
        ReplaceOutcome outcome;
    } cases[] = {
        {"untouched", [](const fs::path&) {}, ReplaceOutcome::replaced},
        {"saved over by a rename", [](const fs::path& file) {
             // The rename uses up "saved", so the folder still ends with one entry.
             write_bytes(file.parent_path() / "saved", "the user's new version");
             fs::rename(file.parent_path() / "saved", file);
         }, ReplaceOutcome::changed},
        {"appended", [](const fs::path& file) { std::ofstream(file, std::ios::app) << " and more"; },
         ReplaceOutcome::changed},
        {"deleted", [](const fs::path& file) { fs::remove(file); }, ReplaceOutcome::deleted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempFolder folder("tovrelle_replace_read");
        const fs::path file = folder / "song.mp3";
        write_bytes(file, "what was read");
        fs::permissions(file, fs::perms(0640), fs::perm_options::replace);
        const auto read = FileAsRead::take(file);
        // A failed ASSERT leaves the whole test, not just this case; it must come before read is
        // dereferenced.
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->unchanged());
        write_bytes(folder / "written.mp3", "the new tags");
        c.act(file);
        // Recorded after the act but before the call, so the checks below compare with the state
        // the user left: for "deleted", there is false and users stays empty.
        const bool there = fs::exists(file);
        const std::string users = there ? read_file_bytes(file) : "";

        EXPECT_EQ(replace_file_read(folder / "written.mp3", *read), c.outcome);
        // The new file is gone whatever the outcome, so a caller cannot use it again after a
        // refusal.
        EXPECT_FALSE(fs::exists(folder / "written.mp3"));
        if (c.outcome == ReplaceOutcome::replaced) {
            EXPECT_EQ(read_file_bytes(file), "the new tags");
#ifndef _WIN32  // Windows keeps no mode bits
            EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));
#endif
        } else {
            EXPECT_EQ(fs::exists(file), there);
            if (there) {
                EXPECT_EQ(read_file_bytes(file), users);
            }
        }
        EXPECT_EQ(entries_in(folder.path()), there ? 1u : 0u);
    }
}

#ifndef _WIN32  // MinGW's library makes no symbolic links
TEST(ReplaceFileRead, ALinkIsFollowedToTheFileItNames) {
    const testing::TempFolder folder("tovrelle_replace_read");
    fs::create_directory(folder / "real");
    write_bytes(folder / "real" / "song.mp3", "old");
    // A relative link target is resolved from the link's own folder, here to real/song.mp3 under
    // the temporary folder.
    fs::create_symlink("real/song.mp3", folder / "link.mp3");
    const auto read = FileAsRead::take(folder / "link.mp3");
    ASSERT_TRUE(read);
    // The expected path is made canonical as well, since the temporary folder may itself be
    // reached through a link.
    EXPECT_EQ(read->real_path(), fs::canonical(folder / "real" / "song.mp3"));
}
#endif

// Inode numbers and file-size limits are POSIX matters.
#ifndef _WIN32
TEST(ReplaceFileRead, AHardLinkedFileIsRewrittenInItselfSoEveryNameSeesTheNewBytes) {
    const testing::TempFolder folder("tovrelle_replace_read");
    const fs::path file = folder / "song.mp3";
    // The replacement has 7 bytes against these 100000, so the rewrite in place must also cut the
    // file short.
    write_bytes(file, std::string(100000, 'o'));
    fs::permissions(file, fs::perms(0604), fs::perm_options::replace);
    fs::create_hard_link(file, folder / "twin.mp3");
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const auto read = FileAsRead::take(file);
    ASSERT_TRUE(read);
    write_bytes(folder / "written.mp3", "shorter");

    EXPECT_EQ(replace_file_read(folder / "written.mp3", *read), ReplaceOutcome::replaced);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A rename would give song.mp3 a new inode and leave twin.mp3 with the old bytes; the same
    // inode with two links rules that out.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(read_file_bytes(folder / "twin.mp3"), "shorter");
    EXPECT_EQ(entries_in(folder.path()), 2u) << "neither the written file nor the copy of the old bytes stays";

    // Changed since it was read: left alone like any other file.
    const auto second = FileAsRead::take(file);
    ASSERT_TRUE(second);
    // Both names share one inode, so a change made through the twin counts as a change to
    // song.mp3.
    std::ofstream(folder / "twin.mp3", std::ios::app) << " appended through the twin";
    write_bytes(folder / "written.mp3", "newer");
    EXPECT_EQ(replace_file_read(folder / "written.mp3", *second), ReplaceOutcome::changed);
    EXPECT_EQ(read_file_bytes(file), "shorter appended through the twin");
    EXPECT_EQ(entries_in(folder.path()), 2u);
}

// The process may write no file past a size: writing the longer new bytes
// into the linked file stops half-way, as on a disk that fills up.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // SIGXFSZ ends the process by default. It is ignored before the limit drops, so an
        // oversized write fails with EFBIG instead.
        old_signal_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered: a process without privileges could not raise the hard
        // one again in the destructor. The limit holds for the whole process, so the object should
        // live briefly.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_signal_);
    }

private:
    rlimit old_{};
    void (*old_signal_)(int) = nullptr;
};

TEST(ReplaceFileRead, AHardLinkedFileWhoseRewriteFailsHalfWayGetsItsOldBytesBack) {
    const testing::TempFolder folder("tovrelle_replace_read");
    const fs::path file = folder / "song.mp3";
    std::string old_bytes;
    // Numbered lines make the bytes differ from place to place, so a partial or shifted restore is
    // noticed. They come to 188890 bytes.
    for (int i = 0; i < 20000; ++i) old_bytes += "old " + std::to_string(i) + "\n";
    write_bytes(file, old_bytes);
    fs::create_hard_link(file, folder / "twin.mp3");
    // Three times the old size, 566670 bytes, and written before the limit exists, which would
    // stop it too.
    write_bytes(folder / "written.mp3", std::string(old_bytes.size() * 3, 'n'));
    const auto read = FileAsRead::take(file);
    ASSERT_TRUE(read);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    {
        // Twice the old size, 377780 bytes: a copy of the old bytes fits, while the new ones run
        // out part-way. The limit ends with this block.
        const FileSizeLimit limit(old_bytes.size() * 2);
        try {
            replace_file_read(folder / "written.mp3", *read);
            ADD_FAILURE() << "the rewrite cannot pass the limit";
        } catch (const fs::filesystem_error& error) {
            // Stopped while writing, not before: the old bytes had to be put back.
            EXPECT_NE(std::string(error.what()).find("write"), std::string::npos) << error.what();
            EXPECT_EQ(error.code(), std::errc::file_too_large);
        }
    }
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read_file_bytes(file), old_bytes);
    EXPECT_EQ(read_file_bytes(folder / "twin.mp3"), old_bytes);
    EXPECT_EQ(entries_in(folder.path()), 2u) << "the written file and the copy of the old bytes are removed";
}
#endif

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
