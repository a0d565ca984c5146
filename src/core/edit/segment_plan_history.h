#pragma once
// Undo and redo for the segment editor, and whether its plan has changes
// not yet saved. A snapshot is a copy of the plan's segment list; the stacks
// are unbounded and live as long as the editor. The region-start mark and
// the editing position are the window's and are never part of a snapshot.
#include <vector>

#include "core/edit/segments.h"

namespace tovrelle {

class SegmentPlanHistory {
public:
    // Runs `operation` (returning true when it changed the plan) and, when it
    // did, keeps the plan as it was for undo, empties the redo stack and
    // marks the plan changed. A refused operation leaves no trace.
    template <typename Operation>
    bool edit(SegmentPlan& plan, Operation&& operation) {
        auto before = plan.segments;
        if (!operation(plan)) return false;
        commit(std::move(before));
        return true;
    }

    // Keeps `before` (the segments before a change that happened) for undo,
    // empties the redo stack and marks the plan changed.
    void commit(std::vector<Segment> before);
    // Puts back the segments of the last change (false: nothing to undo).
    bool undo(SegmentPlan& plan);
    bool redo(SegmentPlan& plan);
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }

    // Replaces the plan by one read from a project, as a change that undo
    // takes back; the plan then counts as saved.
    void replace_from_project(SegmentPlan& plan, SegmentPlan opened);

    // Changes since the last save, project opening or started export.
    bool has_unsaved_changes() const { return unsaved_; }
    void mark_saved() { unsaved_ = false; }

private:
    std::vector<std::vector<Segment>> undo_;
    std::vector<std::vector<Segment>> redo_;
    bool unsaved_ = false;
};

}  // namespace tovrelle
