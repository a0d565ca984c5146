// BatchConversionManager: the controller, the jobs, their states and the payloads.
#include <algorithm>
#include <cmath>
#include <deque>

#include "core/batch/batch_manager.h"
#include "core/batch/batch_pool.h"
#include "core/base/logger.h"

namespace tovrelle {

// Runs the receiver synchronously on the calling thread, so a slow one holds up that controller or
// job thread. Call it with lock_ released: the mutex is not recursive, and a receiver that came
// back into a locking method would deadlock.
template <class Record>
void BatchConversionManager::_send(const std::function<void(const Record&)>& callback, const Record& record,
                                   const char* what) const {
    if (!callback) return;
    // A failing receiver must not take a job or the controller down with it.
    try {
        callback(record);
    } catch (const std::exception& failure) {
        LOG_ERROR("Échec du rappel {} du lot : {}", what, failure.what());
    } catch (...) {
        LOG_ERROR("Échec du rappel {} du lot", what);
    }
}

// The caller holds lock_. The record is filled with copies, so it can be sent after the lock is
// released while the job goes on changing. The progress_report flag and the remaining time keep
// their defaults here; _update_job_progress fills them in.
JobUpdate BatchConversionManager::_job_payload(int index) const {
    const BatchJob& job = jobs_[static_cast<size_t>(index)];
    JobUpdate update;
    update.index = job.index;
    update.item_index = job.item_index;
    update.state = job.state;
    update.progress = job.progress;
    update.skip_reason = job.skip_reason;
    update.outcome = job.outcome;
    update.output_path = job.output_path;
    update.input_path = job.meta ? job.meta->full_path : std::string();
    update.target_format = job.target_format;
    update.settings = job.settings;
    return update;
}

// The caller holds lock_. Everything is recounted from jobs_ on each call, so no running totals
// have to be kept in step with the state changes. Overall progress is the weighted mean rounded
// down: weights 3 and 1 at 50 and 100 percent give 250 / 4 = 62.5, reported as 62.
BatchSummary BatchConversionManager::_build_summary() const {
    BatchSummary summary;
    double weighted = 0.0;
    double weights = 0.0;
    for (const auto& job : jobs_) {
        switch (job.state) {
            case JobState::queued: ++summary.queued; break;
            case JobState::running: ++summary.running; break;
            case JobState::done: ++summary.done; break;
            case JobState::skipped: ++summary.skipped; break;
            case JobState::error: ++summary.error; break;
            case JobState::stopped: ++summary.stopped; break;
        }
        // Skipped and failed jobs normally stand at 100 and so weigh in as finished work, while a
        // stopped job counts only for the progress it had reached.
        weighted += job.weight * job.progress;
        weights += job.weight;
        // Only a file the stopped job itself had begun: a job that never ran,
        // or one that was to replace an existing file, leaves the user's file alone.
        if (job.state == JobState::stopped && job.partial_output_left && !job.output_path.empty()) {
            summary.stopped_output_paths.push_back(job.output_path);
        }
    }
    summary.total = static_cast<int>(jobs_.size());
    summary.overall_progress =
        weights > 0 ? std::clamp(static_cast<int>(std::floor(weighted / weights)), 0, 100) : 0;

    // No estimate is given below 5 percent or in the first two seconds, when the rate means
    // little. The threshold also keeps the division below away from zero.
    if (start_time_ && summary.overall_progress >= 5) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - *start_time_).count();
        if (elapsed >= 2.0) {
            const int overall = summary.overall_progress;
            // Assumes the rest goes at the average rate so far: 30 seconds spent reaching 25
            // percent gives 30 * 75 / 25 = 90 seconds left. At 100 percent the result is 0 and the
            // estimate stays empty.
            const auto seconds = static_cast<long long>(std::floor(elapsed * (100 - overall) / overall));
            if (seconds > 0) summary.eta_seconds = seconds;
        }
    }
    summary.primary_output_dir = primary_output_dir_;
    return summary;
}

// The caller holds lock_, so the counts and the failure list describe the same moment.
BatchCompletion BatchConversionManager::_completion_payload() const {
    BatchCompletion completion;
    // Assigns the base part alone; the fields the completion adds are filled in below.
    static_cast<BatchSummary&>(completion) = _build_summary();
    for (const auto& job : jobs_) {
        if (job.state != JobState::error) continue;
        completion.failures.push_back({job.index, job.meta ? job.meta->full_path : std::string(), job.output_path,
                                       job.outcome.reason.empty() ? job.outcome.message : job.outcome.reason});
    }
    completion.user_stopped = stop_requested_.load();
    // A user's stop takes precedence: when both flags are set, the batch is reported as stopped
    // and not as aborted.
    completion.aborted_after_error = abandon_new_jobs_.load() && !stop_requested_.load();
    return completion;
}

// Changes the job and takes both snapshots under one lock, so the two records agree with each
// other, then sends them once the lock is released. The skip reason is overwritten on every call,
// so a caller that omits it resets it to none.
void BatchConversionManager::_set_job_state(int index, JobState state, std::optional<int> progress,
                                            SkipReason skip_reason, const std::string& error_message) {
    JobUpdate job_payload;
    BatchSummary summary;
    {
        std::lock_guard guard(lock_);
        BatchJob& job = jobs_[static_cast<size_t>(index)];
        job.state = state;
        // An explicit progress wins. Otherwise done, skipped and error jump to 100, and the other
        // states keep the value they had.
        if (progress) {
            job.progress = std::clamp(*progress, 0, 100);
        } else if (state == JobState::done || state == JobState::skipped || state == JobState::error) {
            job.progress = 100;
        }
        job.skip_reason = skip_reason;
        // A job that never started has no outcome from a task, so the stop is marked here for it
        // too.
        if (state == JobState::stopped) job.outcome.stopped = true;
        // An empty message leaves the text the task's outcome already holds.
        if (!error_message.empty()) job.outcome.message = error_message;
        job_payload = _job_payload(index);
        summary = _build_summary();
    }
    _send(on_job_update_, job_payload, "de tâche");
    _send(on_batch_update_, summary, "de lot");
}

// Called from a running task's progress hook, on that job's thread.
void BatchConversionManager::_update_job_progress(int index, int percent) {
    JobUpdate job_payload;
    BatchSummary summary;
    {
        std::lock_guard guard(lock_);
        BatchJob& job = jobs_[static_cast<size_t>(index)];
        // A report that arrives after the job ended or was stopped changes nothing.
        if (job.state != JobState::running) return;
        job.progress = std::clamp(percent, 0, 100);
        // The summary comes first because the job's payload borrows its remaining time: the
        // estimate is the whole batch's, not this job's own.
        summary = _build_summary();
        job_payload = _job_payload(index);
        job_payload.progress_report = true;
        job_payload.eta_seconds = summary.eta_seconds;
    }
    _send(on_job_update_, job_payload, "de tâche");
    _send(on_batch_update_, summary, "de lot");
}

// Runs on a pool worker. The job's data is copied out under the lock and the conversion itself
// runs without it, so other jobs can report meanwhile. The item must not be null, since it is
// dereferenced below. The returned state tells the controller whether to go on starting jobs.
JobState BatchConversionManager::_run_job(int index) {
    std::shared_ptr<const MediaMetadata> meta;
    std::string format;
    ConversionOptions options;
    Json settings;
    {
        std::lock_guard guard(lock_);
        const BatchJob& job = jobs_[static_cast<size_t>(index)];
        meta = job.meta;
        format = job.target_format;
        settings = job.settings;
        options.output_dir = custom_output_dir_;
        options.output_path = job.output_path;
        options.clip = job.clip;
        options.extra_tags = job.tag_overrides;
        options.input_path_override = job.input_path;
        options.input_seconds = job.input_seconds;
    }
    auto task = std::make_shared<ConversionTask>(*meta, format, settings, std::move(options));
    {
        std::lock_guard guard(lock_);
        // Registered before the job is announced as running, so the map already holds the task
        // when a receiver hears of it.
        running_tasks_[index] = task;
    }
    // Takes lock_ itself, so it must not be called from inside one of the locked blocks.
    const auto unregister = [&] {
        std::lock_guard guard(lock_);
        running_tasks_.erase(index);
    };
    _set_job_state(index, JobState::running, 0);

    TaskOutcome outcome;
    try {
        outcome = task->run_to_outcome([this, index](int percent) { _update_job_progress(index, percent); },
                                       [this] { return stop_requested_.load(); });
    } catch (...) {
        // The pool passes the exception's text to the controller, which then puts the job in
        // error.
        unregister();
        throw;
    }
    {
        std::lock_guard guard(lock_);
        BatchJob& job = jobs_[static_cast<size_t>(index)];
        // Stored before the final state is set, because _set_job_state builds its payloads from
        // the job: the outcome and the partial-output mark must already be there.
        job.outcome = outcome;
        if (!outcome.success) job.partial_output_left = task->left_partial_output();
    }
    if (outcome.success) {
        unregister();
        _set_job_state(index, JobState::done, 100);
        return JobState::done;
    }

    const std::string& message = outcome.message;
    JobState result;
    // A failure that comes back after a stop was asked counts as stopped, even if the outcome does
    // not say so. A conversion that succeeded in spite of the stop has already returned as done.
    if (outcome.stopped || stop_requested_) {
        LOG_INFO("Tâche {} arrêtée : {}", index, meta->full_path);
        _set_job_state(index, JobState::stopped);  // its progress stays where the run left it
        result = JobState::stopped;
    } else {
        // The whole message, once: the cause is often only on its last line.
        // One record keeps the log one line per record.
        std::string one_line = message;
        // The search resumes 3 characters on, just past the separator put in: "a\nb" becomes "a |
        // b" and goes on from the b.
        for (size_t at = one_line.find('\n'); at != std::string::npos; at = one_line.find('\n', at + 3)) {
            one_line.replace(at, 1, " | ");
        }
        LOG_ERROR("Tâche {} en échec ({}) : {}", index, meta->full_path, one_line);
        _set_job_state(index, JobState::error, std::nullopt, SkipReason::none, message);
        result = JobState::error;
    }
    unregister();
    return result;
}

void BatchConversionManager::_run() {
    _name_current_thread(CONTROLLER_THREAD_NAME);
    if (prepare_on_start_) {
        if (!_prepare(true)) {
            // Stopped before every job existed: none of them runs or is told.
            BatchCompletion completion;
            {
                std::lock_guard guard(lock_);
                // Jobs already made are dropped first, so the completion built from the list
                // counts nothing.
                jobs_.clear();
                completion = _completion_payload();
            }
            LOG_INFO("Lot arrêté pendant sa préparation : aucune conversion lancée");
            _send(on_batch_complete_, completion, "de fin");
            return;
        }
        PreparedBatch prepared;
        {
            std::lock_guard guard(lock_);
            for (const auto& job : jobs_) prepared.item_of_job.push_back(job.item_index);
            prepared.primary_output_dir = primary_output_dir_;
        }
        _send(prepare_on_start_->on_prepared, prepared, "de préparation");
    }
    std::deque<int> pending;
    std::vector<JobUpdate> initial_payloads;
    BatchSummary initial_summary;
    {
        std::lock_guard guard(lock_);
        // The clock starts after preparation, so the time spent naming outputs does not distort
        // the estimate.
        start_time_ = std::chrono::steady_clock::now();
        for (const auto& job : jobs_) {
            // Jobs skipped or failed at preparation are not run, but they are still announced and
            // counted below.
            if (!job.output_path.empty() && job.state == JobState::queued) pending.push_back(job.index);
            initial_payloads.push_back(_job_payload(job.index));
        }
        initial_summary = _build_summary();
    }
    LOG_INFO("Début du lot : {} conversion(s) à lancer, {} à la fois", pending.size(), max_concurrent_);
    // Sent before the pool exists, so no worker's update can overtake a job's initial one.
    for (const auto& payload : initial_payloads) _send(on_job_update_, payload, "de tâche");
    _send(on_batch_update_, initial_summary, "de lot");

    {
        BatchWorkerPool pool(max_concurrent_, [this](int index) { return _run_job(index); }, JOB_THREAD_NAME_PREFIX);
        std::set<int> active;
        while (!pending.empty() || !active.empty()) {
            // No more jobs are submitted than may run at once; the rest wait here, where a stop or
            // a failure can still hold them back. With five jobs and a limit of 2, jobs 0 and 1 go
            // in, and job 2 follows when either ends.
            while (!pending.empty() && static_cast<int>(active.size()) < max_concurrent_ && !stop_requested_ &&
                   !abandon_new_jobs_) {
                active.insert(pending.front());
                pool.submit(pending.front());
                pending.pop_front();
            }
            // With nothing running and the remaining jobs held back, no result can ever arrive, so
            // the loop has to end here.
            if (active.empty()) break;
            for (const auto& outcome : pool.wait_finished(CONTROLLER_POLL_INTERVAL)) {
                active.erase(outcome.index);
                JobState result = outcome.result;
                // The exception left _run_job before it set a final state, so the controller sets
                // it.
                if (outcome.worker_failure) {
                    _set_job_state(outcome.index, JobState::error, std::nullopt, SkipReason::none,
                                   *outcome.worker_failure);
                    result = JobState::error;
                }
                // Jobs already running carry on after the failure; only new ones are held back.
                if (result == JobState::error && !continue_on_error_ && !abandon_new_jobs_) {
                    LOG_WARNING("Échec de la tâche {} : les tâches suivantes ne seront pas lancées", outcome.index);
                    abandon_new_jobs_ = true;
                }
            }
        }
        // What is left never started. A stop is tested first, so it decides the state even when a
        // failure had also abandoned the batch.
        for (const int index : pending) {
            if (stop_requested_) {
                _set_job_state(index, JobState::stopped);
            } else if (abandon_new_jobs_) {
                _set_job_state(index, JobState::skipped, std::nullopt, SkipReason::batch_stopped);
            }
        }
        // Joins the workers before the completion is built, so no job update can follow it.
        pool.close();
    }

    BatchCompletion completion;
    {
        std::lock_guard guard(lock_);
        completion = _completion_payload();
    }
    LOG_INFO("Fin du lot : {} terminée(s), {} en échec, {} ignorée(s), {} arrêtée(s)",
             completion.done, completion.error, completion.skipped, completion.stopped);
    _send(on_batch_complete_, completion, "de fin");
}

}  // namespace tovrelle
