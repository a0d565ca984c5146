#pragma once
// What the rows of a running batch show. A job lands on the row of the item
// that made it; an album or a cut makes several jobs for one row, which then
// follows them together: converting while any is left, and once all have
// ended the worst outcome among them, so that a failed track is never hidden
// by a later track's "Done". Window-free, so every case is tested without a
// display.
#include <optional>
#include <string>
#include <vector>

#include "core/batch/batch_records.h"
#include "core/batch/batch_texts.h"

namespace tovrelle::ui {

struct BatchRowStatus {
    int row = 0;
    JobState state = JobState::queued;  // the row's own: the worst final state once all its jobs ended
    std::string text;
    // A change the row must show at once: any state but converting, and the
    // first report that the row is converting. Progress within it may wait.
    bool urgent = true;
};

class BatchRows {
public:
    // `item_of_job[i]`: the item (row) that made job i.
    void begin(const std::vector<int>& item_of_job) {
        jobs_.assign(item_of_job.size(), JobUpdate{});
        jobs_of_row_.clear();
        shown_running_.clear();
        for (size_t i = 0; i < item_of_job.size(); ++i) {
            jobs_[i].index = static_cast<int>(i);
            jobs_[i].item_index = item_of_job[i];
            if (item_of_job[i] < 0) continue;
            const size_t row = static_cast<size_t>(item_of_job[i]);
            if (jobs_of_row_.size() <= row) jobs_of_row_.resize(row + 1);
            jobs_of_row_[row].push_back(i);
        }
        shown_running_.assign(jobs_of_row_.size(), false);
    }
    void end() {
        jobs_.clear();
        jobs_of_row_.clear();
        shown_running_.clear();
    }

    // The row `update` changes and what it shows now; nothing for a job that
    // is not of this batch.
    std::optional<BatchRowStatus> apply(const JobUpdate& update) {
        std::optional<BatchRowStatus> status = _row_status(update);
        if (!status) return status;
        // Looked up by row, never searched: a batch of thousands of rows gets
        // several updates a second per running job.
        const size_t row = static_cast<size_t>(status->row);
        const bool running = status->state == JobState::running;
        status->urgent = !running || !shown_running_[row];
        shown_running_[row] = running;
        return status;
    }

private:
    std::optional<BatchRowStatus> _row_status(const JobUpdate& update) {
        if (update.index < 0 || static_cast<size_t>(update.index) >= jobs_.size()) return std::nullopt;
        if (jobs_[static_cast<size_t>(update.index)].item_index != update.item_index) return std::nullopt;
        jobs_[static_cast<size_t>(update.index)] = update;
        const int row = update.item_index;
        if (row < 0) return std::nullopt;

        const std::vector<size_t>& own = jobs_of_row_[static_cast<size_t>(row)];
        if (own.size() == 1) return BatchRowStatus{row, update.state, format_batch_job_status(update)};

        const JobUpdate* worst = nullptr;
        bool all_ended = true, all_queued = true;
        int progress_sum = 0;
        for (const size_t index : own) {
            const JobUpdate* job = &jobs_[index];
            all_ended = all_ended && ended(job->state);
            all_queued = all_queued && job->state == JobState::queued;
            progress_sum += job->progress;
            if (!worst || severity(job->state) > severity(worst->state)) worst = job;
        }
        if (all_ended) return BatchRowStatus{row, worst->state, format_batch_job_status(*worst)};
        if (all_queued) return BatchRowStatus{row, JobState::queued, format_batch_job_status(update)};

        // Some ended or running, some still to come: the item is being converted.
        JobUpdate converting;
        converting.state = JobState::running;
        converting.progress = progress_sum / static_cast<int>(own.size());
        if (update.progress_report) converting.eta_seconds = update.eta_seconds;
        return BatchRowStatus{row, JobState::running, format_batch_job_status(converting)};
    }

    static bool ended(JobState state) { return state != JobState::queued && state != JobState::running; }
    static int severity(JobState state) {
        switch (state) {
            case JobState::error: return 4;
            case JobState::stopped: return 3;
            case JobState::skipped: return 2;
            case JobState::done: return 1;
            default: return 0;
        }
    }

    std::vector<JobUpdate> jobs_;                  // the last update of each job, by job index
    std::vector<std::vector<size_t>> jobs_of_row_;  // the jobs each row follows
    std::vector<bool> shown_running_;              // by row: the last status it was given was converting
};

}  // namespace tovrelle::ui
