#pragma once
// Where a running batch's job and batch updates wait for the window. The
// batch's threads put them in from any thread; the window takes them all at
// once on its own thread. Only the first update put into an empty inbox asks
// for a call to the window, so a batch reporting many times a second costs
// the window one wake-up per turn of its loop, not one per report. Nothing a
// user must hear is merged away: every change of a job's state stays, in
// order; only a job's progress report is replaced by its newer one, and only
// the newest batch summary is kept. Window-free, so it is tested without a
// display.
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/batch/batch_records.h"

namespace tovrelle::ui {

struct BatchUpdates {
    std::vector<JobUpdate> jobs;          // in the order they came, a job's own always in its order
    std::optional<BatchSummary> summary;  // the newest, when one came
};

class BatchUpdateInbox {
public:
    // Any thread. True when the inbox was empty: the caller then posts one
    // call that takes what is waiting.
    bool put(const JobUpdate& update) {
        std::lock_guard guard(mutex_);
        const bool was_empty = _empty();
        if (update.progress_report && update.state == JobState::running) {
            const auto waiting = progress_at_.find(update.index);
            if (waiting != progress_at_.end()) {
                waiting_.jobs[waiting->second] = update;
                return was_empty;
            }
            progress_at_[update.index] = waiting_.jobs.size();
        } else {
            // A later report must not jump over this change of state.
            progress_at_.erase(update.index);
        }
        waiting_.jobs.push_back(update);
        return was_empty;
    }
    bool put(const BatchSummary& summary) {
        std::lock_guard guard(mutex_);
        const bool was_empty = _empty();
        waiting_.summary = summary;
        return was_empty;
    }

    // The window's thread: everything waiting, the inbox left empty.
    BatchUpdates take() {
        std::lock_guard guard(mutex_);
        progress_at_.clear();
        return std::exchange(waiting_, BatchUpdates{});
    }

private:
    bool _empty() const { return waiting_.jobs.empty() && !waiting_.summary; }

    std::mutex mutex_;
    BatchUpdates waiting_;
    std::unordered_map<int, size_t> progress_at_;  // by job index: where its waiting progress report is
};

}  // namespace tovrelle::ui
