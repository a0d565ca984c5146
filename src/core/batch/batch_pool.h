#pragma once
// The batch's job threads: a fixed number of workers, each running one job
// at a time, and a queue of finished jobs the controller waits on. Workers
// persist for the whole batch, which also keeps the converters they start
// alive (on Linux a child is tied to the thread that started it).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/batch/batch_records.h"

namespace tovrelle {

// Names the calling thread for debuggers and `ps -L` (Linux keeps 15 bytes).
void _name_current_thread(const std::string& name);

class BatchWorkerPool {
public:
    struct Outcome {
        int index = 0;
        JobState result = JobState::queued;  // what the job function returned
        // Set when the job function itself threw: the failure's text.
        std::optional<std::string> worker_failure;
    };
    using JobFunction = std::function<JobState(int index)>;

    // Starts `threads` (at least 1) workers named `name_prefix` and their number.
    BatchWorkerPool(int threads, JobFunction run_job, const std::string& name_prefix);
    // Closes the pool: waits for queued and running jobs to end.
    ~BatchWorkerPool();
    BatchWorkerPool(const BatchWorkerPool&) = delete;
    BatchWorkerPool& operator=(const BatchWorkerPool&) = delete;

    void submit(int index);
    // Every job finished since the last call, waiting up to `timeout` for the
    // first one; empty when none finished in time.
    std::vector<Outcome> wait_finished(std::chrono::milliseconds timeout);
    // Takes no more jobs and joins the workers once their jobs have ended.
    void close();

private:
    void work(const std::string& name);

    JobFunction run_job_;
    std::mutex mutex_;
    std::condition_variable job_available_;
    std::condition_variable job_finished_;
    std::deque<int> queue_;
    std::vector<Outcome> finished_;
    bool closing_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace tovrelle
