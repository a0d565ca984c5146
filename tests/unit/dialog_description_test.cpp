// How every dialog's description is put together from its kind and the
// texts at its top.
#include <gtest/gtest.h>

#include "ui/models/dialog_description.h"

namespace tovrelle::ui {
namespace {

TEST(DialogDescription, TheKindThenEachIntroTextAsItsOwnSentence) {
    EXPECT_EQ(dialog_description("Choose Audio Track... - film.mkv", "Audio extract track dialog",
                                 {"Select the audio track to extract. Only one track can be kept."}),
              "Audio extract track dialog. Select the audio track to extract. Only one track can be kept.");
    // A label and its value, shown apart, are read as one sentence.
    EXPECT_EQ(dialog_description("Update Available", "Update Available",
                                 {"A new version of Tovrelle is available.", "Current version:", "1.0.0",
                                  "Available version:", "2.0.0"}),
              "A new version of Tovrelle is available. Current version: 1.0.0. Available version: 2.0.0");
}

TEST(DialogDescription, AKindTheTitleAlreadySaysAndEmptyTextsAreLeftOut) {
    EXPECT_EQ(dialog_description("Contact Support", "Contact Support"), "");
    EXPECT_EQ(dialog_description("Preferences", "Preferences dialog", {"", ""}), "Preferences dialog");
    EXPECT_EQ(dialog_description("Announcement", "", {"Read this."}), "Read this.");
}

}  // namespace
}  // namespace tovrelle::ui
