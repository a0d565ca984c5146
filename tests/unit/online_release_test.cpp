// Choosing the release, ordering versions, and the texts built from a
// release: no network here (see online_lookup_test.cpp for the requests).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/online/updater_download.h"
#include "core/online/updater_release.h"
#include "online_test_support.h"

namespace tovrelle {
namespace {

using test::release_json;



// Each pair is checked on the sort key and through is_release_newer, so the two cannot drift
// apart.
TEST(VersionOrdering, FollowsTheReleaseThenThePreReleaseIdentifiers) {
    struct Pair {
        std::string lower, higher;
    };
    // Letters and digits in a suffix are separate identifiers, and numbers compare by value: rc2
    // is below rc10, which plain text order would reverse. A number sorts below a word, a shorter
    // suffix below a longer one that starts the same way, and any suffix here below the final
    // release. The empty version sorts below even 0.0.0.
    const std::vector<Pair> ordered = {
        {"1.20.0-rc1", "1.20.0"},        {"1.20.0-rc1", "1.20.0-rc2"},  {"1.20.0-rc2", "1.20.0-rc10"},
        {"1.20.0-beta2", "1.20.0-rc1"},  {"1.20.0-1", "1.20.0-alpha"},  {"1.20.0-rc", "1.20.0-rc1"},
        {"v1.19.3", "1.20.0-rc1"},       {"", "0.0.0"},                 {"1.9.0", "1.10.0"},
    };
    for (const auto& [lower, higher] : ordered) {
        SCOPED_TRACE(lower + " < " + higher);
        EXPECT_LT(parse_version_key(lower), parse_version_key(higher));
        EXPECT_TRUE(is_release_newer(higher, lower));
        // The reverse question must be false too, so a comparison that always says yes would fail.
        EXPECT_FALSE(is_release_newer(lower, higher));
    }
    // Missing numbers count as zero and a fourth one is ignored. rc1 and rc.1 split into the same
    // identifiers, whatever their case. A suffix needs its hyphen and some text: 1.20.0rc1 and
    // 1.20.0- both read as plain 1.20.0.
    const std::vector<Pair> equal = {{"1.20", "1.20.0"},          {"1.20.0.5", "1.20.0"},
                                     {"1.20.0-RC1", "1.20.0-rc.1"}, {"1.20.0rc1", "1.20.0"},
                                     {"1.20.0-", "1.20.0"},        {"v1.21.0", "1.21.0"}};
    for (const auto& [a, b] : equal) {
        SCOPED_TRACE(a + " == " + b);
        EXPECT_EQ(parse_version_key(a), parse_version_key(b));
        // Equal versions are not newer, so the same release written another way is not offered as
        // an update.
        EXPECT_FALSE(is_release_newer(a, b));
    }
}

TEST(VersionText, TuplesAndNormalisation) {
    using Numbers = std::vector<std::uint64_t>;
    EXPECT_EQ(parse_version_tuple("1.20"), (Numbers{1, 20, 0}));
    // The tuple has three numbers for any non-empty text tried here: longer versions are cut and
    // shorter ones padded with zeros.
    EXPECT_EQ(parse_version_tuple("1.2.3.4"), (Numbers{1, 2, 3}));
    // A part with no leading digits counts as 0, while 0rc1 in the next case keeps its leading 0.
    EXPECT_EQ(parse_version_tuple("2.x"), (Numbers{2, 0, 0}));
    EXPECT_EQ(parse_version_tuple("1.20.0rc1"), (Numbers{1, 20, 0}));
    EXPECT_EQ(parse_version_tuple(" V3 "), (Numbers{3, 0, 0}));
    // Empty text gives an empty tuple and not three zeros, which is why it sorts below 0.0.0.
    EXPECT_EQ(parse_version_tuple(""), Numbers{});
    EXPECT_EQ(normalize_version("  v1.2.0 "), "1.2.0");
    // Only one leading v is removed.
    EXPECT_EQ(normalize_version("vv1"), "v1");
    // The running version is a pre-release; its final release is newer.
    EXPECT_TRUE(is_release_newer("1.20.0"));
    // With one argument the comparison is against the running version, and a version is not newer
    // than itself.
    EXPECT_FALSE(is_release_newer(APP_VERSION));
}

TEST(ReleaseChoice, DraftsNeverAndPreReleasesOnlyWhenAccepted) {
    // The highest version, 1.23.0, is a draft and must lose in both cases. The list is not in
    // version order, so taking its first entry would give 1.19.0.
    const Json releases =
        Json::array({release_json("v1.19.0"), release_json("1.23.0", "", /*prerelease=*/false, /*draft=*/true),
                     release_json("1.22.0-rc1", "", /*prerelease=*/true), release_json("1.21.0"),
                     release_json("1.20.0")});
    struct Case {
        bool include_prereleases;
        std::string expected;
    };
    // Accepting pre-releases moves the choice from 1.21.0 to 1.22.0-rc1; nothing else changes
    // between the two runs.
    for (const auto& [include, expected] : std::vector<Case>{{false, "1.21.0"}, {true, "1.22.0-rc1"}}) {
        SCOPED_TRACE(include);
        const ReleaseInfo info = parse_release_info(releases, "", include);
        EXPECT_EQ(info.version, expected);
        // The two winning tags have no leading v, so tag, version, page and asset address can all
        // be checked against the same text.
        EXPECT_EQ(info.tag_name, expected);
        EXPECT_EQ(info.html_url, "https://github.com/o/r/releases/tag/" + expected);
        EXPECT_EQ(info.asset_url, "https://example.invalid/" + expected);
        EXPECT_EQ(info.asset_digest, test::TEST_DIGEST);
        EXPECT_EQ(info.published_at, "2025-03-14T09:26:53Z");
    }
}

// v1.21.0 and 1.21.0 have the same key, so only their place in the list can decide between them.
// The tag shows which was kept: the one with the v, listed first.
TEST(ReleaseChoice, EqualVersionsKeepTheListOrderAndAMissingPageFallsBack) {
    Json first = release_json("v1.21.0");
    // Without its own page address, the release gets the project's releases page.
    first.erase("html_url");
    const Json releases = Json::array({release_json("1.20.0"), first, release_json("1.21.0")});
    const ReleaseInfo info = parse_release_info(releases);
    EXPECT_EQ(info.tag_name, "v1.21.0");
    EXPECT_EQ(info.version, "1.21.0");
    EXPECT_EQ(info.html_url, APP_GITHUB_RELEASES_PAGE);
}

TEST(ReleaseChoice, RunningAStableVersionWithOnlyAPreReleaseNewerFindsNothingNewer) {
    const Json releases =
        Json::array({release_json("1.22.0-rc1", "", /*prerelease=*/true), release_json("1.19.0")});
    // The choice covers every acceptable release, not only newer ones, so the result can be older
    // than the running version. The caller has to ask is_release_newer before offering it.
    const ReleaseInfo info = parse_release_info(releases);
    EXPECT_EQ(info.version, "1.19.0");
    EXPECT_FALSE(is_release_newer(info.version, "1.20.0"));
    // Accepting pre-releases, a running 1.20.0-rc1 is offered rc2, then the final release.
    EXPECT_TRUE(is_release_newer(
        parse_release_info(Json::array({release_json("1.20.0-rc2", "", /*prerelease=*/true)}), "", true).version,
        "1.20.0-rc1"));
}

// These failures come from the content of an answer that is valid JSON. Each case checks the kind,
// which code can branch on, and the message.
TEST(ReleaseChoice, FailuresOfTheAnswer) {
    // A tag of spaces counts as empty once trimmed.
    Json no_tag = release_json("  ");
    Json no_assets = release_json("1.30.0");
    no_assets["assets"] = Json::array();
    struct Case {
        const char* name;
        Json payload;
        UpdateCheckError::Kind kind;
        std::string message;
    };
    // An error object in place of a list, a list with only drafts and a list without objects all
    // leave no release to choose, so they share one kind. In the "no asset" case 1.0.0 is also in
    // the list, but the lookup does not fall back to it: the newest release is chosen first and
    // must itself have the installer.
    const std::vector<Case> cases = {
        {"object", Json{{"message", "Not Found"}}, UpdateCheckError::Kind::invalid_response,
         "GitHub returned an invalid update response."},
        {"drafts only", Json::array({release_json("1.0.0", "", /*prerelease=*/false, /*draft=*/true)}),
         UpdateCheckError::Kind::invalid_response,
         "GitHub returned an invalid update response."},
        {"no objects", Json::array({1, "x"}), UpdateCheckError::Kind::invalid_response,
         "GitHub returned an invalid update response."},
        {"no asset", Json::array({no_assets, release_json("1.0.0")}), UpdateCheckError::Kind::no_asset,
         "No installer asset was found in the GitHub release."},
        {"empty tag", Json::array({no_tag}), UpdateCheckError::Kind::no_version,
         "The GitHub release does not define a valid version tag."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parse_release_info(c.payload);
            ADD_FAILURE() << "no error";
        } catch (const UpdateCheckError& error) {
            EXPECT_EQ(error.check_kind(), c.kind);
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(SetupAsset, NameMatchedWithoutRegardToCaseAndAnAddressNeeded) {
    // The first entry has the right name but a blank address, so the search must go on past it.
    // The third matches once its spaces are trimmed and its case is ignored.
    const Json assets = Json::array({Json{{"name", "Tovrelle-Setup.exe"}, {"browser_download_url", "  "}},
                                     Json{{"name", "notes.txt"}, {"browser_download_url", "https://x/notes"}},
                                     Json{{"name", " tovrelle-setup.EXE "},
                                          {"browser_download_url", " https://x/setup "},
                                          {"digest", " sha256:abc "}}});
    const SetupAsset asset = find_setup_asset(assets);
    // Case is ignored for the match only: the name is returned trimmed but otherwise as the
    // release wrote it.
    EXPECT_EQ(asset.name, "tovrelle-setup.EXE");
    EXPECT_EQ(asset.url, "https://x/setup");
    EXPECT_EQ(asset.digest, "sha256:abc");

    // Something other than a list is reported with the same exception type as a list without a
    // usable installer, so callers have one error to catch.
    EXPECT_THROW(find_setup_asset(Json::object()), UpdateCheckError);
    EXPECT_THROW(find_setup_asset(Json::array({Json{{"name", "Tovrelle-Setup.exe"}}})), UpdateCheckError);
}

// The result is the bare 64 digits in lower case, or no value when the text is not a complete
// SHA-256 digest.
TEST(ExpectedDigest, OnlyAWellFormedSha256) {
    const std::string hex(64, 'c');
    struct Case {
        std::string digest;
        std::optional<std::string> expected;
    };
    // Spaces around the text and after the colon are dropped, and upper case is folded: SHA256:
    // followed by 64 C gives 64 c. Another algorithm, 63 digits, a g among the digits or a missing
    // prefix each give no value.
    const std::vector<Case> cases = {
        {"sha256:" + hex, hex},
        {"  SHA256:" + std::string(64, 'C') + " ", hex},
        {"sha256: " + hex + " ", hex},
        {"sha512:" + std::string(128, 'c'), std::nullopt},
        {"sha256:" + std::string(63, 'c'), std::nullopt},
        {"sha256:" + std::string(63, 'c') + "g", std::nullopt},
        {hex, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digest);
        EXPECT_EQ(parse_expected_sha256(c.digest), c.expected);
    }
}

// The date and time are rewritten to the minute with UTC after them, keeping the digits as stated:
// 23:05:00.123-05:00 is written 23:05.
TEST(ReleaseDate, WrittenAsStatedWithUtcOrLeftAsItWas) {
    // A bare date gets 00:00. Text that is not a date, or has a month 13, comes back unchanged,
    // and only empty text becomes Unknown.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2025-03-14T09:26:53Z", "2025-03-14 09:26 UTC"},
        {"2025-03-14T09:26:53+02:00", "2025-03-14 09:26 UTC"},
        {"2025-03-14T23:05:00.123-05:00", "2025-03-14 23:05 UTC"},
        {"2025-03-14", "2025-03-14 00:00 UTC"},
        {"not a date", "not a date"},
        {"2025-13-14T09:26:53Z", "2025-13-14T09:26:53Z"},
        {"", "Unknown"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(format_release_date(value), expected) << value;
}

TEST(LanguageNotes, TheWantedBlockThenEnglishThenFrenchThenTheWholeBody) {
    // The markers differ in their inner spaces and the lines mix both kinds of line ending, so the
    // search must accept each spelling and the result must use plain newlines.
    const std::string both =
        "Intro\r\n<!-- TOVRELLE-RELEASE-NOTES:en:start -->\r\nEnglish\r\nlines\r\n"
        "<!--TOVRELLE-RELEASE-NOTES:en:end-->\n<!--  TOVRELLE-RELEASE-NOTES:fr:start  -->\nFrançais\n"
        "<!-- TOVRELLE-RELEASE-NOTES:fr:end -->";
    // Neither the wanted language nor the two fallbacks exist here, so the whole body comes back
    // with its markers.
    const std::string german = "Top\n<!-- TOVRELLE-RELEASE-NOTES:de:start -->Deutsch<!-- TOVRELLE-RELEASE-NOTES:de:end -->";
    const std::string french_only = "<!-- TOVRELLE-RELEASE-NOTES:fr:start -->Seul<!-- TOVRELLE-RELEASE-NOTES:fr:end -->";
    // When a language has two blocks, the later one is used: New, not Old.
    const std::string twice =
        "<!-- TOVRELLE-RELEASE-NOTES:en:start -->Old<!-- TOVRELLE-RELEASE-NOTES:en:end -->"
        "<!-- TOVRELLE-RELEASE-NOTES:en:start --> New <!-- TOVRELLE-RELEASE-NOTES:en:end -->";
    // A start marker pairs only with an end marker of the same language. This one has no partner,
    // so there is no block and the body is returned whole.
    const std::string mismatched = "<!-- TOVRELLE-RELEASE-NOTES:en:start -->x<!-- TOVRELLE-RELEASE-NOTES:fr:end -->";
    struct Case {
        std::string body, lang, expected;
    };
    // The chain shows in the rows: "de" is missing from the first body and gets English, and "en"
    // is missing from the French-only body and gets French.
    const std::vector<Case> cases = {
        {both, "fr", "Français"},
        {both, "en", "English\nlines"},
        {both, "de", "English\nlines"},
        {german, "fr", german},
        {french_only, "en", "Seul"},
        {twice, "en", "New"},
        {mismatched, "en", mismatched},
        {"  plain notes \n", "fr", "plain notes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body + " / " + c.lang);
        EXPECT_EQ(extract_language_notes(c.body, c.lang), c.expected);
    }
    EXPECT_EQ(normalize_release_notes("  \r\n "), "No release notes provided.");
    // The block exists but holds only a space, so the standard text takes its place instead of
    // empty notes.
    EXPECT_EQ(normalize_release_notes("<!-- TOVRELLE-RELEASE-NOTES:en:start --> <!-- TOVRELLE-RELEASE-NOTES:en:end -->",
                                      "en"),
              "No release notes provided.");
    // Without a language the markers stay.
    EXPECT_EQ(normalize_release_notes(french_only), french_only);
}

TEST(CombinedNotes, OneSectionPerNewerVersionNewestFirst) {
    const std::string body_21 =
        "<!-- TOVRELLE-RELEASE-NOTES:en:start -->Fast\n- More<!-- TOVRELLE-RELEASE-NOTES:en:end -->"
        "<!-- TOVRELLE-RELEASE-NOTES:fr:start -->Rapide<!-- TOVRELLE-RELEASE-NOTES:fr:end -->";
    // The function takes the releases already sorted, newest first; the sections below follow that
    // order.
    std::vector<Json> sorted = {release_json("1.21.0", body_21), release_json("v1.20.0"),
                                release_json("1.19.0", "Old")};
    // A null date is treated like a missing one and is written as Unknown.
    sorted[1]["published_at"] = nullptr;
    // The given version itself is left out, so 1.19.0 has no section. The heading drops the v of
    // v1.20.0, and an empty body gets the standard text.
    EXPECT_EQ(build_combined_release_notes(sorted, "1.19.0", "en"),
              "# Version 1.21.0\nPublished: 2025-03-14 09:26 UTC\n\nFast\n- More\n\n"
              "# Version 1.20.0\nPublished: Unknown\n\nNo release notes provided.");
    // Nothing newer: the newest release's notes alone.
    EXPECT_EQ(build_combined_release_notes(sorted, "1.21.0", "fr"), "Rapide");
    // The language argument selects a notes block only. The standard text follows the interface,
    // still English here, although "fr" is passed.
    EXPECT_EQ(build_combined_release_notes({}, "1.21.0", "fr"), "No release notes provided.");
    {
        test::FrenchInterface french;
        // From 1.20.0 only 1.21.0 is newer, so there is one section, with both the label and the
        // notes in French.
        EXPECT_EQ(build_combined_release_notes(sorted, "1.20.0", "fr"),
                  "# Version 1.21.0\nPubliée : 2025-03-14 09:26 UTC\n\nRapide");
    }
}

// The address is trimmed and must start with http or https in either case; other text is replaced
// by the project's page. Unlike the update address, plain http to another host is accepted here.
TEST(ReleasePage, OnlyWebAddressesElseTheProjectsPage) {
    EXPECT_EQ(release_page_address(" https://github.com/o/r/releases/tag/v2 "), "https://github.com/o/r/releases/tag/v2");
    EXPECT_EQ(release_page_address("HTTP://example.org/x"), "HTTP://example.org/x");
    EXPECT_EQ(release_page_address(""), APP_GITHUB_RELEASES_PAGE);
    EXPECT_EQ(release_page_address("/home/user/setup.exe"), APP_GITHUB_RELEASES_PAGE);
    EXPECT_EQ(release_page_address("file:///etc/passwd"), APP_GITHUB_RELEASES_PAGE);
    // Text that looks like a command-line option is replaced as well.
    EXPECT_EQ(release_page_address("--help"), APP_GITHUB_RELEASES_PAGE);
}

TEST(InstallerLaunch, PowerShellWaitsThenStartsTheInstallerSilentlyWithQuotesDoubled) {
    // The quote in the folder name is the point of this path: inside a single-quoted PowerShell
    // string a quote is written twice, and a lone one would end the string early.
    const auto arguments = build_installer_launch_arguments("C:/Users/O'Brien/AppData/Local/Tovrelle/updates/Tovrelle-Setup.exe");
    // The last three literals have no commas between them, so they join into one argument, the
    // whole script for -Command. The pause of 800 milliseconds comes before the installer starts.
    EXPECT_EQ(arguments,
              (std::vector<std::string>{
                  "-NoProfile", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-Command",
                  "Start-Sleep -Milliseconds 800; Start-Process -FilePath "
                  "'C:/Users/O''Brien/AppData/Local/Tovrelle/updates/Tovrelle-Setup.exe' "
                  "-ArgumentList '/SILENT','/SUPPRESSMSGBOXES','/NORESTART'"}));
}

TEST(UpdateAddress, HttpsOrHttpOnThisComputerOnly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://api.github.com/repos/o/r/releases", true},
        {"HTTPS://example.org/x", true},
        {"http://127.0.0.1:8080/releases", true},
        {"http://localhost/releases", true},
        {"http://LOCALHOST:1/x", true},
        {"http://[::1]:8080/x", true},
        {"http://example.org/releases", false},
        {"http://127.0.0.2/x", false},
        {"http://127.0.0.1.example.org/x", false},
        {"http://127.0.0.1@example.org/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"", false},
    };
    // The address is added to the failure text, since all rows share this one assertion.
    for (const auto& [address, allowed] : cases) EXPECT_EQ(is_allowed_update_address(address), allowed) << address;
}

}  // namespace
}  // namespace tovrelle
