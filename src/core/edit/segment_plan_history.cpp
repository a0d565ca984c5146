/*
 * Keeps undo and redo as two stacks of steps, each holding one side of a change while the plan
 * holds the other. A new edit is pushed onto the undo stack; undo and redo then pass the same step
 * back and forth, swapping its segments and duration with the plan's. Steps store positions, not
 * copies of the plan, so they fit only if taken in stack order and if the plan is not changed
 * outside this class.
 */
#include "core/edit/segment_plan_history.h"

#include <iterator>
#include <utility>

namespace tovrelle {

namespace {

using Offset = std::ptrdiff_t;

// Exchanges segments [first, first + count) with the content of `run`: the
// plan then holds what `run` held, and `run` what the plan held there. Costs
// the two runs plus the shift of the segments after them.
void swap_run(std::vector<Segment>& segments, std::size_t first, std::size_t count, std::vector<Segment>& run) {
    const std::size_t common = std::min(count, run.size());
    const auto at = segments.begin() + static_cast<Offset>(first);
    std::swap_ranges(run.begin(), run.begin() + static_cast<Offset>(common), at);
    // With count 1 and a run of 3, one segment is swapped in place, two are inserted after it, and
    // the run shrinks to 1.
    if (run.size() > count) {
        segments.insert(at + static_cast<Offset>(common), std::make_move_iterator(run.begin() + static_cast<Offset>(common)),
                        std::make_move_iterator(run.end()));
        run.resize(count);
    } else {
        const auto from = at + static_cast<Offset>(common);
        const auto to = at + static_cast<Offset>(count);
        // The surplus must move into the run before the erase destroys it.
        run.insert(run.end(), std::make_move_iterator(from), std::make_move_iterator(to));
        segments.erase(from, to);
    }
    run.shrink_to_fit();
}

}  // namespace

PlanChange SegmentPlanHistory::trimmed_change(const std::vector<Segment>& segments, std::size_t first,
                                              std::size_t count, const std::vector<Segment>& replaced) {
    std::size_t head = 0;
    const std::size_t shorter = std::min(count, replaced.size());
    while (head < shorter && segments[first + head] == replaced[head]) ++head;
    // Stopping at shorter - head keeps a segment from counting at both ends: [A, A] replaced by
    // [A] gives head 1, tail 0, so one removed and none inserted.
    std::size_t tail = 0;
    while (tail < shorter - head && segments[first + count - 1 - tail] == replaced[replaced.size() - 1 - tail]) ++tail;
    return PlanChange{first + head, replaced.size() - head - tail, count - head - tail};
}

void SegmentPlanHistory::push(Step step) {
    undo_.push_back(std::move(step));
    // Undone steps refer to positions in a plan that this edit has just left behind.
    redo_.clear();
    unsaved_ = true;
}

void SegmentPlanHistory::commit(const SegmentPlan& before, const SegmentPlan& after) {
    const auto& old_segments = before.segments;
    const auto& new_segments = after.segments;
    const std::size_t shorter = std::min(old_segments.size(), new_segments.size());
    std::size_t head = 0;
    while (head < shorter && old_segments[head] == new_segments[head]) ++head;
    std::size_t tail = 0;
    while (tail < shorter - head &&
           old_segments[old_segments.size() - 1 - tail] == new_segments[new_segments.size() - 1 - tail])
        ++tail;
    last_change_ = PlanChange{head, old_segments.size() - head - tail, new_segments.size() - head - tail};
    // Splitting segment 2 of 5 gives head 2 and tail 2: the step stores the one old segment and a
    // count of 2.
    push(Step{head, new_segments.size() - head - tail,
              std::vector<Segment>(old_segments.begin() + static_cast<Offset>(head),
                                   old_segments.end() - static_cast<Offset>(tail)),
              before.duration_ms});
}

void SegmentPlanHistory::exchange(SegmentPlan& plan, std::vector<Step>& from, std::vector<Step>& to) {
    Step step = std::move(from.back());
    from.pop_back();
    // Read before step.count is overwritten with the size of the run going in.
    const std::size_t plan_side = step.count;
    step.count = step.other.size();
    swap_run(plan.segments, step.first, plan_side, step.other);
    std::swap(plan.duration_ms, step.other_duration_ms);
    // Trimmed again because a step from edit_run may hold segments its edit left equal.
    last_change_ = trimmed_change(plan.segments, step.first, step.count, step.other);
    to.push_back(std::move(step));
}

bool SegmentPlanHistory::undo(SegmentPlan& plan) {
    last_change_ = {};
    if (undo_.empty()) return false;
    exchange(plan, undo_, redo_);
    unsaved_ = true;
    return true;
}

bool SegmentPlanHistory::redo(SegmentPlan& plan) {
    last_change_ = {};
    if (redo_.empty()) return false;
    exchange(plan, redo_, undo_);
    unsaved_ = true;
    return true;
}

void SegmentPlanHistory::replace_from_project(SegmentPlan& plan, SegmentPlan opened) {
    // Must precede the move, while the plan still holds the old segments.
    commit(plan, opened);
    plan = std::move(opened);
    // Comes after commit, whose push sets the flag.
    unsaved_ = false;
}

std::size_t SegmentPlanHistory::stored_segments() const {
    std::size_t total = 0;
    for (const auto* stack : {&undo_, &redo_})
        for (const Step& step : *stack) total += step.other.size();
    return total;
}

}  // namespace tovrelle
