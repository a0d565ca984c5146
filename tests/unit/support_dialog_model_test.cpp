// The report dialogs' window-free decisions: focus after a refused form, the
// remembered address, the error-report question, the feedback colours, the
// details button and the texts of a failed send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/program_settings_store.h"
#include "i18n_test_support.h"
#include "ui/models/support_dialog_model.h"

namespace tovrelle::ui {
namespace {

// The address outranks the description: the second row has good text and still expects the email
// field. A description counts as empty when it holds nothing but blanks, tabs or newlines, as the
// fourth row shows. Focus is left alone only when both fields pass.
TEST(SupportDialogModel, TheAddressIsFocusedFirstThenAnEmptyDescription) {
    const struct {
        bool email_valid;
        std::string description;
        SupportFormFocus focus;
    } cases[] = {
        {false, "", SupportFormFocus::email},
        {false, "It crashed.", SupportFormFocus::email},
        {true, "", SupportFormFocus::description},
        {true, " \t\n ", SupportFormFocus::description},
        {true, "It crashed.", SupportFormFocus::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(support_form_focus(c.email_valid, c.description), c.focus)
            << c.email_valid << " [" << c.description << "]";
}

// An index outside the list falls back to the first code rather than failing. With three codes, 2
// is the last valid selection, so both -1 and 3 give "conversion_problem".
TEST(SupportDialogModel, AnInvalidSelectionGivesTheFirstIssueCode) {
    const std::vector<std::string> codes = {"conversion_problem", "application_crash", "other"};
    const struct {
        int selection;
        std::string code;
    } cases[] = {{0, "conversion_problem"}, {2, "other"}, {-1, "conversion_problem"}, {3, "conversion_problem"}};
    for (const auto& c : cases) EXPECT_EQ(support_issue_code_at(codes, c.selection), c.code) << c.selection;
    // With no codes there is no first entry to fall back to, so the result must be empty text and
    // not a read past the end.
    EXPECT_EQ(support_issue_code_at({}, 0), "");
}

// The result is what should be written to the store, and nullopt means leave the store as it is.
// An address has to be valid and different from the stored one to be returned, so clearing the
// field does not erase the old address.
TEST(SupportDialogModel, OnlyANewValidAddressIsRemembered) {
    const struct {
        std::string typed;
        bool valid;
        std::string stored;
        std::optional<std::string> remembered;
    } cases[] = {
        {"me@example.org", true, "", "me@example.org"},
        {"me@example.org", true, "old@example.org", "me@example.org"},
        {"me@example.org", true, "me@example.org", std::nullopt},  // nothing to save
        {"me@example", false, "old@example.org", std::nullopt},    // keeps the good one
        {"", false, "old@example.org", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(address_to_remember(c.typed, c.valid, c.stored), c.remembered) << c.typed;
}

TEST(SupportDialogModel, TheRememberedAddressStaysInTheStoreThroughNormalisation) {
    SettingsStore store;
    EXPECT_EQ(store.support_user_email(), "");
    store.set_support_user_email("me@example.org");
    // The second store is built from the first one's data, which stands for a save and a reload.
    // An address dropped on that path would come back as the empty default checked above.
    const SettingsStore reloaded(store.data());
    EXPECT_EQ(reloaded.support_user_email(), "me@example.org");
}

// The path is cut to its last part, the accented letters must survive, and an empty path is
// replaced by "Unknown file" so the sentence never has a gap.
TEST(SupportDialogModel, TheQuestionNamesTheFileWithoutItsFolderAndTheFormatInCapitals) {
    const struct {
        std::string input_path;
        std::string format;
        std::string question;
    } cases[] = {
        {"/music/album/01 Été.flac", "mp3",
         "The conversion of 01 Été.flac to MP3 failed.\nWould you like to send an error report to support?"},
        {"clip.mkv", "m4b",
         "The conversion of clip.mkv to M4B failed.\nWould you like to send an error report to support?"},
        {"", "flac", "The conversion of Unknown file to FLAC failed.\nWould you like to send an error report to support?"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_report_question(c.input_path, c.format), c.question);
}

TEST(SupportDialogModel, TheQuestionAndItsUnknownFileGoThroughTheCatalogue) {
    // Held as a named local so that it is still alive when the question below is built; an unnamed
    // temporary would be destroyed at the end of this line.
    const test::BracketedTranslation french;
    // Two "[fr]" marks show two separate lookups, one for the sentence and one for the file
    // placeholder. MP3 carries no mark because the format is inserted as it is.
    EXPECT_EQ(error_report_question("", "mp3"),
              "[fr] The conversion of [fr] Unknown file to MP3 failed.\nWould you like to send an error report to "
              "support?");
}

// The shades are compared exactly because they are close: the success greens differ only by 120
// against 128. Giving both dialogs one shared palette would fail here.
TEST(SupportDialogModel, FeedbackColoursDifferBetweenTheTwoDialogs) {
    const struct {
        ReportDialogKind dialog;
        bool error;
        FeedbackColour colour;
    } cases[] = {
        {ReportDialogKind::contact, true, {180, 0, 0}},
        {ReportDialogKind::contact, false, {0, 120, 0}},
        {ReportDialogKind::error_report, true, {255, 0, 0}},
        {ReportDialogKind::error_report, false, {0, 128, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(feedback_colour(c.dialog, c.error), c.colour);
}

// The argument is the present state, not the wanted one: false means the details are hidden, so
// the label offers to show them.
TEST(SupportDialogModel, TheDetailsButtonSaysWhatItDoesNext) {
    EXPECT_EQ(technical_details_button_label(false), "Show technical details");
    EXPECT_EQ(technical_details_button_label(true), "Hide technical details");
}

TEST(SupportDialogModel, AFailureWithoutTextShowsTheDialogsGeneralMessage) {
    EXPECT_EQ(support_send_failure_text("The support request timed out."), "The support request timed out.");
    EXPECT_EQ(support_send_failure_text(""), "Unable to send the support report right now.");
    // Two blanks count as no text, so a plain test for an empty string would not be enough.
    EXPECT_EQ(support_send_failure_text("  "), "Unable to send the support report right now.");
    EXPECT_EQ(error_report_failure_text("Too many reports"), "Too many reports");
    EXPECT_EQ(error_report_failure_text(""), "Unable to send the error report right now.");
}

}  // namespace
}  // namespace tovrelle::ui
