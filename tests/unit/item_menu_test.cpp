// The lists' context menu as data: the entries each list, item and format
// give, and the rows an action acts on.
#include "ui/models/item_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovrelle::ui {
namespace {

using A = ItemAction;

// An entry as the menu shows it: its label (counted ones carry "*"), off
// when disabled, "|" before it after a separator.
std::vector<std::string> shown(const std::vector<ItemMenuEntry>& menu) {
    // Turning each entry into one text lets a whole menu be compared at once, order included. A
    // separated, counted and disabled entry would read "| label * (off)".
    std::vector<std::string> out;
    for (const auto& entry : menu) {
        std::string text = entry.separator_before ? "| " : "";
        text += entry.label;
        if (entry.counted) text += " *";
        if (!entry.enabled) text += " (off)";
        out.push_back(text);
    }
    return out;
}

// The starting point for the cases: the middle row of three, so both moves are possible, with one
// audio track and a duration that allows cutting. Each case then changes only the facts it is
// about.
ItemMenuFacts audio_row() {
    ItemMenuFacts facts;
    facts.tab = MediaKind::audio;
    // Rows count from zero, so 1 of 3 has a neighbour on both sides.
    facts.row = 1;
    facts.row_count = 3;
    facts.format_key = "mp3";
    facts.audio_track_count = 1;
    facts.duration = 12.0;
    return facts;
}

// Keeps the position and duration of audio_row. The format decides which track entry appears:
// "mkv" and "mp4" give Manage Tracks, "mp3" and "aac" give Choose Audio Track when there is more
// than one to choose from.
ItemMenuFacts video_row(const std::string& format, int audio_tracks) {
    ItemMenuFacts facts = audio_row();
    facts.tab = MediaKind::video;
    facts.format_key = format;
    facts.has_video = true;
    facts.audio_track_count = audio_tracks;
    return facts;
}

TEST(ItemMenu, EntriesFollowTheListTheItemAndTheFormat) {
    const std::vector<std::string> presets = {"| Manage Presets..."};
    // Takes the facts by value, so a change made for one case cannot leak into another.
    auto with = [](ItemMenuFacts facts, auto change) {
        change(facts);
        return facts;
    };
    // A cue sheet in use takes away the metadata and cut entries, and an error in it also removes
    // the preview. With has_embedded_cue alone, the menu offers the split; once has_cue_sheet is
    // set too, it offers the way back to a single file. Neither is offered on the video list. With
    // three targets the track, metadata and output labels switch to their counted form, while Cut
    // / Split keeps its plain one.
    const struct {
        const char* what;
        ItemMenuFacts facts;
        std::vector<std::string> expected;
    } cases[] = {
        {"audio row in the middle", audio_row(),
         {"Move Up", "Move Down", "| Edit Metadata...", "| Output Settings...", "| Cut / Split...",
          "| Manage Presets..."}},
        {"first and last rows", with(audio_row(), [](auto& f) { f.row = 0; f.row_count = 1; }),
         {"Move Up (off)", "Move Down (off)", "| Edit Metadata...", "| Output Settings...", "| Cut / Split...",
          "| Manage Presets..."}},
        {"no duration: no cut", with(audio_row(), [](auto& f) { f.duration = 0; }),
         {"Move Up", "Move Down", "| Edit Metadata...", "| Output Settings...", "| Manage Presets..."}},
        {"embedded sheet not split", with(audio_row(), [](auto& f) { f.has_embedded_cue = true; }),
         {"Move Up", "Move Down", "| Split by Embedded Cue Sheet", "| Edit Metadata...", "| Output Settings...",
          "| Cut / Split...", "| Manage Presets..."}},
        {"embedded sheet split",
         with(audio_row(), [](auto& f) { f.has_embedded_cue = true; f.has_cue_sheet = true; }),
         {"Move Up", "Move Down", "| Convert as a Single File", "| Preview Tracks...", "| Output Settings...",
          "| Manage Presets..."}},
        {"album with an error: no preview",
         with(audio_row(), [](auto& f) { f.has_cue_sheet = true; f.has_cue_error = true; }),
         {"Move Up", "Move Down", "| Output Settings...", "| Manage Presets..."}},
        {"embedded sheet on the video list is not offered",
         with(video_row("mp4", 1), [](auto& f) { f.has_embedded_cue = true; }),
         {"Move Up", "Move Down", "| Manage Tracks...", "| Edit Metadata...", "| Output Settings...",
          "| Cut / Split...", "| Manage Presets..."}},
        {"video to mkv", video_row("mkv", 2),
         {"Move Up", "Move Down", "| Manage Tracks...", "| Edit Metadata...", "| Output Settings...",
          "| Cut / Split...", "| Manage Presets..."}},
        {"video to mp3, two audio tracks", video_row("mp3", 2),
         {"Move Up", "Move Down", "| Choose Audio Track...", "| Edit Metadata...", "| Output Settings...",
          "| Cut / Split...", "| Manage Presets..."}},
        {"video to mp3, one audio track", video_row("mp3", 1),
         {"Move Up", "Move Down", "| Edit Metadata...", "| Output Settings...", "| Cut / Split...",
          "| Manage Presets..."}},
        {"audio-only file on the video list to mkv", with(video_row("mkv", 2), [](auto& f) { f.has_video = false; }),
         {"Move Up", "Move Down", "| Edit Metadata...", "| Output Settings...", "| Cut / Split...",
          "| Manage Presets..."}},
        {"image", with(audio_row(), [](auto& f) { f.tab = MediaKind::image; f.is_image = true; f.format_key = "png"; }),
         {"Move Up", "Move Down", "| Manage Presets..."}},
        {"an override among the targets", with(audio_row(), [](auto& f) { f.any_target_has_output_override = true; }),
         {"Move Up", "Move Down", "| Edit Metadata...", "| Output Settings...", "Reset Output Settings",
          "| Cut / Split...", "| Manage Presets..."}},
        {"three targets count", with(video_row("mkv", 2), [](auto& f) { f.target_count = 3; }),
         {"Move Up", "Move Down", "| Manage Tracks ({count} files)... *", "| Edit Metadata ({count} files)... *",
          "| Output Settings ({count} files)... *", "| Cut / Split...", "| Manage Presets..."}},
        {"three targets, audio track", with(video_row("aac", 3), [](auto& f) { f.target_count = 3; }),
         {"Move Up", "Move Down", "| Choose Audio Track ({count} files)... *", "| Edit Metadata ({count} files)... *",
          "| Output Settings ({count} files)... *", "| Cut / Split...", "| Manage Presets..."}},
    };
    // EXPECT lets the remaining cases run after a failure, and c.what tells which one failed.
    for (const auto& c : cases) EXPECT_EQ(shown(build_item_menu(c.facts)), c.expected) << c.what;
}

TEST(ItemMenu, MoveEntriesCarryTheirKeys) {
    const auto menu = build_item_menu(audio_row());
    // Stops here if the menu is too short, because the lines below index its first two entries.
    ASSERT_GE(menu.size(), 2u);
    // The accelerator is turned into a std::string so that its text is compared. The outer
    // parentheses keep the commas of the braces out of the macro's argument list.
    EXPECT_EQ((std::pair{menu[0].action, std::string(menu[0].accelerator)}),
              (std::pair{A::move_up, std::string("Alt+Up")}));
    EXPECT_EQ((std::pair{menu[1].action, std::string(menu[1].accelerator)}),
              (std::pair{A::move_down, std::string("Alt+Down")}));
}

// Two facts are derived, not copied: a non-empty cue_error sets has_cue_error, and the size of
// audio_tracks gives the count. The error is reported even though the item has no cue sheet, so
// the two flags are independent.
TEST(ItemMenu, FactsComeFromTheItem) {
    MediaMetadata item;
    item.has_embedded_cue = true;
    item.has_video = true;
    item.audio_tracks.resize(2);
    item.duration = 3.5;
    item.cue_error = "broken";
    const ItemMenuFacts facts = item_menu_facts(item);
    EXPECT_TRUE(facts.has_embedded_cue);
    EXPECT_TRUE(facts.has_video);
    EXPECT_TRUE(facts.has_cue_error);
    EXPECT_FALSE(facts.has_cue_sheet);
    EXPECT_FALSE(facts.is_image);
    EXPECT_EQ(facts.audio_track_count, 2);
    EXPECT_DOUBLE_EQ(facts.duration, 3.5);
}

// Several rows selected now are used if they include the clicked row. Otherwise the snapshot is
// used if it includes that row, and failing both, the row stands alone. For row 4 with {0, 1}
// selected and no snapshot, the result is {4}.
TEST(ItemMenu, TargetRowsFromTheSelectionAndTheRightClickSnapshot) {
    const struct {
        const char* what;
        // The row the menu was opened on; it is part of each expected result.
        int row;
        std::vector<int> selected_now;
        // The selection remembered from the right-click, empty when the menu came from the
        // keyboard. It may be unsorted and hold repeats: {4, 2, 2, 0} comes out as {0, 2, 4}.
        std::vector<int> snapshot;
        std::vector<int> expected;
    } cases[] = {
        {"keyboard, one row selected", 2, {2}, {}, {2}},
        {"keyboard, three rows selected", 0, {0, 1, 2}, {}, {0, 1, 2}},
        {"keyboard, nothing selected", 1, {}, {}, {1}},
        {"keyboard, selection without the row", 4, {0, 1}, {}, {4}},
        // Three selected, right-click on the second: the selection shrank
        // to it, the snapshot keeps the three.
        {"right-click inside a selection", 1, {1}, {0, 1, 2}, {0, 1, 2}},
        // Three selected, right-click on an unselected fourth row (the
        // toolkit selected it alone before the menu's handler ran).
        {"right-click outside the selection, seen after", 3, {3}, {3}, {3}},
        {"right-click outside the selection, seen before", 3, {3}, {0, 1, 2}, {3}},
        // After such a right-click the keyboard menu has no snapshot.
        {"keyboard after a right-click", 1, {1}, {}, {1}},
        {"snapshot unsorted and repeated", 2, {2}, {4, 2, 2, 0}, {0, 2, 4}},
        {"two rows selected now beat the snapshot", 5, {5, 6}, {0, 1, 5}, {5, 6}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolve_target_rows(c.row, c.selected_now, c.snapshot), c.expected) << c.what;
}

// The list may have shrunk between opening the menu and acting on it. With 4 rows the valid ones
// are 0 to 3, so -1 and 7 are dropped and the others keep their order; an empty list leaves none.
TEST(ItemMenu, RowsGoneSinceTheMenuAreSkipped) {
    EXPECT_EQ(rows_still_present({-1, 0, 2, 3, 7}, 4), (std::vector<int>{0, 2, 3}));
    EXPECT_TRUE(rows_still_present({0, 1}, 0).empty());
}

}  // namespace
}  // namespace tovrelle::ui
