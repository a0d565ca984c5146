// The update dialog's and the update check's window-free decisions: notes as
// plain text, progress in words, and what the user is told after each outcome.
#include <gtest/gtest.h>

#include <string>

#include "ui/models/update_dialog_model.h"
#include "online_test_support.h"

namespace tovrelle {
namespace {

// One or two hashes followed by a blank mark a heading and are dropped, while "### Third level"
// and "#NoBlank" come through as written. A star or dash likewise needs a blank after it to become
// a bullet. CRLF turns into LF, blank lines at both ends go, and inner indentation stays unless
// the line is a heading or a bullet.
TEST(ReleaseNotesPlainText, MarkupBecomesPlainLinesAndTheRestStays) {
    const struct {
        const char* notes;
        const char* plain;
    } cases[] = {
        {"## Fixes", "Fixes"},
        {"# Version 1.21.0\r\nPublished: 2025-03-14 09:26 UTC", "Version 1.21.0\nPublished: 2025-03-14 09:26 UTC"},
        {"   ## Indented heading", "Indented heading"},
        {"### Third level", "### Third level"},
        {"#NoBlank", "#NoBlank"},
        {"* Faster **MP3** export", "\u2022 Faster MP3 export"},
        {"  - Nested bullet", "\u2022 Nested bullet"},
        {"-not a bullet", "-not a bullet"},
        {"1. Numbered", "1. Numbered"},
        {"Single *stars* stay", "Single *stars* stay"},
        {"Run `ffmpeg -version` and **check** `x`", "Run ffmpeg -version and check x"},
        {"See [the page](https://example.org/a) and [b](c)", "See the page (https://example.org/a) and b (c)"},
        {"**a** and **b**", "a and b"},
        {"Line one\n    indented line\n\n## Next", "Line one\n    indented line\n\nNext"},
        {"\n\n  Notes  \n\n", "Notes"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(release_notes_plain_text(c.notes), c.plain) << c.notes;
}

// The percent is the whole part of downloaded * 100 / total: 262144 of 700000 is 37.4 and shows as
// 37, and 999 of 1000 stays at 99. More bytes than announced, 1500 of 1000, are capped at 100. A
// total of 0 gives no percent at all, and the status text then ends after the dots.
TEST(DownloadProgressText, PercentRoundsDownIsCappedAndNeedsASize) {
    const struct {
        std::uint64_t downloaded, total;
        std::optional<int> percent;
        const char* status;
    } cases[] = {
        {0, 1000, 0, "Downloading update... 0%"},
        {999, 1000, 99, "Downloading update... 99%"},
        {1000, 1000, 100, "Downloading update... 100%"},
        {1500, 1000, 100, "Downloading update... 100%"},
        {262144, 700000, 37, "Downloading update... 37%"},
        {262144, 0, std::nullopt, "Downloading update..."},
        {0, 0, std::nullopt, "Downloading update..."},
    };
    for (const auto& c : cases) {
        // Number and words are checked on the same pair of sizes, so the two functions cannot
        // drift apart on rounding or on a missing size.
        EXPECT_EQ(download_percent(c.downloaded, c.total), c.percent) << c.downloaded << "/" << c.total;
        EXPECT_EQ(download_status_text(c.downloaded, c.total), c.status) << c.downloaded << "/" << c.total;
    }
}

TEST(DownloadProgressText, TheStatusIsTranslated) {
    // The catalogue stays installed while this object lives. Its destructor puts English back,
    // which tests comparing English texts in the same process depend on.
    test::FrenchInterface french;
    EXPECT_EQ(download_status_text(50, 100), "Téléchargement de la mise à jour... 50%");
    EXPECT_EQ(download_status_text(50, 0), "Téléchargement de la mise à jour...");
}

TEST(DownloadFeedbackChoice, EachOutcomeSaysWhyAndLeadsSomewhere) {
    using Kind = UpdateDownloadError::Kind;
    // Two rows stand out: a cancelled download is not an error, and an unverifiable one moves the
    // focus to the release page. The loop sees just what is listed here, so a new kind needs its
    // own row.
    const struct {
        Kind kind;
        bool error;
        DialogFocus focus;
    } cases[] = {
        {Kind::cancelled, false, DialogFocus::feedback},
        {Kind::unverifiable, true, DialogFocus::release_page},
        {Kind::integrity, true, DialogFocus::feedback},
        {Kind::incomplete, true, DialogFocus::feedback},
        {Kind::http_status, true, DialogFocus::feedback},
        {Kind::no_connection, true, DialogFocus::feedback},
        {Kind::timed_out, true, DialogFocus::feedback},
        {Kind::save_failed, true, DialogFocus::feedback},
        {Kind::refused_address, true, DialogFocus::feedback},
        {Kind::invalid_release, true, DialogFocus::feedback},
    };
    for (const auto& c : cases) {
        const DownloadFeedback feedback = download_failure_feedback(c.kind, "the engine's words");
        SCOPED_TRACE(static_cast<int>(c.kind));
        // The caller's text must come back unchanged; the kind decides the error flag and the
        // focus, not the wording.
        EXPECT_EQ(feedback.text, "the engine's words");
        EXPECT_EQ(feedback.error, c.error);
        EXPECT_EQ(feedback.focus, c.focus);
        EXPECT_FALSE(feedback.ask_to_install);
    }
}

TEST(DownloadFeedbackChoice, AVerifiedInstallerIsOfferedOnlyWhereItRuns) {
    const DownloadFeedback here = download_success_feedback(true);
    EXPECT_EQ(here.text, "Update downloaded successfully.");
    EXPECT_FALSE(here.error);
    EXPECT_TRUE(here.ask_to_install);

    // Where the installer cannot run, the result is still no error, but the question to install is
    // dropped and the focus goes to the release page instead.
    const DownloadFeedback elsewhere = download_success_feedback(false);
    EXPECT_EQ(elsewhere.text, "This update's installer runs on Windows only. Open the release page to get the "
                              "update for this system.");
    EXPECT_FALSE(elsewhere.error);
    EXPECT_FALSE(elsewhere.ask_to_install);
    EXPECT_EQ(elsewhere.focus, DialogFocus::release_page);
}

TEST(CheckReactionChoice, InteractiveChecksAlwaysAnswerAutomaticOnesOnlyLog) {
    // The facts are filled by position, so reordering the fields of CheckResultFacts would change
    // what these rows mean. Without a release, an interactive check gets an error box even when
    // there is no message, while an automatic one logs or does nothing. Busy holds back an
    // automatic offer but not an interactive one.
    const struct {
        CheckResultFacts facts;
        CheckReaction reaction;
    } cases[] = {
        // interactive, release, message, newer, busy
        {{true, false, true, false, false}, CheckReaction::error_box},
        {{false, false, true, false, false}, CheckReaction::log_skipped},
        {{true, false, false, false, false}, CheckReaction::error_box},
        {{false, false, false, false, false}, CheckReaction::nothing},
        {{true, true, false, false, false}, CheckReaction::up_to_date_box},
        {{false, true, false, false, true}, CheckReaction::log_no_newer},
        {{true, true, false, true, false}, CheckReaction::offer_update},
        {{true, true, false, true, true}, CheckReaction::offer_update},
        {{false, true, false, true, false}, CheckReaction::offer_update},
        {{false, true, false, true, true}, CheckReaction::log_busy},
    };
    for (const auto& c : cases) {
        const auto& f = c.facts;
        EXPECT_EQ(react_to_check_result(f), c.reaction)
            << "interactive=" << f.interactive << " release=" << f.has_release << " message=" << f.has_message
            << " newer=" << f.newer << " busy=" << f.busy;
    }
}

}  // namespace
}  // namespace tovrelle
