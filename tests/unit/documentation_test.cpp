/*
 * Follows a documentation request from the language asked for to the page handed to an opener. A
 * list of candidate languages is built first, the first one with an index.html under docs gives
 * the path, and that path goes to an opener supplied by the test or to the system's own. Most
 * cases run in temporary folders; the last test reads the pages in the source tree. The interface
 * language, working folder and PATH belong to the whole process, so a test that changes one has to
 * put it back.
 */
#include "core/app/documentation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/base/i18n.h"
#include "core/base/utf8_path.h"
#include "i18n_test_support.h"
#include "scoped_environment.h"

namespace tovrelle {
namespace {

using test::read_file;
using test::restore_message_ids;
using test::TempFolder;
using test::write_file;

using Codes = std::vector<std::string>;

// ---- candidates --------------------------------------------------------------

struct CandidateCase {
    const char* name;
    std::string interface_language;  // what is installed
    // No value, an empty string, "auto" and an unknown code all lead to the interface language
    // being tried first.
    std::optional<std::string> requested;
    Codes expected;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, where it
// would otherwise dump the raw bytes of the struct.
void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class DocumentationCandidates : public ::testing::TestWithParam<CandidateCase> {
protected:
    void SetUp() override {
        // The catalogue holds a single entry, just enough for French to be installed. There is
        // none for English, which has to install without one.
        write_file(folder_.path() / "fr" / "LC_MESSAGES" / "base.po", "msgid \"Open\"\nmsgstr \"Ouvrir\"\n");
        const auto installed =
            install_language_from(folder_.path().string(), true, GetParam().interface_language, true);
        // A fatal failure in SetUp keeps the test body from running, so the candidates are never
        // judged against the wrong interface language.
        ASSERT_EQ(installed.code, GetParam().interface_language);
    }
    void TearDown() override { restore_message_ids(); }

    TempFolder folder_;
};

TEST_P(DocumentationCandidates, RequestedLanguageThenFallbacksOnce) {
    EXPECT_EQ(get_documentation_language_candidates(GetParam().requested), GetParam().expected);
}

// " FR" is trimmed and lower-cased, so it gives fr and then en even under an English interface.
// "de" is not offered and is passed over in favour of the interface language. Each list names a
// language once, even when the request and the interface agree.
INSTANTIATE_TEST_SUITE_P(
    Requests, DocumentationCandidates,
    ::testing::Values(CandidateCase{"english_interface_nothing_asked", "en", std::nullopt, {"en", "fr"}},
                      CandidateCase{"french_interface_nothing_asked", "fr", std::nullopt, {"fr", "en"}},
                      CandidateCase{"french_interface_auto", "fr", "auto", {"fr", "en"}},
                      CandidateCase{"french_interface_empty", "fr", "", {"fr", "en"}},
                      CandidateCase{"french_interface_unknown_code", "fr", "de", {"fr", "en"}},
                      CandidateCase{"english_asked_in_french", "fr", "en", {"en", "fr"}},
                      CandidateCase{"french_asked_in_english", "en", " FR", {"fr", "en"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- resolution and opening ---------------------------------------------------

struct ResolveCase {
    const char* name;
    std::string requested;
    Codes present;  // languages whose index.html exists
    // When no page exists this is still the requested language, because the error has to name the
    // page that was looked for first.
    std::string language;
    std::string error;
};

void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class DocumentationLookup : public ::testing::TestWithParam<ResolveCase> {
protected:
    void SetUp() override {
        for (const auto& code : GetParam().present)
            write_file(folder_.path() / "docs" / code / "index.html", "<html lang=\"" + code + "\"></html>");
    }
    // Built from the expected language, not the requested one: asking for en with only fr present
    // gives docs/fr/index.html.
    std::filesystem::path expected_path() const {
        return folder_.path() / "docs" / GetParam().language / "index.html";
    }

    TempFolder folder_;
};

TEST_P(DocumentationLookup, ResolvesFirstPresentCandidate) {
    const auto location = resolve_documentation_index_path(GetParam().requested, folder_.path());
    EXPECT_EQ(location.language, GetParam().language);
    EXPECT_EQ(location.error, GetParam().error);
    EXPECT_EQ(location.path, expected_path());
}

TEST_P(DocumentationLookup, OpensWhatItResolves) {
    // Records each call to the opener, which shows that a page found is handed over exactly once
    // and that a missing one never reaches the opener.
    std::vector<std::filesystem::path> handed_over;
    const auto result = open_documentation(GetParam().requested, folder_.path(), [&](const auto& path) {
        handed_over.push_back(path);
        return true;
    });
    EXPECT_EQ(result.path, expected_path().string());
    if (GetParam().error.empty()) {
        EXPECT_TRUE(result.opened);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(handed_over, std::vector<std::filesystem::path>{expected_path()});
    } else {
        EXPECT_FALSE(result.opened);
        EXPECT_EQ(result.error, "missing");
        EXPECT_TRUE(handed_over.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DocumentationLookup,
    ::testing::Values(ResolveCase{"english_present", "en", {"en", "fr"}, "en", ""},
                      ResolveCase{"french_present", "fr", {"en", "fr"}, "fr", ""},
                      ResolveCase{"english_falls_back_to_french", "en", {"fr"}, "fr", ""},
                      ResolveCase{"french_falls_back_to_english", "fr", {"en"}, "en", ""},
                      ResolveCase{"neither_reports_english_path", "en", {}, "en", "missing"},
                      ResolveCase{"neither_in_french_reports_french_path", "fr", {}, "fr", "missing"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentationPaths, RelativeBaseGivesAbsolutePath) {
    TempFolder folder;
    write_file(folder.path() / "docs" / "fr" / "index.html", "<html lang=\"fr\"></html>");
    // Relative to a working folder on the same drive (Windows has no relative
    // path from one drive to another).
    const auto previous = std::filesystem::current_path();
    // The working folder is shared by the whole process, so it is restored before any ASSERT can
    // return early. The lookup has to run in between, while the relative base still points at the
    // folder.
    std::filesystem::current_path(folder.path().parent_path());
    const auto relative_base = std::filesystem::relative(folder.path());
    const auto location = resolve_documentation_index_path("fr", relative_base);
    std::filesystem::current_path(previous);
    ASSERT_FALSE(relative_base.empty());
    ASSERT_TRUE(relative_base.is_relative());
    EXPECT_TRUE(location.path.is_absolute());
    // Compares the files themselves rather than the text of the paths, since the working folder
    // may be spelled differently from the temporary path, for instance through a symbolic link.
    EXPECT_TRUE(std::filesystem::equivalent(location.path, folder.path() / "docs" / "fr" / "index.html"));
}

struct OpenFailureCase {
    const char* name;
    DocumentationOpener opener;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class DocumentationOpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

// The page exists, so the failure can come only from the opener. Returning false and throwing must
// give the same result, with the path still filled in and no exception reaching the caller.
TEST_P(DocumentationOpenFailure, IsReportedAsOpenFailed) {
    TempFolder folder;
    const auto page = folder.path() / "docs" / "en" / "index.html";
    write_file(page, "<html lang=\"en\"></html>");
    const auto result = open_documentation("en", folder.path(), GetParam().opener);
    EXPECT_FALSE(result.opened);
    EXPECT_EQ(result.error, "open_failed");
    EXPECT_EQ(result.path, page.string());
}

// The throwing lambda needs its explicit bool, because without a return statement its type would
// be deduced as void.
INSTANTIATE_TEST_SUITE_P(
    Openers, DocumentationOpenFailure,
    ::testing::Values(OpenFailureCase{"browser_reports_failure", [](const auto&) { return false; }},
                      OpenFailureCase{"open_call_throws",
                                      [](const auto&) -> bool { throw std::runtime_error("no browser"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the system opener on Linux -------------------------------------------------

// On Windows ShellExecute would hand the page to the real browser.
#ifndef _WIN32
// Puts a stand-in xdg-open first on PATH that records its arguments, one per
// line, then (like a browser run in the foreground) stays until the test
// releases it, and marks that it ended.
class SystemOpener : public ::testing::Test {
protected:
    void SetUp() override {
        const auto fake = bin_.path() / "xdg-open";
        // The arguments are written to a .tmp file and then renamed, so a test that sees the
        // record sees all of it. The loop gives up after 600 rounds of 0.1 s, about a minute, if
        // no release comes. The exit status of 3 arrives only after the wait, too late for a
        // caller that did not wait.
        write_file(fake, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + record().string() +
                             ".tmp\"\nmv \"" + record().string() + ".tmp\" \"" + record().string() +
                             "\"\nn=0\nwhile [ ! -e \"" + release().string() +
                             "\" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done\ntouch \"" +
                             ended().string() + "\"\nexit 3\n");
        std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
        // The old PATH stays behind the new folder because the script itself needs mv, sleep and
        // touch.
        environment_.set("PATH", path_to_utf8(bin_.path()) + ":" + testing::environment_variable("PATH").value_or(""));
    }
    void TearDown() override {
        write_file(release(), "");
        // An opener that ran is let go and waited for, so it neither outlives
        // its folder nor stays a child of this process for later tests to meet.
        if (!std::filesystem::exists(record())) return;
        for (int i = 0; i < 300 && !std::filesystem::exists(ended()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::filesystem::path record() const { return bin_.path() / "arguments.txt"; }
    std::filesystem::path release() const { return bin_.path() / "release"; }
    std::filesystem::path ended() const { return bin_.path() / "ended"; }

    TempFolder bin_;
    TempFolder resources_;
    // Declared last and so destroyed first, before the folder that its PATH value names is gone.
    testing::ScopedEnvironment environment_;
};

TEST_F(SystemOpener, ReturnsWhileTheOpenerStillRunsAndPassesTheFileUri) {
    const auto page = resources_.path() / "docs" / "en" / "index.html";
    write_file(page, "<html lang=\"en\"></html>");
    // With no opener passed, the system's is used. The release file is not written until TearDown,
    // so a call that waited would be held for the script's full minute.
    const auto result = open_documentation("en", resources_.path());
    // Had it waited, the opener would have ended (and marked it) first.
    EXPECT_FALSE(std::filesystem::exists(ended()));
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.error, "");
    // The opener runs on its own after the call returns, so its record may appear late; the test
    // allows it up to 60 seconds.
    for (int i = 0; i < 600 && !std::filesystem::exists(record()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(read_file(record()), file_uri_from_path(page) + "\n");
}

TEST_F(SystemOpener, NoOpenerIsAnOpenFailure) {
    std::filesystem::remove(bin_.path() / "xdg-open");
    // PATH now holds only the emptied folder, so an xdg-open installed on the machine cannot be
    // found instead.
    environment_.set("PATH", path_to_utf8(bin_.path()));
    const auto page = resources_.path() / "docs" / "en" / "index.html";
    write_file(page, "<html lang=\"en\"></html>");
    const auto result = open_documentation("en", resources_.path());
    EXPECT_FALSE(result.opened);
    EXPECT_EQ(result.error, "open_failed");
}
#endif

// ---- file URIs ------------------------------------------------------------------

struct UriCase {
    std::string path;
    std::string uri;
};

void PrintTo(const UriCase& c, std::ostream* os) { *os << c.path; }

class FileUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(FileUri, EncodesBytesThatAreNotSafeInAPath) {
    EXPECT_EQ(file_uri_from_path(utf8_to_path(GetParam().path)), GetParam().uri);
}

// Escaping works on UTF-8 bytes, so É becomes the two escapes %C3%89, while slashes stay as they
// are. These cases carry no name function, since paths are not valid test names, and are numbered
// instead.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileUri,
    ::testing::Values(UriCase{"/opt/Tovrelle/docs/en/index.html", "file:///opt/Tovrelle/docs/en/index.html"},
                      UriCase{"/home/a b/docs/fr/index.html", "file:///home/a%20b/docs/fr/index.html"},
                      UriCase{"/home/Élodie/index.html", "file:///home/%C3%89lodie/index.html"},
                      UriCase{"/x/a#b?c%d&e;f.html", "file:///x/a%23b%3Fc%25d%26e%3Bf.html"}));

// ---- the repository's pages -------------------------------------------------------

TEST(RepositoryDocumentation, EachPageDeclaresTheLanguageOfItsFolder) {
    for (const std::string code : {"en", "fr"}) {
        const auto location = resolve_documentation_index_path(code, TOVRELLE_SOURCE_DIR);
        ASSERT_EQ(location.error, "") << code;
        // The lookup falls back without an error, so if the French page were missing, English
        // would be returned and pass the check above. Comparing the language exposes that.
        ASSERT_EQ(location.language, code);
        // The searched text stops before the closing bracket, so the tag may carry further
        // attributes.
        EXPECT_NE(read_file(location.path).find("<html lang=\"" + code + "\""), std::string::npos) << code;
    }
}

}  // namespace
}  // namespace tovrelle
