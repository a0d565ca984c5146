#pragma once
// Batch conversion: a list of media items expanded into jobs (one per plain
// item, one per cue-sheet track, one per kept region of a cut), every output
// path fixed before anything runs, and the jobs run as ConversionTasks on a
// pool of worker threads with bounded concurrency. Every change of a job and
// of the whole batch is reported through three callbacks.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/batch/batch_records.h"
#include "core/convert/conversion.h"
#include "core/base/i18n.h"
#include "core/base/json.h"
#include "core/media/probe.h"

namespace tovrelle {

// What to do with an output path that already exists.
inline constexpr const char* OUTPUT_POLICY_RENAME = "rename";
inline constexpr const char* OUTPUT_POLICY_OVERWRITE = "overwrite";
inline constexpr const char* OUTPUT_POLICY_SKIP = "skip";

inline constexpr const char* CUE_NOT_SPLITTABLE_MESSAGE = N_("This cue sheet cannot be split.");

// Names one job may find taken (on the disk, as inputs, by other jobs) before
// it fails: a bound, so that a name that can never be free cannot hold
// preparation. The names earlier jobs of the same name took are not among
// them: each base name keeps the number its next job starts from.
inline constexpr int MAX_OUTPUT_NAME_CANDIDATES = 1000;
inline constexpr const char* NO_FREE_OUTPUT_NAME_MESSAGE = N_("No free name was found for the output file {name}.");
// Longest wait of the controller between two looks at the running jobs.
inline constexpr std::chrono::milliseconds CONTROLLER_POLL_INTERVAL{100};
inline constexpr const char* CONTROLLER_THREAD_NAME = "batch-conversion-manager";
inline constexpr const char* JOB_THREAD_NAME_PREFIX = "conversion-job";

// One job of a batch. Paths are empty when there is none.
struct BatchJob {
    int index = 0;       // position in the batch's job list
    // Position of `meta` in the batch's item list: an album or a cut makes
    // several jobs, so this, not `index`, says whose job it is.
    int item_index = 0;
    std::shared_ptr<const MediaMetadata> meta;
    std::string target_format;
    Json settings;                        // a format record plus ffmpeg_threads and preserve_metadata
    std::filesystem::path output_path;    // empty: failed at preparation, or skipped because it exists
    double weight = 1.0;                  // share of the overall progress
    JobState state = JobState::queued;
    int progress = 0;                     // 0..100
    std::filesystem::path input_path;     // the file read when it is not the item's own path
    std::optional<ClipRange> clip;
    double input_seconds = 0.0;           // the length of input_path, when it is known apart
    Json tag_overrides;                   // null, or tags written into the output
    SkipReason skip_reason = SkipReason::none;
    // How the job ended, read with `state`: once it is done, stopped or in
    // error, the outcome its task gave (its last command and converter lines
    // included), or the failure or stop the batch gave a job that could not
    // run or never started. Nothing to read while queued, running or skipped.
    TaskOutcome outcome;
    bool partial_output_left = false;     // stopped after writing part of output_path, which did not exist before
};

// Each receives its record by reference for the duration of the call only;
// the window copies it into the call it posts to its own thread.
using JobUpdateCallback = std::function<void(const JobUpdate& update)>;
using BatchUpdateCallback = std::function<void(const BatchSummary& summary)>;
using BatchCompleteCallback = std::function<void(const BatchCompletion& completion)>;

// The output paths a batch has claimed while its jobs are prepared.
struct ReservedOutputs {
    std::set<std::string> keys;  // every reserved path, by path key
    // Per base path as built: every number below this one was found taken
    // (reserved, an input or on the disk), so the next job of the same name
    // starts here instead of rescanning from the base itself.
    std::map<std::string, int> next_number;
    std::set<std::string> exhausted;  // bases that found no free name
};

// What a batch prepared on its own thread tells once its jobs exist.
struct PreparedBatch {
    std::vector<int> item_of_job;  // by job index: the item that made it
    std::filesystem::path primary_output_dir;
};
using PreparedCallback = std::function<void(const PreparedBatch& prepared)>;
// Items prepared so far and the whole count, each time the whole percentage changes.
using PreparationProgressCallback = std::function<void(int items_done, int items_total)>;

// Batches of at least this many items report how their preparation goes.
inline constexpr int PREPARATION_PROGRESS_FROM_ITEMS = 200;

// The jobs are made on the manager's controller thread when it starts, not by
// the constructor: a window hands the batch over and stays free while
// thousands of names are reserved. A stop before the jobs exist starts none.
struct PrepareOnStart {
    PreparedCallback on_prepared;           // before any job update
    PreparationProgressCallback on_progress;  // big batches only (PREPARATION_PROGRESS_FROM_ITEMS)
};

// Callbacks run on the manager's threads (the controller and the job
// threads), never under its lock, a job update always before the batch
// update it caused.
class BatchConversionManager {
public:
    // Builds the job list at once, on the caller's thread: names and reserves
    // every output path, checking the disk for existing outputs.
    BatchConversionManager(std::vector<MediaMetadata> media_list, std::string target_format, Json settings,
                           std::filesystem::path output_dir = {}, int max_concurrent = 2,
                           std::string output_policy = OUTPUT_POLICY_RENAME, bool continue_on_error = true,
                           bool preserve_structure = false, JobUpdateCallback on_job_update = {},
                           BatchUpdateCallback on_batch_update = {}, BatchCompleteCallback on_batch_complete = {});
    // The same batch, its jobs made by start() on the controller thread
    // (`prepare`). A stop during that preparation ends the run with no job:
    // the completion says user_stopped and counts nothing.
    BatchConversionManager(PrepareOnStart prepare, std::vector<MediaMetadata> media_list, std::string target_format,
                           Json settings, std::filesystem::path output_dir, int max_concurrent,
                           std::string output_policy, bool continue_on_error, bool preserve_structure,
                           JobUpdateCallback on_job_update, BatchUpdateCallback on_batch_update,
                           BatchCompleteCallback on_batch_complete);
    // A running batch is stopped and waited for.
    ~BatchConversionManager();
    BatchConversionManager(const BatchConversionManager&) = delete;
    BatchConversionManager& operator=(const BatchConversionManager&) = delete;

    // A snapshot of the job list; a payload's index is a position in it.
    // With PrepareOnStart, only once the run has ended (or been waited for).
    std::vector<BatchJob> jobs() const;
    // The custom folder when given, else the folder of the first job with an
    // output path, else empty.
    std::filesystem::path primary_output_dir() const { return primary_output_dir_; }
    int max_concurrent() const { return max_concurrent_; }

    // Starts the run on the controller thread. A manager runs once: false
    // when it was already started.
    bool start();
    // Any thread, any time: no new job starts and running converters are killed.
    void stop();
    // Blocks until the run has ended (its completion payload sent). Not for
    // the window's thread, which waits for the completion event instead.
    void wait();

private:
    // Makes every job. With `stoppable`, gives up as soon as a stop is asked
    // (false then) and turns a failure of one item into that item's error.
    bool _prepare(bool stoppable);
    void _expand_item(const std::shared_ptr<const MediaMetadata>& item, ReservedOutputs& reserved);
    void _add_normal_job(const std::shared_ptr<const MediaMetadata>& item, const std::string& format,
                         const Json& settings, const std::filesystem::path& relative_dir,
                         ReservedOutputs& reserved);
    void _add_cue_jobs(const std::shared_ptr<const MediaMetadata>& item, const std::string& format,
                       const Json& settings, const std::filesystem::path& relative_dir,
                       ReservedOutputs& reserved);
    void _add_segment_jobs(const std::shared_ptr<const MediaMetadata>& item, const std::string& format,
                           const Json& settings, const std::filesystem::path& relative_dir,
                           ReservedOutputs& reserved);
    void _add_prepared_error(const std::shared_ptr<const MediaMetadata>& item, const std::string& format,
                             const Json& settings, const std::string& message);
    struct OutputReservation {
        enum class Outcome { path, skip, no_free_name } outcome = Outcome::path;
        std::filesystem::path path;  // the reserved path, or the base when no name was free
    };
    // Appends a queued job on the reserved path, a skipped one, or one that
    // failed at preparation when no name was free.
    BatchJob& _add_reserved_job(const std::shared_ptr<const MediaMetadata>& item, const std::string& format,
                                const Json& settings, const OutputReservation& reservation, double weight);
    // The output path to use for `base`. No output is ever any input of the
    // batch: those names are passed over as an existing file is under "rename".
    OutputReservation _reserve_output_path(const std::filesystem::path& base, ReservedOutputs& reserved,
                                           const std::filesystem::path& input_path) const;

    void _run();
    JobState _run_job(int index);
    void _update_job_progress(int index, int percent);
    void _set_job_state(int index, JobState state, std::optional<int> progress = std::nullopt,
                        SkipReason skip_reason = SkipReason::none, const std::string& error_message = "");
    BatchSummary _build_summary() const;     // under the lock
    JobUpdate _job_payload(int index) const;  // under the lock
    BatchCompletion _completion_payload() const;  // under the lock
    template <class Record>
    void _send(const std::function<void(const Record&)>& callback, const Record& record, const char* what) const;

    std::vector<std::shared_ptr<const MediaMetadata>> items_;
    std::string target_format_;
    Json settings_;
    std::filesystem::path custom_output_dir_;
    int max_concurrent_ = 2;
    std::string output_policy_;
    bool continue_on_error_ = true;
    bool preserve_structure_ = false;
    JobUpdateCallback on_job_update_;
    BatchUpdateCallback on_batch_update_;
    BatchCompleteCallback on_batch_complete_;
    std::optional<PrepareOnStart> prepare_on_start_;

    // Guards the jobs, the running-task map and the start time.
    mutable std::mutex lock_;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> abandon_new_jobs_{false};
    std::map<int, std::shared_ptr<ConversionTask>> running_tasks_;
    std::optional<std::chrono::steady_clock::time_point> start_time_;
    std::vector<BatchJob> jobs_;
    std::set<std::string> input_keys_;  // every file the batch reads
    std::filesystem::path primary_output_dir_;

    std::mutex controller_mutex_;  // start() against wait() and the destructor
    std::thread controller_;
    bool started_ = false;
};

}  // namespace tovrelle
