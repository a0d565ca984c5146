// The window-free choices around presets: which tags a tab's template
// offers, the proposed export file name, the format the dialog saves from,
// the rows a template goes on and the text after applying.
#include <gtest/gtest.h>

#include "ui/models/preset_flow.h"

namespace tovrelle::ui {
namespace {

// A null list gives an empty vector, so a tab that unexpectedly has no fields fails as a key
// mismatch and not as a crash.
std::vector<std::string> keys_of(const MetadataFieldList* fields) {
    std::vector<std::string> keys;
    if (fields)
        for (const auto& field : *fields) keys.push_back(field.key);
    return keys;
}

TEST(PresetFlow, EachTabOffersItsBatchTagsAndImagesNone) {
    EXPECT_EQ(keys_of(preset_template_fields("audio")),
              (std::vector<std::string>{"artist", "album", "album_artist", "composer", "date", "genre", "comment",
                                        "grouping", "copyright"}));
    EXPECT_EQ(keys_of(preset_template_fields("video")),
              (std::vector<std::string>{"show", "date", "genre", "comment"}));
    // Compared as a pointer, since keys_of would show null and an empty list alike. Code that
    // walks the fields has to check for null first.
    EXPECT_EQ(preset_template_fields("image"), nullptr);
    EXPECT_EQ(preset_template_fields("other"), nullptr);
}

TEST(PresetFlow, TheExportNameIsOneFileNameEvenForNamesWithSeparators) {
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"Voice", "Voice_presets.json"},
        {"Élan 2", "Élan 2_presets.json"},
        {"a/b\\c", "a_b_c_presets.json"},
        {"../up", ".._up_presets.json"},
        {"x:y*z?\"<>|", "x_y_z______presets.json"},
    };
    // Each separator or reserved character becomes one underscore, and dots stay. In the last row
    // the five characters ?"<>| after z give five underscores, and the one that starts
    // "_presets.json" makes six.
    for (const auto& c : cases) EXPECT_EQ(proposed_export_file_name(c.name), c.expected) << c.name;
}

TEST(PresetFlow, TheDialogSavesFromTheDropDownElseTheStoredElseTheTabsDefault) {
    const struct {
        std::optional<std::string> selected;
        std::string stored;
        MediaKind kind;
        std::string expected;
    } cases[] = {
        {"flac", "ogg", MediaKind::audio, "flac"},
        {std::nullopt, "ogg", MediaKind::audio, "ogg"},
        {std::nullopt, "", MediaKind::audio, "mp3"},
        {std::nullopt, "", MediaKind::video, "mp4"},
        {std::nullopt, "", MediaKind::image, "jpeg"},
        {std::string(), "png", MediaKind::image, "png"},
    };
    // An empty string counts as no choice, both for the drop-down and for the stored format. The
    // last row proves it for the drop-down: the selection is present but empty, so the stored png
    // wins, and png also differs from the image default jpeg.
    for (const auto& c : cases)
        EXPECT_EQ(presets_dialog_format(c.selected, c.stored, c.kind), c.expected)
            << c.selected.value_or("none") << " / " << c.stored;
}

TEST(PresetFlow, ATemplateGoesOnTheTargetRowsStillThereOrOnEveryRow) {
    EXPECT_EQ(preset_template_rows(std::nullopt, 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(preset_template_rows(std::nullopt, 0), (std::vector<int>{}));
    EXPECT_EQ(preset_template_rows(std::vector<int>{1, 2}, 3), (std::vector<int>{1, 2}));
    // Rows removed while the dialog was open are passed over.
    EXPECT_EQ(preset_template_rows(std::vector<int>{0, 4, -1}, 3), (std::vector<int>{0}));
    // An empty target list differs from nullopt: it means no rows at all, while nullopt means rows
    // 0 to count - 1.
    EXPECT_EQ(preset_template_rows(std::vector<int>{}, 3), (std::vector<int>{}));
}

TEST(PresetFlow, TheStatusSaysWhetherTagsWereSet) {
    EXPECT_EQ(preset_applied_text("Voice", "MP3 - Audio", 2),
              "Preset \"Voice\" applied (MP3 - Audio); metadata set on 2 file(s).");
    // With a count of 0 the whole metadata clause goes, semicolon included.
    EXPECT_EQ(preset_applied_text("Voice", "MP3 - Audio", 0), "Preset \"Voice\" applied (MP3 - Audio).");
}

}  // namespace
}  // namespace tovrelle::ui
