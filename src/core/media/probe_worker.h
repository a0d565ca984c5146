#pragma once
// The resident probe helper (tovrelle-probe-worker) seen from the program.
//
// Starting ffprobe for each added file costs tens of milliseconds, nearly all
// of it loading libraries. The helper loads them once and answers path after
// path with the report ffprobe would print. It runs as a child process of its
// own so that a demuxer crash never takes the program's window down with it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/process.h"

namespace tovrelle {

// "tovrelle-probe-worker", with ".exe" on Windows.
std::string probe_worker_file_name();
// The helper beside the running program (installed or in the build tree),
// or nothing when this build or platform has none.
std::optional<std::filesystem::path> find_probe_worker();

struct ProbeWorkerAnswer {
    enum class Kind {
        report,      // `text` is the JSON report
        failed,      // the file cannot be read (where ffprobe exits non-zero); `text` says why
        unanswered,  // no answer in time, helper died or could not start
    } kind = Kind::unanswered;
    std::string text;
};

// Each helper holds its own copy of the demuxer libraries (about 7 MiB):
// beyond a few at once, more only cost memory while the disk sets the pace.
inline constexpr size_t MAX_PROBE_HELPERS = 8;

// How many helpers may run at once, and how long one with no file to read
// stays before it is ended (the next request starts a fresh one).
struct ProbeHelperLimits {
    size_t max_running = MAX_PROBE_HELPERS;
    std::chrono::milliseconds idle_timeout = std::chrono::seconds(60);
};

// Helpers shared by every probe of one prober: each request takes an idle
// helper, or starts one while fewer than the limit run, or else waits for
// one to be free. Parallel probes thus never start more helpers than there
// are files being read at once. Thread-safe.
class ProbeWorkerPool {
public:
    // Ending `stopper` ends every helper, busy or idle, and every later
    // request is left unanswered.
    explicit ProbeWorkerPool(std::filesystem::path program,
                             std::shared_ptr<ChildStopper> stopper = std::make_shared<ChildStopper>(),
                             ProbeHelperLimits limits = {});
    ~ProbeWorkerPool();
    ProbeWorkerPool(const ProbeWorkerPool&) = delete;
    ProbeWorkerPool& operator=(const ProbeWorkerPool&) = delete;

    // The report of `absolute_path`. A helper that does not answer within
    // `timeout`, or that dies, is ended; the next request starts a fresh one.
    ProbeWorkerAnswer ask(const std::string& absolute_path, std::chrono::milliseconds timeout);

    // Helpers started so far (restarts included).
    size_t started_count() const { return started_; }
    // Helpers alive now, busy or idle; an ended one counts no more once it
    // has been reaped.
    size_t running_count() const;
    // The most helpers alive at the same moment so far.
    size_t peak_running_count() const { return peak_; }
    // Process ids of the helpers now idle; for tests that end one on purpose.
    std::vector<std::int64_t> idle_worker_ids() const;

    struct Worker;

private:
    // An idle helper, a newly started one, or null once `stopper_` ended.
    // Throws ProcessStartError.
    std::unique_ptr<Worker> take_worker();
    void give_back(std::unique_ptr<Worker> worker);
    // Ends and reaps `worker`, freeing its place for another.
    void discard(std::unique_ptr<Worker> worker);
    // Ends the helpers left idle for longer than the limit, until the pool goes.
    void retire_idle_helpers();

    const std::filesystem::path program_;
    const std::shared_ptr<ChildStopper> stopper_;
    const ProbeHelperLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable place_freed_;   // a helper went idle or ended
    std::condition_variable idle_changed_;  // for the retiring thread
    std::deque<std::unique_ptr<Worker>> idle_;  // the longest idle first
    size_t running_ = 0;                        // busy and idle helpers
    bool closing_ = false;
    std::thread retirer_;  // started with the first helper that goes idle
    std::atomic<size_t> started_{0};
    std::atomic<size_t> peak_{0};
    std::atomic<bool> unusable_{false};  // the helper cannot be started at all
};

}  // namespace tovrelle
