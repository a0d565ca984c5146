#pragma once
// Undo and redo for the segment editor, and whether its plan has changes
// not yet saved. Each step keeps only what its edit changed: the run of
// segments it replaced (and the file length when a project opening changed
// it), the plan holding their replacement; so the history grows with the
// edits and not with the plan times the edits. The region-start mark and the
// editing position are the window's and are never part of a step.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/edit/segments.h"

namespace tovrelle {

// Where a change of the plan lies: segments [first, first + removed) of the
// plan before it were replaced by [first, first + inserted) of the plan
// after it; every segment before and after that run is the same, only the
// ones after it moved by inserted - removed places. Segments equal on both
// sides at the ends of the run are left out.
struct PlanChange {
    std::size_t first = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
    bool operator==(const PlanChange&) const = default;
};

class SegmentPlanHistory {
public:
    // Runs `operation` (returning true when it changed the plan) and, when it
    // did, keeps what changed for undo, empties the redo stack and marks the
    // plan changed. A refused operation leaves no trace.
    template <typename Operation>
    bool edit(SegmentPlan& plan, Operation&& operation) {
        last_change_ = {};
        const SegmentPlan before = plan;
        if (!operation(plan)) return false;
        commit(before, plan);
        return true;
    }

    // The same for an operation that touches only segments [first, last) of
    // the plan (it may replace them by any number of segments, but leaves
    // every other one and the length as they are): only that run is copied,
    // so an edit costs its own size, not the plan's.
    template <typename Operation>
    bool edit_run(SegmentPlan& plan, std::size_t first, std::size_t last, Operation&& operation) {
        last_change_ = {};
        last = std::min(last, plan.segments.size());
        first = std::min(first, last);
        std::vector<Segment> replaced(plan.segments.begin() + static_cast<std::ptrdiff_t>(first),
                                      plan.segments.begin() + static_cast<std::ptrdiff_t>(last));
        const std::size_t size_before = plan.segments.size();
        if (!operation(plan)) return false;
        const std::size_t count = last - first + plan.segments.size() - size_before;
        last_change_ = trimmed_change(plan.segments, first, count, replaced);
        push(Step{first, count, std::move(replaced), plan.duration_ms});
        return true;
    }

    // Puts back the segments of the last change (false: nothing to undo).
    bool undo(SegmentPlan& plan);
    bool redo(SegmentPlan& plan);
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }

    // Replaces the plan by one read from a project, as a change that undo
    // takes back; the plan then counts as saved.
    void replace_from_project(SegmentPlan& plan, SegmentPlan opened);

    // What the last edit, undo, redo or project opening changed in the plan
    // (nothing after one that was refused or had nothing to take back).
    const PlanChange& last_change() const { return last_change_; }

    // Changes since the last save, project opening or started export.
    bool has_unsaved_changes() const { return unsaved_; }
    void mark_saved() { unsaved_ = false; }

    // Segments held by all steps of both stacks: what the history costs
    // beyond the plan itself.
    std::size_t stored_segments() const;

private:
    // The plan holds `count` segments from `first` where, on the other side
    // of the step, it held `other` (and the length `other_duration_ms`).
    // Undoing and redoing are both the exchange of the two, so each step
    // stores one side only: the other is in the plan.
    struct Step {
        std::size_t first = 0;
        std::size_t count = 0;
        std::vector<Segment> other;
        long long other_duration_ms = 0;
    };

    // Keeps the difference between `before` and `after` (their common first
    // and last segments left out).
    void commit(const SegmentPlan& before, const SegmentPlan& after);
    // Moves the last step of `from` onto `to`, exchanging its side with the plan's.
    void exchange(SegmentPlan& plan, std::vector<Step>& from, std::vector<Step>& to);
    void push(Step step);
    // The change that put `count` segments from `first` of `segments` where
    // `replaced` was, without the equal segments at its two ends.
    static PlanChange trimmed_change(const std::vector<Segment>& segments, std::size_t first, std::size_t count,
                                     const std::vector<Segment>& replaced);

    std::vector<Step> undo_;
    std::vector<Step> redo_;
    bool unsaved_ = false;
    PlanChange last_change_;
};

}  // namespace tovrelle
