// TemporaryFile: a run's file in the system's temporary folder, private to
// the user, gone with its owner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/base/errors.h"
#include "core/base/i18n.h"
#include "core/base/temporary_file.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace tovrelle;

namespace {

// Points the system's temporary folder (TMPDIR) at `folder` for the test.
class TemporaryFolderAt {
public:
    // Pairs with the destructor: the old value is saved before the change and put back when the
    // object goes out of scope.
    explicit TemporaryFolderAt(const fs::path& folder) {
        // The text is copied into a string here, because the pointer from getenv may stop being
        // valid once setenv changes the variable.
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderAt() {
        // A variable that was set to an empty text is put back as empty, while one that was not
        // set is removed again.
        if (old_) setenv("TMPDIR", old_->c_str(), 1);
        else unsetenv("TMPDIR");
    }

private:
    // Empty when TMPDIR was not set at construction.
    std::optional<std::string> old_;
};

// Counts direct entries only, without going into subfolders, and throws if the folder does not
// exist.
size_t entries_in(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(TemporaryFile, LivesInTheTemporaryFolderForItsOwnersLifeOnly) {
    const tovrelle::testing::TempFolder folder("tovrelle_tmpfile");
    // Declared after `folder`, so TMPDIR is restored before `folder` is destroyed.
    const TemporaryFolderAt pointed(folder.path());
    // Lives outside the block below, so the path can still be checked once both files are gone.
    fs::path seen;
    {
        const TemporaryFile first("tovrelle_concat_", ".txt");
        const TemporaryFile second("tovrelle_concat_", ".txt");
        seen = first.path();
        // Both files ask for the same prefix and suffix, so the part between them must make the
        // names differ.
        EXPECT_NE(first.path(), second.path());
        EXPECT_EQ(first.path().parent_path(), folder.path());
        const std::string name = first.path().filename().string();
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // prefix check.
        EXPECT_EQ(name.rfind("tovrelle_concat_", 0), 0u) << name;
        EXPECT_EQ(first.path().extension(), ".txt");
        // Other users of the machine cannot read what it lists.
        EXPECT_EQ(fs::status(first.path()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);

        // The first text is longer than the second, so a write that appended or left old bytes
        // behind would show in the comparison.
        first.write("file '/a/\xC3\xA9t\xC3\xA9.mp3'\n");
        first.write("shorter\n");
        std::ifstream in(first.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "shorter\n");
        EXPECT_EQ(entries_in(folder.path()), 2u);
    }
    EXPECT_FALSE(fs::exists(seen));
    EXPECT_EQ(entries_in(folder.path()), 0u);
}

TEST(TemporaryFile, AFolderThatCannotTakeItIsNamedInATranslatedError) {
    const tovrelle::testing::TempFolder folder("tovrelle_tmpfile");
    // The subfolder "gone" is never created, so the constructor has nowhere to put its file.
    const TemporaryFolderAt pointed(folder.path() / "gone");
    // The marker in front of the text shows that the message went through the translation
    // function.
    set_translation_function([](const std::string& id) { return "[fr] " + id; });
    try {
        TemporaryFile file("tovrelle_chapters_", ".ffmeta");
        ADD_FAILURE() << "created " << file.path();
    } catch (const TovrelleError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("[fr] Could not write a temporary file in ", 0), 0u) << error.what();
    }
    // The translation function is shared by the whole process, so the marker must not stay set for
    // the tests that follow.
    set_translation_function({});
}
