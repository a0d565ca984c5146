// The editing operations of a cut plan, its map form and its undo history.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/edit/segment_plan_history.h"
#include "core/edit/segments.h"

namespace tovrelle {
namespace {

using Segments = std::vector<Segment>;

// Checks a cut plan as a plain value: a duration plus segments that lie end to end, changed in
// place by free functions that report success or refusal. Most tests run a table of cases,
// applying one operation to a fresh copy and comparing both the result and the whole segment list,
// so a refused edit must also leave the plan untouched. Later tests carry a plan through its map
// form, where damaged input is repaired into contiguous segments. The last group passes the same
// operations to a history, which records what they replaced so that undo and redo can restore
// exact plans.
SegmentPlan plan_of(long long duration_ms, Segments segments) { return SegmentPlan{duration_ms, std::move(segments)}; }

// 0-20000 kept, 20000-40000 dropped, 40000-60000 kept.
SegmentPlan kept_dropped_kept() {
    // Neighbours differ in state and label, so a test can tell which segment a half or a merged
    // piece took its values from.
    return plan_of(60000, {{0, 20000, true, "a"}, {20000, 40000, false, "b"}, {40000, 60000, true, ""}});
}

// A negative duration is raised to 0, and a plan of duration 0 still holds one zero-length kept
// segment rather than an empty list. Reading an empty map with duration 0 differs: that gives no
// segments at all.
TEST(SegmentPlanOperations, NewPlanIsOneKeptSegmentOverTheFile) {
    EXPECT_EQ(new_plan(60000), plan_of(60000, {{0, 60000, true, ""}}));
    EXPECT_EQ(new_plan(0), plan_of(0, {{0, 0, true, ""}}));
    EXPECT_EQ(new_plan(-5), plan_of(0, {{0, 0, true, ""}}));
}

TEST(SegmentPlanOperations, SplitAt) {
    struct Case {
        const char* name;
        SegmentPlan plan;
        long long position;
        // Index of the right half after a cut, or -1 when the cut is refused. Cutting at 20001
        // falls in segment 1, whose right half becomes segment 2.
        int expected_result;
        Segments expected;
    };
    // Expected list for the refused cuts on a new plan: a position must lie strictly between 0 and
    // the duration, and a refusal changes nothing.
    const Segments whole = {{0, 60000, true, ""}};
    const std::vector<Case> cases = {
        {"inside", new_plan(60000), 20000, 1, {{0, 20000, true, ""}, {20000, 60000, true, ""}}},
        {"at 0", new_plan(60000), 0, -1, whole},
        {"negative", new_plan(60000), -3, -1, whole},
        {"at the end", new_plan(60000), 60000, -1, whole},
        {"beyond the end", new_plan(60000), 70000, -1, whole},
        {"on an existing cut", kept_dropped_kept(), 20000, -1, kept_dropped_kept().segments},
        {"1 ms after a cut, halves keep state and label",
         kept_dropped_kept(),
         20001,
         2,
         {{0, 20000, true, "a"}, {20000, 20001, false, "b"}, {20001, 40000, false, "b"}, {40000, 60000, true, ""}}},
        {"file of duration 0", new_plan(0), 0, -1, {{0, 0, true, ""}}},
    };
    // Taken by value because split_at edits the plan it is given, while the table is const.
    for (auto c : cases) {
        EXPECT_EQ(split_at(c.plan, c.position), c.expected_result) << c.name;
        EXPECT_EQ(c.plan.segments, c.expected) << c.name;
    }
    // The first cut turns 20000 into a segment edge, so repeating it would create an empty
    // segment; it is refused with -1 instead.
    SegmentPlan twice = new_plan(60000);
    EXPECT_EQ(split_at(twice, 20000), 1);
    EXPECT_EQ(split_at(twice, 20000), -1) << "a second cut at the same place";
}

TEST(SegmentPlanOperations, IndexOperations) {
    using Operation = std::function<bool(SegmentPlan&)>;
    struct Case {
        const char* name;
        SegmentPlan plan;
        Operation operation;
        // Tells whether the operation was accepted, not whether it changed anything: moving a
        // start to 20000, where it already is, still returns true.
        bool expected_result;
        Segments expected;
    };
    // Opposite states and different labels show which side survives a merge: removing boundary 0
    // gives one segment with the left one's true and "x".
    const SegmentPlan two = plan_of(60000, {{0, 20000, true, "x"}, {20000, 60000, false, "y"}});
    // A moved cut must leave at least 1 ms on both sides. The start of segment 1 can thus lie from
    // 1 to 39999, so a request for 50000 lands on 39999 and one for -5 lands on 1. The outer
    // edges, 0 and 60000, cannot be moved.
    const SegmentPlan cuts_20_40 =
        plan_of(60000, {{0, 20000, true, ""}, {20000, 40000, true, ""}, {40000, 60000, true, ""}});
    // The cut between segments 0 and 1 has the range 0+1 to 2-1, which is just 1. A request for 2
    // is clamped back to 1 and counts as success although nothing moves.
    const SegmentPlan tight = plan_of(3, {{0, 1, true, ""}, {1, 2, false, ""}, {2, 3, true, ""}});
    // Here the lowest place for the cut is 0+1 = 1 and the highest is 1-1 = 0, so no position is
    // valid. Both setters address this same cut and must refuse rather than clamp into a reversed
    // range.
    const SegmentPlan squeezed = plan_of(1, {{0, 0, true, ""}, {0, 1, false, ""}});
    // For mark_region the two ends are put in order and clamped to the file before anything is
    // cut. Marking 10000 to 50000 splits the segments holding those ends, then changes the state
    // of the pieces between while their labels stay. An interval of -100 to 90000 becomes the
    // whole file and needs no cut; 70000 to 80000 clamps to nothing and is refused.
    const std::vector<Case> cases = {
        {"remove_boundary merges into the left one's state and label", two,
         [](SegmentPlan& p) { return remove_boundary(p, 0); }, true, {{0, 60000, true, "x"}}},
        {"remove_boundary on the last segment", two, [](SegmentPlan& p) { return remove_boundary(p, 1); }, false,
         two.segments},
        {"remove_boundary out of range", two, [](SegmentPlan& p) { return remove_boundary(p, -1); }, false,
         two.segments},
        {"set_keep", two, [](SegmentPlan& p) { return set_keep(p, 1, true); }, true,
         {{0, 20000, true, "x"}, {20000, 60000, true, "y"}}},
        {"set_keep out of range", two, [](SegmentPlan& p) { return set_keep(p, 2, false); }, false, two.segments},
        {"toggle_keep", two, [](SegmentPlan& p) { return toggle_keep(p, 0); }, true,
         {{0, 20000, false, "x"}, {20000, 60000, false, "y"}}},
        {"toggle_keep out of range", two, [](SegmentPlan& p) { return toggle_keep(p, 5); }, false, two.segments},
        {"set_segment_start beyond the next cut stops 1 ms before it", cuts_20_40,
         [](SegmentPlan& p) { return set_segment_start(p, 1, 50000); }, true,
         {{0, 39999, true, ""}, {39999, 40000, true, ""}, {40000, 60000, true, ""}}},
        {"set_segment_start below 0 stops at 1 ms", cuts_20_40,
         [](SegmentPlan& p) { return set_segment_start(p, 1, -5); }, true,
         {{0, 1, true, ""}, {1, 40000, true, ""}, {40000, 60000, true, ""}}},
        {"set_segment_start of the first segment", cuts_20_40,
         [](SegmentPlan& p) { return set_segment_start(p, 0, 100); }, false, cuts_20_40.segments},
        {"set_segment_start unchanged still succeeds", cuts_20_40,
         [](SegmentPlan& p) { return set_segment_start(p, 1, 20000); }, true, cuts_20_40.segments},
        {"set_segment_start where the cut has one possible place", tight,
         [](SegmentPlan& p) { return set_segment_start(p, 1, 2); }, true, tight.segments},
        {"set_segment_start with no room (an empty segment read back)", squeezed,
         [](SegmentPlan& p) { return set_segment_start(p, 1, 1); }, false, squeezed.segments},
        {"set_segment_end with no room", squeezed, [](SegmentPlan& p) { return set_segment_end(p, 0, 1); }, false,
         squeezed.segments},
        {"set_segment_end moves the cut after the segment", cuts_20_40,
         [](SegmentPlan& p) { return set_segment_end(p, 0, 25000); }, true,
         {{0, 25000, true, ""}, {25000, 40000, true, ""}, {40000, 60000, true, ""}}},
        {"set_segment_end stops 1 ms inside the next segment", cuts_20_40,
         [](SegmentPlan& p) { return set_segment_end(p, 1, 90000); }, true,
         {{0, 20000, true, ""}, {20000, 59999, true, ""}, {59999, 60000, true, ""}}},
        {"set_segment_end of the last segment", cuts_20_40,
         [](SegmentPlan& p) { return set_segment_end(p, 2, 50000); }, false, cuts_20_40.segments},
        {"set_segment_end out of range", cuts_20_40, [](SegmentPlan& p) { return set_segment_end(p, 3, 50000); },
         false, cuts_20_40.segments},
        {"mark_region backwards", new_plan(60000), [](SegmentPlan& p) { return mark_region(p, 50000, 10000, false); },
         true, {{0, 10000, true, ""}, {10000, 50000, false, ""}, {50000, 60000, true, ""}}},
        {"mark_region across cuts sets every segment inside", kept_dropped_kept(),
         [](SegmentPlan& p) { return mark_region(p, 10000, 50000, false); }, true,
         {{0, 10000, true, "a"}, {10000, 20000, false, "a"}, {20000, 40000, false, "b"},
          {40000, 50000, false, ""}, {50000, 60000, true, ""}}},
        {"mark_region clamped to the file", new_plan(60000),
         [](SegmentPlan& p) { return mark_region(p, -100, 90000, false); }, true, {{0, 60000, false, ""}}},
        {"mark_region of an empty interval", new_plan(60000),
         [](SegmentPlan& p) { return mark_region(p, 5000, 5000, false); }, false, {{0, 60000, true, ""}}},
        {"mark_region wholly after the end", new_plan(60000),
         [](SegmentPlan& p) { return mark_region(p, 70000, 80000, false); }, false, {{0, 60000, true, ""}}},
    };
    for (auto c : cases) {
        // Read before the operation runs, since the operation has the plan by reference and could
        // alter its length as well.
        const long long duration = c.plan.duration_ms;
        EXPECT_EQ(c.operation(c.plan), c.expected_result) << c.name;
        EXPECT_EQ(c.plan.segments, c.expected) << c.name;
        EXPECT_EQ(c.plan.duration_ms, duration) << c.name;
    }
}

// Touching kept segments are joined into one region. With segment 1 switched on, the plan still
// has its three segments but yields the single region 0 to 60000, and the kept time rises from
// 20000 + 20000 to 60000.
TEST(SegmentPlanOperations, KeptRegionsFollowToggling) {
    SegmentPlan plan = kept_dropped_kept();
    EXPECT_EQ(kept_regions(plan), (std::vector<KeptRegion>{{0, 20000}, {40000, 60000}}));
    EXPECT_EQ(kept_duration_ms(plan), 40000);
    ASSERT_TRUE(toggle_keep(plan, 1));
    EXPECT_EQ(kept_regions(plan), (std::vector<KeptRegion>{{0, 60000}}));
    EXPECT_EQ(kept_duration_ms(plan), 60000);
}

// A cut position belongs to the segment that starts there: 19999 is in segment 0 and 20000 in
// segment 1. Positions outside the file give -1.
TEST(SegmentPlanOperations, SegmentAtPositionIsHalfOpen) {
    const SegmentPlan plan = kept_dropped_kept();
    EXPECT_EQ(segment_index_at(plan, 0), 0);
    EXPECT_EQ(segment_index_at(plan, 19999), 0);
    EXPECT_EQ(segment_index_at(plan, 20000), 1);
    EXPECT_EQ(segment_index_at(plan, 60000), -1) << "the very end lies in no segment";
    EXPECT_EQ(segment_index_at(plan, -1), -1);
}

// Unlike segment_index_at, this lookup falls back to the last segment when the position is the
// very end, so 60000 gives 2 instead of -1. An empty list still gives -1, so callers must check
// before indexing.
TEST(SegmentPlanOperations, SegmentTheEditorMeansAtTheEnd) {
    EXPECT_EQ(segment_index_for_position(kept_dropped_kept(), 60000), 2);
    EXPECT_EQ(segment_index_for_position(kept_dropped_kept(), 20000), 1);
    EXPECT_EQ(segment_index_for_position(SegmentPlan{0, {}}, 0), -1);
}

// Both searches are strict: standing on the cut at 20000 gives 0 and 40000, not 20000 itself. The
// file's edges count as stops, so the search backwards from 0 stays at 0 and the one forwards from
// 60000 stays at 60000.
TEST(SegmentPlanOperations, PreviousAndNextCut) {
    const SegmentPlan plan = kept_dropped_kept();
    struct Case {
        long long position;
        long long previous;
        long long next;
    };
    const std::vector<Case> cases = {
        {20000, 0, 40000}, {0, 0, 20000}, {30000, 20000, 40000}, {60000, 40000, 60000}, {59999, 40000, 60000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(previous_cut(plan, c.position), c.previous) << c.position;
        EXPECT_EQ(next_cut(plan, c.position), c.next) << c.position;
    }
}

// The duration is checked first: a plan with duration 0 and no segments also keeps nothing, yet
// gets the duration message. An empty string means the plan is valid.
TEST(SegmentPlanValidation, NoDurationThenNothingKept) {
    EXPECT_EQ(validate(new_plan(0)), "This file has no known duration and cannot be split.");
    EXPECT_EQ(validate(plan_of(0, {})), "This file has no known duration and cannot be split.");
    EXPECT_EQ(validate(plan_of(5000, {{0, 5000, false, ""}})), "At least one segment must be kept.");
    EXPECT_EQ(validate(kept_dropped_kept()), "");
}

TEST(SegmentPlanMap, KeysInOrder) {
    // Comparing the dumped text rather than the map fixes the key order too; start_ms must come
    // before end_ms, which sorting by name would reverse.
    const Json map = plan_to_dict(plan_of(30000, {{0, 10000, true, "Intro"}, {10000, 30000, false, ""}}));
    EXPECT_EQ(map.dump(),
              R"({"duration_ms":30000,"segments":[{"start_ms":0,"end_ms":10000,"keep":true,"label":"Intro"},)"
              R"({"start_ms":10000,"end_ms":30000,"keep":false,"label":""}]})");
    EXPECT_EQ(plan_from_dict(map), plan_of(30000, {{0, 10000, true, "Intro"}, {10000, 30000, false, ""}}));
}

TEST(SegmentPlanMap, ReadingFitsAndRepairs) {
    struct Case {
        const char* name;
        Json data;
        // Length to fit the segments to. When it is absent, the map's own duration_ms is used,
        // with its fraction cut off and negative values raised to 0.
        std::optional<long long> duration;
        SegmentPlan expected;
    };
    const Json saved = plan_to_dict(plan_of(60000, {{0, 20000, true, ""}, {20000, 60000, false, ""}}));
    // Overlaps are resolved piece by piece: 0-30000 and 10000-50000 give edges at 0, 10000, 30000
    // and 50000, and the shared middle takes the first entry's state. Equal neighbours are not
    // merged. Time no usable entry covers becomes kept, so dropping a bad entry keeps its span. A
    // missing start reads as 0. Flags follow emptiness, not meaning: the text "false" is not empty
    // and so counts as kept, while "", null, 0 and empty lists or maps count as dropped.
    const std::vector<Case> cases = {
        {"fitted to a shorter file", saved, 30000, plan_of(30000, {{0, 20000, true, ""}, {20000, 30000, false, ""}})},
        {"fitted to a longer file", saved, 90000,
         plan_of(90000, {{0, 20000, true, ""}, {20000, 60000, false, ""}, {60000, 90000, true, ""}})},
        {"stored duration when none is given", saved, std::nullopt, plan_from_dict(saved, 60000)},
        {"overlaps cut at every edge, the first entry wins",
         Json{{"segments",
               {{{"start_ms", 0}, {"end_ms", 30000}, {"keep", false}},
                {{"start_ms", 10000}, {"end_ms", 50000}, {"keep", true}}}}},
         50000, plan_of(50000, {{0, 10000, false, ""}, {10000, 30000, false, ""}, {30000, 50000, true, ""}})},
        {"a gap becomes kept",
         Json{{"segments",
               {{{"start_ms", 0}, {"end_ms", 1000}, {"keep", false}},
                {{"start_ms", 2000}, {"end_ms", 3000}, {"keep", false}}}}},
         3000, plan_of(3000, {{0, 1000, false, ""}, {1000, 2000, true, ""}, {2000, 3000, false, ""}})},
        {"empty map with a duration", Json::object(), 5000, plan_of(5000, {{0, 5000, true, ""}})},
        {"empty map without duration", Json::object(), 0, plan_of(0, {})},
        {"negative and fractional durations", Json{{"duration_ms", 1500.9}}, std::nullopt,
         plan_of(1500, {{0, 1500, true, ""}})},
        {"negative duration", Json{{"duration_ms", -4}}, std::nullopt, plan_of(0, {})},
        {"value rules: fraction cut, whole-number text, missing start, flags, labels",
         Json{{"segments",
               {{{"end_ms", 999.7}, {"keep", 0}, {"label", 12}},
                {{"start_ms", "999"}, {"end_ms", " 2000 "}, {"keep", ""}, {"label", nullptr}},
                {{"start_ms", 2000}, {"end_ms", 3000}, {"keep", "false"}, {"label", "Ad"}},
                {{"start_ms", 3000}, {"end_ms", 4000}, {"keep", nullptr}},
                {{"start_ms", 4000}, {"end_ms", 5000}, {"keep", Json::array()}},
                {{"start_ms", 5000}, {"end_ms", 6000}, {"keep", Json::object()}}}}},
         6000,
         plan_of(6000, {{0, 999, false, "12"},
                        {999, 2000, false, ""},
                        {2000, 3000, true, "Ad"},
                        {3000, 4000, false, ""},
                        {4000, 5000, false, ""},
                        {5000, 6000, false, ""}})},
        {"unusable entries dropped (their place kept)",
         Json{{"segments",
               {{{"start_ms", "2.5"}, {"end_ms", 1000}, {"keep", false}},
                {{"start_ms", nullptr}, {"end_ms", 1000}, {"keep", false}},
                {{"start_ms", 0}, {"end_ms", Json::array()}, {"keep", false}},
                {{"start_ms", 500}, {"end_ms", 500}, {"keep", false}},
                {{"start_ms", 900}, {"end_ms", 100}, {"keep", false}},
                "not an object",
                {{"start_ms", 1000}, {"end_ms", 2000}, {"keep", false}}}}},
         2000, plan_of(2000, {{0, 1000, true, ""}, {1000, 2000, false, ""}})},
        {"segments that is not a list counts as empty", Json{{"segments", "x"}}, 1000,
         plan_of(1000, {{0, 1000, true, ""}})},
    };
    for (const auto& c : cases) {
        const SegmentPlan plan = plan_from_dict(c.data, c.duration);
        EXPECT_EQ(plan, c.expected) << c.name;
        // The zero-duration results matter here too: their empty list must stay empty and not gain
        // a zero-length segment.
        EXPECT_EQ(normalize_plan(plan), plan) << c.name << ": normalising is idempotent";
    }
    EXPECT_EQ(validate(plan_from_dict(Json::object(), 0)), "This file has no known duration and cannot be split.");
}

TEST(SegmentPlanHistory, UndoRedoAndUnsavedChanges) {
    SegmentPlan plan = new_plan(60000);
    SegmentPlanHistory history;
    EXPECT_FALSE(history.has_unsaved_changes());
    // The comparison with 0 is needed because split_at reports refusal as -1, which would convert
    // to true. The history relies on this bool to decide whether there is a step to record.
    EXPECT_FALSE(history.edit(plan, [](SegmentPlan& p) { return split_at(p, 0) >= 0; }))
        << "a refused cut leaves no trace";
    EXPECT_FALSE(history.can_undo());
    EXPECT_FALSE(history.has_unsaved_changes());

    ASSERT_TRUE(history.edit(plan, [](SegmentPlan& p) { return split_at(p, 20000) >= 0; }));
    // Marking makes two cuts and changes a state, but it is recorded as one step, which is why
    // three undos are enough to return to the new plan below.
    ASSERT_TRUE(history.edit(plan, [](SegmentPlan& p) { return mark_region(p, 30000, 40000, false); }));
    ASSERT_TRUE(history.edit(plan, [](SegmentPlan& p) { return toggle_keep(p, 0); }));
    EXPECT_TRUE(history.has_unsaved_changes());
    const SegmentPlan edited = plan;

    // Saving does not clear the undo steps, and going back past the saved state makes the plan
    // unsaved again.
    history.mark_saved();
    EXPECT_TRUE(history.undo(plan));
    EXPECT_TRUE(history.has_unsaved_changes()) << "undo is a change";
    EXPECT_TRUE(history.undo(plan));
    EXPECT_TRUE(history.undo(plan));
    EXPECT_EQ(plan, new_plan(60000));
    EXPECT_FALSE(history.undo(plan)) << "Nothing to undo";
    EXPECT_EQ(plan, new_plan(60000));

    EXPECT_TRUE(history.redo(plan));
    EXPECT_TRUE(history.redo(plan));
    EXPECT_TRUE(history.redo(plan));
    EXPECT_EQ(plan, edited);
    EXPECT_FALSE(history.redo(plan)) << "Nothing to redo";

    // Puts one step on the redo side, so the next edit has something to discard.
    ASSERT_TRUE(history.undo(plan));
    ASSERT_TRUE(history.edit(plan, [](SegmentPlan& p) { return split_at(p, 5000) >= 0; }));
    EXPECT_FALSE(history.can_redo()) << "an edit after an undo empties the redo stack";
}

// Undo walks back through every plan an edit left, redo forward again,
// whichever way the edit was recorded; and the history holds about one
// segment per cut, not a copy of the plan per cut.
TEST(SegmentPlanHistory, StepsKeepOnlyWhatEachEditReplacedAndWalkBackExactly) {
    constexpr long long CUTS = 2000;
    SegmentPlan plan = new_plan(CUTS * 1000);
    SegmentPlanHistory history;
    // Entry 0 is the plan before any edit and entry k the plan after edit k, the reference for
    // both walks below.
    std::vector<SegmentPlan> plans = {plan};
    for (long long i = 1; i < CUTS; ++i) {
        // 7919 and 2000 share no factor, so i from 1 to 1999 visits each whole second from 1 to
        // 1999 once, in scattered order: i = 1 gives 1919000, i = 2 gives 1838000. No cut is
        // therefore a repeat, and all must succeed.
        const long long position = (i * 7919 % CUTS) * 1000;
        if (position == 0) continue;
        // Must be looked up before the cut, because edit_run takes the run as indices into the
        // plan as it stands before the edit, end excluded. The one segment named becomes two.
        const size_t holder = static_cast<size_t>(segment_index_at(plan, position));
        const auto cut = [position](SegmentPlan& p) { return split_at(p, position) >= 0; };
        // Both ways of recording an edit: the whole plan compared, or the run it touches named.
        ASSERT_TRUE(i % 2 ? history.edit(plan, cut) : history.edit_run(plan, holder, holder + 1, cut));
        plans.push_back(plan);
    }
    // By now the segments are one second long, so this splits segments 100 and 900 and changes
    // those between: one step that replaces 801 segments.
    ASSERT_TRUE(history.edit(plan, [](SegmentPlan& p) { return mark_region(p, 100500, 900500, false); }));
    plans.push_back(plan);
    // Removing boundary 3 merges segments 3 and 4, so the named run has to cover both.
    ASSERT_TRUE(history.edit_run(plan, 3, 5, [](SegmentPlan& p) { return remove_boundary(p, 3); }));
    plans.push_back(plan);
    // After the merge, segment 7 starts at 8000 and segment 6 at 7000, so the request for 6200 is
    // clamped to 7001. The run compared must include segment 6, whose end moves too.
    ASSERT_TRUE(history.edit(plan, [](SegmentPlan& p) { return set_segment_start(p, 7, 6200); }));
    plans.push_back(plan);
    const size_t edits = plans.size() - 1;
    // With 2002 edits the limit is 5004 segments: two per step, plus 1000 for the wide marking. A
    // full copy per step would need about two million.
    EXPECT_LE(history.stored_segments(), 2 * edits + 1000) << "a step holds the run it replaced";

    // Undoing edit k must give entry k - 1. Comparing after every step pins an error to the edit
    // that caused it, not just to the final plan.
    for (size_t step = edits; step > 0; --step) {
        ASSERT_TRUE(history.undo(plan));
        ASSERT_EQ(plan, plans[step - 1]) << "after undoing edit " << step;
    }
    EXPECT_FALSE(history.undo(plan));
    EXPECT_LE(history.stored_segments(), 2 * edits + 1000) << "a step on the redo side holds one run too";
    for (size_t step = 1; step <= edits; ++step) {
        ASSERT_TRUE(history.redo(plan));
        ASSERT_EQ(plan, plans[step]) << "after redoing edit " << step;
    }
    EXPECT_FALSE(history.redo(plan));
}

TEST(SegmentPlanHistory, UndoingAProjectOpeningPutsBackTheLengthToo) {
    SegmentPlan plan = new_plan(60000);
    SegmentPlanHistory history;
    // The opened plan is 90000 long against 60000, so a step that stored segments alone would
    // restore them under the wrong duration.
    history.replace_from_project(plan, plan_of(90000, {{0, 30000, true, "x"}, {30000, 90000, false, ""}}));
    ASSERT_TRUE(history.undo(plan));
    EXPECT_EQ(plan, new_plan(60000));
    ASSERT_TRUE(history.redo(plan));
    EXPECT_EQ(plan, plan_of(90000, {{0, 30000, true, "x"}, {30000, 90000, false, ""}}));
}

TEST(SegmentPlanHistory, OpeningAProjectIsUndoableAndSaved) {
    SegmentPlan plan = new_plan(60000);
    SegmentPlanHistory history;
    ASSERT_TRUE(history.edit(plan, [](SegmentPlan& p) { return split_at(p, 1000) >= 0; }));
    // Holds the cut at 1000, so the undo below must return to the edited plan and not to the new
    // one.
    const SegmentPlan before = plan;
    history.replace_from_project(plan, kept_dropped_kept());
    EXPECT_EQ(plan, kept_dropped_kept());
    // Opening clears the unsaved mark even though the earlier cut was never saved, while that cut
    // stays reachable through undo.
    EXPECT_FALSE(history.has_unsaved_changes());
    ASSERT_TRUE(history.undo(plan));
    EXPECT_EQ(plan, before);
}

}  // namespace
}  // namespace tovrelle
