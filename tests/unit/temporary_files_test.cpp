// Temporary files of a run: made new in the system's temporary folder, and
// gone when their owner goes, however the run ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "core/base/errors.h"
#include "core/base/temporary_files.h"
#include "test_media.h"
#ifndef _WIN32
#include "scratch_mount.h"
#endif

namespace tovrelle {
namespace {

namespace fs = std::filesystem;

// The files' owner lives inside the try block, so the exception destroys it before the handler is
// entered, and the check for leftovers after the block sees the folder as a failed run leaves it.
TEST(TemporaryFiles, MakesNewFilesInTheSystemFolderAndRemovesThemWhateverTheEnd) {
    test::TempFolder folder("tovrelle_temporary_files");
    // Declared after `folder`, so the redirection ends before the folder it points into is
    // deleted.
    const testing::SystemTemporaryFolder temporary(folder / "tmp");
    std::set<fs::path> made;
    try {
        TemporaryFiles files;
        for (int i = 0; i < 20; ++i) made.insert(files.create("tovrelle_cut_", ".mp3"));
        const fs::path list = files.create_with_text("tovrelle_cutlist_", ".txt", "file '/a/\xC3\xA9t\xC3\xA9.mp3'\n");
        // Binary mode keeps Windows from translating line ends, so the comparison is byte for
        // byte. The stream is declared after `files` and is therefore closed first during
        // unwinding; Windows refuses to delete a file that is still open this way.
        std::ifstream in(list, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "file '/a/\xC3\xA9t\xC3\xA9.mp3'\n");
#ifndef _WIN32  // Windows keeps no mode bits (the user's temporary folder is private)
        // Other users of the machine cannot read which files a run lists.
        EXPECT_EQ(fs::status(list).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif
        // Twenty empty files and the one with text: both ways of creating a file register it with
        // the same owner.
        EXPECT_EQ(files.paths().size(), 21u);
        for (const auto& path : made) {
            EXPECT_EQ(path.parent_path(), temporary.path());
            // Searching backwards from position 0 can only match at the start of the name, which
            // makes this a prefix test.
            EXPECT_EQ(path.filename().string().rfind("tovrelle_cut_", 0), 0u);
            EXPECT_EQ(path.extension(), ".mp3");
            EXPECT_EQ(fs::file_size(path), 0u) << "a new empty file, never one that was there";
        }
        throw std::runtime_error("the run fails");
    } catch (const std::runtime_error&) {
    }
    // A set drops duplicates, so twenty entries prove twenty different names.
    EXPECT_EQ(made.size(), 20u) << "every name is a new one";
    EXPECT_TRUE(temporary.leftovers().empty());
}

#ifndef _WIN32  // a small tmpfs as the system's temporary folder, filled to the last byte
TEST(TemporaryFiles, AFullDiskIsNamedAsTheCauseWithTheFolder) {
    test::TempFolder folder("tovrelle_temporary_files");
    const fs::path disk = folder / "small disk";
    const auto mount = test::scratch_mount_if_allowed(disk, "64k");
    // Mounting needs rights that a normal user lacks, so the test is skipped there instead of
    // failing.
    if (!mount) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    // The filler takes the whole space first and stays behind as filler.bin, which is why that one
    // name is expected at the end.
    mount->fill();
    const testing::SystemTemporaryFolder temporary(disk);
    TemporaryFiles files;
    try {
        // 256 KiB is four times the size of the 64k disk, so the text could not fit even if the
        // disk were empty.
        files.create_with_text("tovrelle_cutlist_", ".txt", std::string(256 * 1024, 'f'));
        FAIL() << "a full disk took the file";
    } catch (const TovrelleError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not write a temporary file in " + disk.string() + ": No space left on device");
    }
    // The file whose write failed has to be gone too, leaving nothing but the filler.
    files.remove_all();
    EXPECT_EQ(temporary.leftovers(), std::vector<std::string>{"filler.bin"});
}
#endif

// One TemporaryFiles object meets two different failures. The second message names the new folder,
// so the location has to be looked up at each create() and not remembered from the first.
TEST(TemporaryFiles, AMissingTemporaryFolderIsNamedWithWhyItCannotBeUsed) {
    test::TempFolder folder("tovrelle_temporary_files");
    const fs::path missing = folder / "gone" / "tmp";
    const testing::SystemTemporaryFolder temporary(missing);
    // Removed after the redirection is set up, so the variables point to a folder that is no
    // longer there.
    fs::remove_all(folder / "gone");
    TemporaryFiles files;
    try {
        files.create("tovrelle_cut_", ".mp3");
        FAIL() << "a file was made in a folder that does not exist";
    } catch (const TovrelleError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not write a temporary file in " + missing.string() + ": No such file or directory");
    }
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before the variables point to it.
    std::ofstream(folder / "plain file") << "not a folder";
    // TMP and TEMP are Windows' names for it.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"})
        testing::set_environment_variable(name, path_to_utf8(folder / "plain file"));
    try {
        files.create("tovrelle_cut_", ".mp3");
        FAIL() << "a file was made inside a plain file";
    } catch (const TovrelleError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not write a temporary file in " + (folder / "plain file").string() + ": Not a directory");
    }
    // A failed create() registers no path, so there is nothing to remove later.
    EXPECT_TRUE(files.paths().empty());
}

TEST(TemporaryFiles, AFolderThatCannotBeWrittenGivesATranslatedError) {
    test::TempFolder folder("tovrelle_temporary_files");
    const testing::SystemTemporaryFolder temporary(folder / "missing" / "tmp");
    fs::remove_all(folder / "missing");
    TemporaryFiles files;
    try {
        files.create("tovrelle_cut_", ".mp3");
        FAIL() << "a file was made in a folder that does not exist";
    } catch (const TovrelleError& error) {
        // Only the kind and the fixed part of the message are checked here, which leaves out the
        // system's own wording of the reason.
        EXPECT_EQ(error.kind(), ErrorKind::failed);
        EXPECT_NE(std::string(error.what()).find("Could not write a temporary file in"), std::string::npos);
    }
    EXPECT_TRUE(files.paths().empty());
}

}  // namespace
}  // namespace tovrelle
