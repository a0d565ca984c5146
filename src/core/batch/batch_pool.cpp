/*
 * Hands job indexes from a controller to a fixed set of threads and returns their outcomes. submit
 * queues an index, a free worker runs the job function on it, and wait_finished collects what has
 * ended. Both queues and the closing flag share one mutex, which is released while a job runs.
 * Closing still drains the queue before the workers are joined.
 */
#include "core/batch/batch_pool.h"

#include "platform/threads.h"

#include "core/base/logger.h"

namespace tovrelle {

void _name_current_thread(const std::string& name) {
    platform::name_current_thread(name);
}

BatchWorkerPool::BatchWorkerPool(int threads, JobFunction run_job, const std::string& name_prefix)
    : run_job_(std::move(run_job)) {
    const int count = threads < 1 ? 1 : threads;
    workers_.reserve(static_cast<size_t>(count));
    for (int number = 0; number < count; ++number) {
        // workers_ is the last member declared, so the mutex, conditions and queues a new thread
        // uses at once already exist.
        workers_.emplace_back([this, name = name_prefix + std::to_string(number)] { work(name); });
    }
}

BatchWorkerPool::~BatchWorkerPool() { close(); }

void BatchWorkerPool::submit(int index) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(index);
    }
    job_available_.notify_one();
}

std::vector<BatchWorkerPool::Outcome> BatchWorkerPool::wait_finished(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    job_finished_.wait_for(lock, timeout, [this] { return !finished_.empty(); });
    std::vector<Outcome> outcomes;
    outcomes.swap(finished_);
    return outcomes;
}

void BatchWorkerPool::close() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    job_available_.notify_all();
    for (auto& worker : workers_) {
        // A second close, such as the destructor's after an explicit one, finds no joinable thread
        // and does nothing.
        if (worker.joinable()) worker.join();
    }
}

void BatchWorkerPool::work(const std::string& name) {
    _name_current_thread(name);
    while (true) {
        int index = 0;
        {
            std::unique_lock lock(mutex_);
            job_available_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            if (queue_.empty()) return;  // closing, nothing left to run
            index = queue_.front();
            queue_.pop_front();
        }
        Outcome outcome{index, {}, std::nullopt};
        try {
            // If this throws, result keeps its default of queued, so the receiver must look at
            // worker_failure first.
            outcome.result = run_job_(index);
        } catch (const std::exception& failure) {
            LOG_ERROR("Échec du fil de conversion pour la tâche {} : {}", index, failure.what());
            outcome.worker_failure = failure.what();
        } catch (...) {
            LOG_ERROR("Échec du fil de conversion pour la tâche {}", index);
            outcome.worker_failure = "Unknown failure";
        }
        {
            std::lock_guard lock(mutex_);
            finished_.push_back(std::move(outcome));
        }
        job_finished_.notify_all();
    }
}

}  // namespace tovrelle
