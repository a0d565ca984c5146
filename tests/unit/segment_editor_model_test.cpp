// The decisions of the cut editor: what each key does to the plan, the
// position and the player, and what it says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/models/segment_editor_model.h"

namespace tovrelle {
namespace {

using Action = PlayerCommand::Action;
using Row = std::array<std::string, 5>;

// The model does not ask the player for its state: callers pass it with each command that depends
// on it, and the same command can answer differently for the two values.
constexpr bool PLAYING = true;
constexpr bool STOPPED = false;

// The two flags switch on the spoken position and playback announcements, whose texts many tests
// compare.
SegmentEditorModel editor(long long duration_ms = 60000) { return SegmentEditorModel(duration_ms, true, true); }

// Cuts at every position given, from the start, through the editor's own keys.
void cut_at(SegmentEditorModel& model, std::initializer_list<long long> positions) {
    for (long long position : positions) {
        model.move_to(position, STOPPED);
        // An ASSERT that fails here returns from this helper only; the calling test is marked as
        // failed but goes on.
        ASSERT_TRUE(model.add_cut().plan_changed) << position;
    }
}

// 0-20 s kept, 20-40 s discarded, 40-60 s kept.
SegmentEditorModel kept_discarded_kept() {
    SegmentEditorModel model = editor();
    // Marking both ends is enough: the region makes its own cuts at 20 s and 40 s, so no add_cut
    // is needed first.
    model.move_to(20000, STOPPED);
    model.mark_region_start();
    model.move_to(40000, STOPPED);
    model.mark_region_end();
    return model;
}

// Times are rounded to the nearest millisecond (0.6 gives 1, 59999.4 gives 59999), and negative
// ones show as zero. Hours may outgrow two digits: 360000000 ms / 3600000 is 100.
TEST(Timecode, Format) {
    const std::vector<std::pair<double, std::string>> cases = {
        {3723004, "01:02:03.004"}, {0, "00:00:00.000"},    {-5, "00:00:00.000"},
        {0.6, "00:00:00.001"},     {59999.4, "00:00:59.999"}, {360000000, "100:00:00.000"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(format_timecode(ms), text) << ms;
}

// Fields count from the right as seconds, minutes and hours: 1:02:03.5 is 3600 + 120 + 3.5 s, or
// 3723500 ms. A comma works as the decimal point, and a minus sign is kept, leaving the limits to
// the caller. Spellings that C's strtod would take, such as inf, 1e3 and 0x10, are refused.
TEST(Timecode, ParseTypedTimes) {
    const std::vector<std::pair<std::string, std::optional<long long>>> cases = {
        {"1:02:03.5", 3723500}, {"90", 90000},          {"2,5", 2500},
        {" 1:30 ", 90000},      {"00:00:01.000", 1000}, {"-3", -3000},
        {"1:2:3:4", std::nullopt}, {"", std::nullopt},   {"  ", std::nullopt},
        {"abc", std::nullopt},  {"1::2", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt},  {"1e3", std::nullopt},  {"0x10", std::nullopt},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(parse_timecode(text), ms) << "'" << text << "'";
}

TEST(SegmentEditorModel, ANewEditorShowsOneKeptSegmentOverTheFile) {
    const SegmentEditorModel model = editor(90000);
    EXPECT_EQ(model.total_duration_text(), "Total duration: 00:01:30.000");
    EXPECT_EQ(model.position_text(STOPPED), "Current position: 00:00:00.000");
    EXPECT_EQ(model.rows(), (std::vector<Row>{{"1", "00:00:00.000", "00:01:30.000", "00:01:30.000", "Keep"}}));
    EXPECT_EQ(model.status_text(), "Step: 1 second   |   Kept regions: 1");
    EXPECT_FALSE(model.has_unsaved_changes());
}

TEST(SegmentEditorModel, EditingCommandsChangeThePlanAndSayWhatTheyDid) {
    SegmentEditorModel model = editor(90000);
    // The position is 0, where a cut would leave an empty segment before it. The refusal must not
    // leave an undo step behind either, as the next call shows.
    EditorResponse response = model.add_cut();
    EXPECT_EQ(response.speech, "No cut added here");
    EXPECT_FALSE(response.plan_changed);
    EXPECT_EQ(model.undo().speech, "Nothing to undo");
    EXPECT_FALSE(model.has_unsaved_changes());

    model.move_to(30000, STOPPED);
    response = model.add_cut();
    EXPECT_EQ(response.speech, "Cut added at 00:00:30.000");
    // Rows count from 0: the cut makes 0-30 and 30-90, and the selection goes to the part that
    // begins at the cut.
    EXPECT_EQ(response.select_row, 1);
    EXPECT_TRUE(model.has_unsaved_changes());

    // A region marked backwards: S at 10 s, E at 5 s.
    model.move_to(10000, STOPPED);
    EXPECT_EQ(model.mark_region_start().speech, "Region start marked at 00:00:10.000");
    model.move_to(5000, STOPPED);
    response = model.mark_region_end();
    EXPECT_EQ(response.speech, "Discard region created from 00:00:05.000 to 00:00:10.000");
    // The two marks are put in order, so the region starts at 5 s although that end was marked
    // last. The returned row must point at it.
    EXPECT_EQ(model.rows()[static_cast<size_t>(*response.select_row)][1], "00:00:05.000");
    EXPECT_EQ(model.rows()[1][4], "Discard");
    // Making a region uses up its start mark, so a second end mark finds none. With a new start at
    // the same position, the region would have no length.
    EXPECT_EQ(model.mark_region_end().speech, "Mark a region start first");
    model.mark_region_start();
    EXPECT_EQ(model.mark_region_end().speech, "Region start and end are identical");

    response = model.toggle_keep(1);
    EXPECT_EQ(response.speech, "Segment 2: keep");
    EXPECT_EQ(response.select_row, 1);
    EXPECT_EQ(model.toggle_keep(1).speech, "Segment 2: discard");
    EXPECT_EQ(model.toggle_keep(-1).speech, "No segment selected");

    ASSERT_EQ(model.rows().size(), 4u);  // 0-5, 5-10, 10-30, 30-90
    EXPECT_EQ(model.merge_with_next(3).speech, "The last segment has no following cut to remove");
    // Removes the cut at 30 s, so 10-30 and 30-90 become one segment of 80 s. Kept regions are
    // then 0-5 and 10-90, with the discarded 5-10 between them.
    response = model.merge_with_next(2);
    EXPECT_EQ(response.speech, "Cut removed; segments merged");
    EXPECT_EQ(model.rows()[2], (Row{"3", "00:00:10.000", "00:01:30.000", "00:01:20.000", "Keep"}));
    EXPECT_EQ(model.status_text(), "Step: 1 second   |   Kept regions: 2");
}

TEST(SegmentEditorModel, MovingABoundaryStopsOneMillisecondInsideTheNextCut) {
    SegmentEditorModel model = editor();
    cut_at(model, {20000, 40000});
    model.move_to(50000, STOPPED);
    // Segment 1 runs from 20 s to 40 s and is asked to start at 50 s. It stops at 40000 - 1 =
    // 39999, keeping 1 ms of length, and the end of segment 0 moves along because neighbours share
    // the boundary.
    EditorResponse response = model.move_segment_start(1);
    EXPECT_EQ(response.speech, "Boundary moved to 00:00:39.999");
    EXPECT_EQ(model.plan().segments[0].end_ms, 39999);
    // The first segment's start and the last one's end are the ends of the file, not cuts, so they
    // stay where they are.
    EXPECT_EQ(model.move_segment_start(0).speech, "This boundary cannot be moved here");
    EXPECT_EQ(model.move_segment_end(2).speech, "This boundary cannot be moved here");
    model.move_to(10000, STOPPED);
    EXPECT_EQ(model.move_segment_end(0).speech, "Boundary moved to 00:00:10.000");
    EXPECT_EQ(model.move_segment_end(-1).speech, "No segment selected");
}

TEST(SegmentEditorModel, UndoAndRedoWalkBackThroughEveryEdit) {
    SegmentEditorModel model = editor();
    cut_at(model, {10000, 20000});
    model.toggle_keep(0);
    // Three steps for three edits: the toggle first, then the cuts at 20 s and 10 s, which leads
    // back to the untouched plan.
    for (const char* expected : {"Undone", "Undone", "Undone"}) {
        const EditorResponse response = model.undo();
        EXPECT_EQ(response.speech, expected);
        EXPECT_EQ(response.select_row, 0);
    }
    EXPECT_EQ(model.plan(), new_plan(60000));
    EXPECT_EQ(model.undo().speech, "Nothing to undo");
    EXPECT_EQ(model.redo().speech, "Redone");
    EXPECT_EQ(model.rows().size(), 2u);
    model.move_to(30000, STOPPED);
    // A new edit after an undo drops the undone steps, so there is nothing left to redo.
    model.add_cut();
    EXPECT_EQ(model.redo().speech, "Nothing to redo");
}

// Each key records only the segments it touches; undo and redo must still
// give back exactly the plan before and after every kind of edit.
TEST(SegmentEditorModel, UndoAndRedoGiveBackEveryPlanOfEveryKindOfEdit) {
    SegmentEditorModel model = editor();
    // Entry 0 is the plan before any edit and entry n the plan after edit n, so undoing edit n
    // must give entry n - 1.
    std::vector<SegmentPlan> plans = {model.plan()};
    const auto changed = [&](const EditorResponse& response) {
        ASSERT_TRUE(response.plan_changed);
        plans.push_back(model.plan());
    };
    // Deliberately out of order, so that some cuts split a segment in the middle of the list and
    // not only the last one.
    for (long long position : {30000, 10000, 50000, 20000, 40000}) {
        model.move_to(position, STOPPED);
        changed(model.add_cut());
    }
    model.move_to(12000, STOPPED);
    model.mark_region_start();
    model.move_to(45000, STOPPED);
    changed(model.mark_region_end());
    model.move_to(58000, STOPPED);
    model.mark_region_start();
    model.move_to(0, STOPPED);
    // Marked backwards, from 58 s to 0, across all the earlier cuts. These stay in the plan: the
    // row numbers 3 and 4 used below need them.
    changed(model.mark_region_end());
    changed(model.toggle_keep(3));
    changed(model.merge_with_next(1));
    model.move_to(15000, STOPPED);
    changed(model.move_segment_start(2));
    model.move_to(46000, STOPPED);
    changed(model.move_segment_end(4));
    model.move_to(1000, STOPPED);
    changed(model.move_segment_end(0));

    for (size_t step = plans.size() - 1; step > 0; --step) {
        // An edit that left the plan equal to the one before is expected to have no undo step;
        // undoing for it would put the walk one edit off.
        if (plans[step] == plans[step - 1]) continue;
        ASSERT_EQ(model.undo().speech, "Undone");
        ASSERT_EQ(model.plan(), plans[step - 1]) << "after undoing edit " << step;
    }
    for (size_t step = 1; step < plans.size(); ++step) {
        if (plans[step] == plans[step - 1]) continue;
        ASSERT_EQ(model.redo().speech, "Redone");
        ASSERT_EQ(model.plan(), plans[step]) << "after redoing edit " << step;
    }
}

TEST(SegmentEditorModel, SavingOpeningAndExportingClearUnsavedChanges) {
    SegmentEditorModel model = editor();
    cut_at(model, {10000});
    const EditorResponse saved = model.project_saved();
    EXPECT_EQ(saved.speech, "Project saved");
    EXPECT_EQ(saved.status_message, "Project saved.");
    EXPECT_FALSE(model.has_unsaved_changes());

    SegmentPlan opened = new_plan(60000);
    // Splits a separate plan directly, without the editor, to stand for one read from a project
    // file.
    split_at(opened, 45000);
    const EditorResponse response = model.project_opened(opened);
    EXPECT_EQ(response.speech, "Project opened");
    EXPECT_EQ(model.plan(), opened);
    EXPECT_FALSE(model.has_unsaved_changes());
    // Opening a project is itself a step that can be undone: the plan with the cut at 10 s returns
    // and counts as unsaved again, although it had been saved before.
    model.undo();
    EXPECT_EQ(model.plan().segments[0].end_ms, 10000);
    EXPECT_TRUE(model.has_unsaved_changes());
    EXPECT_EQ(model.export_started().speech, "Export started");
    EXPECT_FALSE(model.has_unsaved_changes());
}

TEST(SegmentEditorModel, ABigProjectReadInTheBackgroundLeavesTheEditorUsableAndRefusesASecondOpen) {
    SegmentEditorModel model = editor();
    EXPECT_FALSE(model.project_reading());
    const EditorResponse started = model.project_read_started();
    EXPECT_TRUE(model.project_reading());
    EXPECT_EQ(started.speech, "Opening project");
    EXPECT_EQ(started.status_message, "Opening project...");
    EXPECT_FALSE(started.plan_changed);
    // Keys go on working meanwhile.
    cut_at(model, {10000});
    // Answers a second request while the first is still being read. The refusal must not end that
    // first reading.
    const EditorResponse refused = model.project_read_refused();
    EXPECT_EQ(refused.speech, "A project is still being opened, please wait");
    EXPECT_FALSE(refused.plan_changed);
    EXPECT_TRUE(model.project_reading());

    // Refused or not wanted: the reading ends, the plan stays.
    const EditorResponse failed = model.project_read_failed();
    EXPECT_FALSE(model.project_reading());
    EXPECT_TRUE(failed.speech.empty());
    EXPECT_TRUE(failed.status_message.empty()) << "the status bar shows the status again";
    EXPECT_EQ(model.plan().segments.size(), 2u);

    model.project_read_started();
    SegmentPlan opened = new_plan(60000);
    split_at(opened, 45000);
    // Opening the finished project ends the reading by itself; only a reading that brings no
    // project needs project_read_failed.
    EXPECT_EQ(model.project_opened(opened).speech, "Project opened");
    EXPECT_FALSE(model.project_reading());
    EXPECT_EQ(model.plan(), opened);
    // The edit made while the project was read comes back with undo.
    model.undo();
    EXPECT_EQ(model.plan().segments[0].end_ms, 10000);
}

TEST(SegmentEditorModel, AnExportOfNothingKeptIsRefusedAndSaysWhy) {
    SegmentEditorModel model = editor();
    // An empty warning title means that the export may go ahead; a refusal fills the title, the
    // message and the speech.
    EXPECT_TRUE(model.check_export().warning_title.empty());
    model.toggle_keep(0);
    const EditorResponse response = model.check_export();
    EXPECT_EQ(response.warning_title, "Cannot export");
    EXPECT_EQ(response.warning_message, "At least one segment must be kept.");
    EXPECT_EQ(response.speech, "At least one segment must be kept.");
}

TEST(SegmentEditorModel, MovesAreClampedAndAnnounced) {
    SegmentEditorModel model = editor();
    EXPECT_EQ(model.forward(STOPPED).speech, "00:00:01.000 — segment 1 of 1, keep");
    EXPECT_EQ(model.position_ms(), 1000);
    model.go_to_start(STOPPED);
    // Already at the start, so the move is clamped to 0, yet the position is still spoken: the key
    // never seems dead.
    EXPECT_EQ(model.backward(STOPPED).speech, "00:00:00.000 — segment 1 of 1, keep");
    EXPECT_EQ(model.position_ms(), 0);

    EXPECT_EQ(model.coarser_step().speech, "Step: 10 seconds");
    EXPECT_EQ(model.coarser_step().speech, "Step: 1 minute");
    // At the coarsest step the command repeats the current value instead of wrapping round. Index
    // 0 is the finest step, 10 ms, where finer_step stays put in the same way.
    EXPECT_EQ(model.coarser_step().speech, "Step: 1 minute");
    EXPECT_EQ(model.status_text(), "Step: 1 minute   |   Kept regions: 1");
    EXPECT_EQ(model.set_step(0).speech, "Step: 10 ms");
    EXPECT_EQ(model.finer_step().speech, "Step: 10 ms");

    cut_at(model, {20000, 40000});
    model.toggle_keep(1);
    model.move_to(20000, STOPPED);
    // Standing exactly on a cut, the jump goes to the one before it, and the start of the file
    // counts as a stop: from 20 s it lands on 0.
    model.previous_cut(STOPPED);
    EXPECT_EQ(model.position_ms(), 0);
    model.move_to(20000, STOPPED);
    // A position on a cut belongs to the segment that begins there, so 40 s is in segment 3. The
    // end of the file, where none begins, still counts as the last segment.
    EXPECT_EQ(model.next_cut(STOPPED).speech, "00:00:40.000 — segment 3 of 3, keep");
    EXPECT_EQ(model.go_to_end(STOPPED).speech, "00:01:00.000 — segment 3 of 3, keep");
    EXPECT_EQ(model.go_to_segment(1, STOPPED).speech, "00:00:20.000 — segment 2 of 3, discard");
    EXPECT_EQ(model.go_to_segment(7, STOPPED).speech, "No segment selected");

    // "-4" parses as -4000 ms and is clamped to 0, while "1:00:00" is 3600000 ms and stops at the
    // file's 60000. Text that is not a time moves nothing.
    EXPECT_EQ(model.go_to_typed("-4", STOPPED).speech, "00:00:00.000 — segment 1 of 3, keep");
    model.go_to_typed("1:00:00", STOPPED);
    EXPECT_EQ(model.position_ms(), 60000);
    const EditorResponse invalid = model.go_to_typed("soon", STOPPED);
    EXPECT_EQ(invalid.speech, "Invalid time");
    EXPECT_EQ(invalid.warning_title, "Invalid time");
    EXPECT_EQ(invalid.warning_message, "Please enter a valid time (HH:MM:SS.mmm).");
    EXPECT_EQ(model.position_ms(), 60000);
}

TEST(SegmentEditorModel, SilenceJumpsWaitForDetectionAndStopAtTheLastSilence) {
    SegmentEditorModel model = editor();
    // Silences not yet looked for and silences looked for but not found are different states with
    // different answers; silences_detected({}) moves from the first to the second.
    EXPECT_EQ(model.next_silence(STOPPED).speech, "Detecting silences, please wait");
    model.silences_detected({});
    EXPECT_EQ(model.next_silence(STOPPED).speech, "No silence detected");
    EXPECT_EQ(model.status_text(), "Step: 1 second   |   Kept regions: 1");

    // The first list holds the silent ranges, the second the places to jump to, here their
    // middles: (4000 + 6000) / 2 = 5000.
    model.silences_detected({{{4000, 6000}, {19000, 21000}, {40000, 42000}}, {5000, 20000, 41000}});
    EXPECT_EQ(model.status_text(), "Step: 1 second   |   Kept regions: 1   |   Silences: 3");
    model.move_to(20000, STOPPED);
    // From 20000, itself a jump target, the search goes strictly beyond it to 41000, or the key
    // would stay stuck on the same silence.
    model.next_silence(STOPPED);
    EXPECT_EQ(model.position_ms(), 41000);
    EXPECT_EQ(model.next_silence(STOPPED).speech, "No more silence");
    model.move_to(20000, STOPPED);
    EXPECT_EQ(model.previous_silence(STOPPED).speech, "00:00:05.000 — segment 1 of 1, keep");
}

TEST(SegmentEditorModel, PlayStopsBackWhereItStarted) {
    SegmentEditorModel model = editor();
    model.go_to_end(STOPPED);
    // At the end of the file nothing is left to play, so playback begins again at 0. A range
    // without an end plays on to the end of the file.
    EditorResponse response = model.play_or_stop(STOPPED);
    EXPECT_EQ(response.speech, "Playing");
    EXPECT_EQ(response.player.action, Action::play);
    EXPECT_EQ(response.player.ranges, (std::vector<PlayRange>{{0, std::nullopt}}));
    // The playhead is kept apart from the editing position: while playing the text shows the
    // former, otherwise the latter, still at the end of the file.
    model.on_playhead(4321);
    EXPECT_EQ(model.position_text(PLAYING), "Current position: 00:00:04.321");
    EXPECT_EQ(model.position_text(STOPPED), "Current position: 00:01:00.000");
    response = model.play_or_stop(PLAYING);
    EXPECT_EQ(response.player.action, Action::stop);
    // Stop returns to where playback began, which is 0 here and not the 60 s where the position
    // stood before.
    EXPECT_EQ(response.speech, "Stopped, back at 00:00:00.000");
    EXPECT_EQ(model.position_ms(), 0);

    // Pause brings the editing position to what is being heard.
    model.move_to(10000, STOPPED);
    model.pause_or_resume(STOPPED);
    model.on_playhead(12345);
    response = model.pause_or_resume(PLAYING);
    EXPECT_EQ(response.speech, "Paused at 00:00:12.345");
    EXPECT_EQ(model.position_ms(), 12345);

    // A move while playing plays on from the new place.
    model.play_or_stop(STOPPED);
    response = model.forward(PLAYING);
    // The step counts from the position left by the pause: 12345 + 1000 = 13345.
    EXPECT_EQ(response.player.ranges, (std::vector<PlayRange>{{13345, std::nullopt}}));
    EXPECT_EQ(response.speech, "00:00:13.345 — segment 1 of 1, keep");
}

TEST(SegmentEditorModel, MontagePlaysOnlyTheKeptRegions) {
    SegmentEditorModel model = kept_discarded_kept();
    EXPECT_EQ(model.toggle_montage(STOPPED).speech, "Montage mode on (discarded parts skipped)");
    model.move_to(10000, STOPPED);
    EditorResponse response = model.play_or_stop(STOPPED);
    EXPECT_EQ(response.speech, "Playing the result");
    // Playback starts in the middle of the first kept segment, so only its rest, 10-20 s, is
    // played before the jump over the discarded part to 40 s.
    EXPECT_EQ(response.player.ranges, (std::vector<PlayRange>{{10000, 20000}, {40000, 60000}}));
    model.on_playhead(45000);
    EXPECT_EQ(model.play_or_stop(PLAYING).speech, "Stopped, back at 00:00:10.000");
    EXPECT_EQ(model.position_ms(), 10000);

    // Turning montage off while playing goes on from what is heard, with everything.
    model.play_or_stop(STOPPED);
    model.on_playhead(45000);
    response = model.set_montage(false, PLAYING);
    EXPECT_EQ(response.speech, "Montage mode off (play everything)");
    // The ranges are rebuilt from the playhead at 45 s, which also becomes the new starting point:
    // Stop then returns there and no longer to 10 s.
    EXPECT_EQ(response.player.ranges, (std::vector<PlayRange>{{45000, std::nullopt}}));
    EXPECT_EQ(model.play_or_stop(PLAYING).speech, "Stopped, back at 00:00:45.000");

    model.set_montage(true, STOPPED);
    // With the middle segment already discarded, these two toggles leave nothing kept, so montage
    // has no range to give the player.
    model.toggle_keep(0);
    model.toggle_keep(2);
    response = model.play_or_stop(STOPPED);
    EXPECT_EQ(response.speech, "Nothing to play (all discarded)");
    EXPECT_NE(response.player.action, Action::play);
}

TEST(SegmentEditorModel, VerifyTheCutPlaysBothSidesOfTheExportJoin) {
    struct Case {
        const char* name;
        int selected;
        std::vector<PlayRange> heard;
        std::string speech;
    };
    // 0-30 kept, 30-40 and 40-45 discarded, 45-60 kept.
    const std::vector<Case> cases = {
        {"discarded run", 1, {{28000, 30000}, {45000, 47000}}, "Simulating join: 00:00:30.000 to 00:00:45.000"},
        {"kept before a removal", 0, {{28000, 30000}, {45000, 47000}}, "Simulating join: 00:00:30.000 to 00:00:45.000"},
        {"kept after a removal", 3, {{28000, 30000}, {45000, 47000}}, "Simulating join: 00:00:30.000 to 00:00:45.000"},
    };
    for (const auto& c : cases) {
        SegmentEditorModel model = editor();
        cut_at(model, {30000, 40000, 45000});
        model.toggle_keep(1);
        model.toggle_keep(2);
        model.move_to(5000, STOPPED);
        // The join is what an export would leave: from the end of the last kept part, 30 s, to the
        // start of the next, 45 s. The two discarded segments in between count as one removal, and
        // 2 s are heard on each side. All three rows lead to the same join, and the editing
        // position stays at 5 s.
        const EditorResponse response = model.verify_cut(c.selected);
        EXPECT_EQ(response.player.ranges, c.heard) << c.name;
        EXPECT_EQ(response.speech, c.speech) << c.name;
        EXPECT_EQ(model.position_ms(), 5000) << c.name;
    }

    // Nothing removed: around the segment's start, or the end of the first one.
    SegmentEditorModel model = editor();
    cut_at(model, {30000});
    // Both sides of the cut are kept, so one unbroken range is played, from 30 - 2 to 30 + 2 s.
    EditorResponse response = model.verify_cut(1);
    EXPECT_EQ(response.speech, "No removal here (continuous playback)");
    EXPECT_EQ(response.player.ranges, (std::vector<PlayRange>{{28000, 32000}}));
    model.move_to(5000, STOPPED);
    response = model.verify_cut(-1);  // the segment at the position: the first, so around its end
    EXPECT_EQ(response.player.ranges, (std::vector<PlayRange>{{28000, 32000}}));

    // A join at the very start has only the part after it.
    model.toggle_keep(0);
    // Discarding 0-30 leaves no kept part before the join, so just the 2 s after it are heard,
    // without an empty range in front.
    response = model.verify_cut(0);
    EXPECT_EQ(response.player.ranges, (std::vector<PlayRange>{{30000, 32000}}));
}

TEST(SegmentEditorModel, ScrubPlaysAtEachMoveInsteadOfSpeaking) {
    SegmentEditorModel model = editor();
    EXPECT_EQ(model.set_scrub(true, STOPPED).speech, "Scrub on");
    // The short sound at the new place takes over from the spoken position, so that the two do not
    // overlap.
    const EditorResponse response = model.forward(STOPPED);
    EXPECT_EQ(response.player.action, Action::scrub);
    EXPECT_EQ(response.player.ranges.at(0).start_ms, 1000);
    EXPECT_TRUE(response.speech.empty());
    // Switched off while playing, scrub also has to stop the player.
    const EditorResponse off = model.set_scrub(false, PLAYING);
    EXPECT_EQ(off.speech, "Scrub off");
    EXPECT_EQ(off.player.action, Action::stop);
}

TEST(SegmentEditorModel, AnnouncementOptionsSilenceOnlyTheirOwnTexts) {
    SegmentEditorModel model(60000, false, false);
    EXPECT_TRUE(model.forward(STOPPED).speech.empty());
    EXPECT_TRUE(model.play_or_stop(STOPPED).speech.empty());
    EXPECT_TRUE(model.play_or_stop(PLAYING).speech.empty());
    // With both options off, mode changes and edits still speak; only the position and playback
    // texts are silenced.
    EXPECT_EQ(model.toggle_montage(STOPPED).speech, "Montage mode on (discarded parts skipped)");
    EXPECT_EQ(model.add_cut().speech, "Cut added at 00:00:01.000");
    EXPECT_EQ(model.set_announce_position(true).speech, "Position announcements on");
    EXPECT_EQ(model.forward(STOPPED).speech, "00:00:02.000 — segment 2 of 2, keep");
    EXPECT_EQ(model.set_announce_transport(true).speech, "Playback announcements on");
    EXPECT_EQ(model.play_current_segment(0).speech, "Playing segment 1");
    // Playing a segment moves the editing position to its start, from 2 s back to 0.
    EXPECT_EQ(model.position_ms(), 0);
}

TEST(SegmentEditorModel, PreviewStreamRestartsWhatIsHeard) {
    SegmentEditorModel model = editor();
    // The index counts from 0 but the spoken number from 1; no index at all means the default
    // track.
    EXPECT_EQ(model.set_preview_audio(1, STOPPED).speech, "Preview audio track 2");
    EXPECT_EQ(model.preview_audio_index(), 1);
    model.play_or_stop(STOPPED);
    model.on_playhead(7000);
    const EditorResponse response = model.set_preview_audio(std::nullopt, PLAYING);
    EXPECT_EQ(response.speech, "Default audio track");
    // Changing the track while playing starts again at the playhead, 7 s, not at the editing
    // position, which is still 0.
    EXPECT_EQ(response.player.ranges, (std::vector<PlayRange>{{7000, std::nullopt}}));
}

}  // namespace
}  // namespace tovrelle
