#pragma once
// The resident probe helper (tovrelle-probe-worker) seen from the program.
//
// Starting ffprobe for each added file costs tens of milliseconds, nearly all
// of it loading libraries. The helper loads them once and answers path after
// path with the report ffprobe would print. It runs as a child process of its
// own so that a demuxer crash never takes the program's window down with it.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

// Helpers shared by every probe of one prober: each request takes an idle
// helper or starts one, so parallel probes each have their own. Thread-safe.
class ProbeWorkerPool {
public:
    // Ending `stopper` ends every helper, busy or idle, and every later
    // request is left unanswered.
    explicit ProbeWorkerPool(std::filesystem::path program,
                             std::shared_ptr<ChildStopper> stopper = std::make_shared<ChildStopper>());
    ~ProbeWorkerPool();
    ProbeWorkerPool(const ProbeWorkerPool&) = delete;
    ProbeWorkerPool& operator=(const ProbeWorkerPool&) = delete;

    // The report of `absolute_path`. A helper that does not answer within
    // `timeout`, or that dies, is ended; the next request starts a fresh one.
    ProbeWorkerAnswer ask(const std::string& absolute_path, std::chrono::milliseconds timeout);

    // Helpers started so far (restarts included).
    size_t started_count() const { return started_; }
    // Process ids of the helpers now idle; for tests that end one on purpose.
    std::vector<std::int64_t> idle_worker_ids() const;

    struct Worker;

private:
    std::unique_ptr<Worker> take_worker();

    const std::filesystem::path program_;
    const std::shared_ptr<ChildStopper> stopper_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Worker>> idle_;
    std::atomic<size_t> started_{0};
    std::atomic<bool> unusable_{false};  // the helper cannot be started at all
};

}  // namespace tovrelle
