#pragma once
// A long task (a merge, a re-joined cut) on one worker thread of its own,
// for the main window: the window creates it with its callbacks, starts it,
// may stop it, and keeps it until the completion it posted to itself has
// been handled. Destroying it stops ffmpeg and joins the thread, so a
// closing window never waits for the task. Any task with
// run(progress, stop_check) and stop() fits; the thread, the percent
// filtering and the outcome live here once for all of them.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/errors.h"
#include "core/convert/converter_run.h"

namespace tovrelle {

struct TaskOutcome {
    bool success = false;
    // The user stopped it: message is "Stopped by user", which is no failure to show.
    bool stopped = false;
    ErrorKind kind = ErrorKind::failed;  // of a failure; input_missing names the file
    std::string message;                 // translated; empty on success
};

class TaskRun {
public:
    // Whole percentages, each told once, from the worker.
    using Progress = std::function<void(int percent)>;
    // Called once, from the worker, however the run ends (also when the run
    // is destroyed before its end).
    using Finished = std::function<void(TaskOutcome)>;

    // Takes the task; `stop_check` (the window's stop flag) is asked while
    // ffmpeg runs; `name` names the thread and the failure's log line.
    // Runs nothing.
    template <typename Task>
    TaskRun(std::unique_ptr<Task> task, std::string name, Progress on_progress, Finished on_finished,
            StopCheckCallback stop_check = {})
        : name_(std::move(name)),
          on_progress_(std::move(on_progress)),
          on_finished_(std::move(on_finished)),
          stop_check_(std::move(stop_check)) {
        std::shared_ptr<Task> owned(std::move(task));
        run_task_ = [owned](const ProgressCallback& progress, const StopCheckCallback& stop_check) {
            owned->run(progress, stop_check);
        };
        stop_task_ = [owned] { owned->stop(); };
        last_command_ = [owned] { return owned->last_command(); };
        stderr_lines_ = [owned] { return owned->stderr_lines(); };
    }
    ~TaskRun();
    TaskRun(const TaskRun&) = delete;
    TaskRun& operator=(const TaskRun&) = delete;

    // Starts the worker (once).
    void start();
    // Any thread: kills ffmpeg; the run then finishes as stopped.
    void stop();

    // What ran, for an error report once the run has finished.
    std::vector<std::string> last_command() const { return last_command_(); }
    std::vector<std::string> stderr_lines() const { return stderr_lines_(); }

private:
    void _run();

    std::string name_;
    Progress on_progress_;
    Finished on_finished_;
    StopCheckCallback stop_check_;
    std::function<void(const ProgressCallback&, const StopCheckCallback&)> run_task_;
    std::function<void()> stop_task_;
    std::function<std::vector<std::string>()> last_command_;
    std::function<std::vector<std::string>()> stderr_lines_;
    std::thread worker_;
};

}  // namespace tovrelle
