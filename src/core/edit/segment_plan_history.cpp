/*
 * Swaps segment lists between the live plan and two stacks: undo and redo each park the current
 * list on the opposite stack before taking the newest one from their own.
 */
#include "core/edit/segment_plan_history.h"

namespace tovrelle {

void SegmentPlanHistory::commit(std::vector<Segment> before) {
    undo_.push_back(std::move(before));
    redo_.clear();
    unsaved_ = true;
}

bool SegmentPlanHistory::undo(SegmentPlan& plan) {
    if (undo_.empty()) return false;
    redo_.push_back(std::move(plan.segments));
    plan.segments = std::move(undo_.back());
    undo_.pop_back();
    unsaved_ = true;
    return true;
}

bool SegmentPlanHistory::redo(SegmentPlan& plan) {
    if (redo_.empty()) return false;
    undo_.push_back(std::move(plan.segments));
    plan.segments = std::move(redo_.back());
    redo_.pop_back();
    unsaved_ = true;
    return true;
}

void SegmentPlanHistory::replace_from_project(SegmentPlan& plan, SegmentPlan opened) {
    commit(plan.segments);
    plan = std::move(opened);
    // Has to come after commit, which sets the flag; an opened project counts as saved.
    unsaved_ = false;
}

}  // namespace tovrelle
