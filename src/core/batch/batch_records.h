#pragma once
// What a batch tells its watcher: the state of one job, the counts of the
// whole batch, and its end. Typed so that no receiver compares words; the
// words themselves (to_string) exist only for logs and tests.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/convert/long_task.h"

namespace tovrelle {

enum class JobState { queued, running, done, skipped, error, stopped };

enum class SkipReason {
    none,
    exists,         // the output exists, or an earlier job of the batch claimed it, under "skip"
    batch_stopped,  // never started because the batch was abandoned after a failure
};

// "queued", "exists"...; "" for none.
const char* to_string(JobState state);
const char* to_string(SkipReason reason);

// A job's state after a change. Paths are empty when there is none.
struct JobUpdate {
    int index = 0;       // position in the batch's job list
    int item_index = 0;  // position of the item that made the job in the batch's item list
    JobState state = JobState::queued;
    int progress = 0;  // 0..100
    SkipReason skip_reason = SkipReason::none;
    // How the job ended, read with `state`: its task's outcome (or the batch's
    // own failure or stop) once it is done, stopped or in error.
    TaskOutcome outcome;
    std::filesystem::path output_path;
    std::string input_path;  // the item's path, UTF-8
    std::string target_format;
    Json settings;
    // Set only on updates sent for a progress change, which alone carry a
    // remaining time (still empty while it cannot be estimated).
    bool progress_report = false;
    std::optional<long long> eta_seconds;
};

struct BatchSummary {
    int total = 0;
    int queued = 0;
    int running = 0;
    int done = 0;
    int skipped = 0;
    int error = 0;
    int stopped = 0;
    int overall_progress = 0;  // 0..100, weighted by the jobs' durations
    std::optional<long long> eta_seconds;
    std::filesystem::path primary_output_dir;
    // Only outputs that stopped jobs had partly written themselves.
    std::vector<std::filesystem::path> stopped_output_paths;
};

struct BatchFailure {
    int index = 0;
    std::string input_path;
    std::filesystem::path output_path;
    std::string error_reason;
};

struct BatchCompletion : BatchSummary {
    bool user_stopped = false;
    bool aborted_after_error = false;
    std::vector<BatchFailure> failures;  // in job order
};

}  // namespace tovrelle
