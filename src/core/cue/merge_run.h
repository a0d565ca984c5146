#pragma once
// A merge on one worker thread of its own, for the main window: the window
// creates it with its callbacks, starts it, may stop it, and keeps it until
// the completion it posted to itself has been handled. Destroying it stops
// ffmpeg and joins the thread, so a closing window never waits for a merge.
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/errors.h"
#include "core/cue/merge_task.h"

namespace tovrelle {

struct MergeOutcome {
    bool success = false;
    // The user stopped it: message is "Stopped by user", which is no failure to show.
    bool stopped = false;
    ErrorKind kind = ErrorKind::failed;  // of a failure; input_missing names the file
    std::string message;                 // translated; empty on success
};

class MergeRun {
public:
    // Whole percentages, each told once, from the worker.
    using Progress = std::function<void(int percent)>;
    // Called once, from the worker, however the run ends (also when the run
    // is destroyed before its end).
    using Finished = std::function<void(MergeOutcome)>;

    // The task's inputs (see MergeTask); `stop_check` (the window's stop
    // flag) is asked while ffmpeg runs. Runs nothing.
    MergeRun(std::vector<MediaMetadata> inputs, std::string target_format, Json settings,
             std::filesystem::path output_path, Progress on_progress, Finished on_finished,
             StopCheckCallback stop_check = {});
    ~MergeRun();
    MergeRun(const MergeRun&) = delete;
    MergeRun& operator=(const MergeRun&) = delete;

    // Starts the worker (once).
    void start();
    // Any thread: kills ffmpeg; the run then finishes as stopped.
    void stop();

    // What ran, for an error report once the run has finished.
    std::vector<std::string> last_command() const { return task_.last_command(); }
    std::vector<std::string> stderr_lines() const { return task_.stderr_lines(); }

private:
    void _run();

    MergeTask task_;
    Progress on_progress_;
    Finished on_finished_;
    StopCheckCallback stop_check_;
    std::thread worker_;
};

}  // namespace tovrelle
