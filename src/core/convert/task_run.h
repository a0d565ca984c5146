#pragma once
// A long task (a merge, a re-joined cut) on one worker thread of its own,
// for the main window: the window creates it with its callbacks, starts it,
// may stop it, and keeps it until the completion it posted to itself has
// been handled. Destroying it stops ffmpeg and joins the thread, so a
// closing window never waits for the task. Any LongTask fits; the thread,
// the percent filtering and the failure's log line live here once for all
// of them.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/convert/long_task.h"

namespace tovrelle {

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
    TaskRun(std::unique_ptr<LongTask> task, std::string name, Progress on_progress, Finished on_finished,
            StopCheckCallback stop_check = {});
    ~TaskRun();
    TaskRun(const TaskRun&) = delete;
    TaskRun& operator=(const TaskRun&) = delete;

    // Starts the worker (once).
    void start();
    // Any thread: kills ffmpeg; the run then finishes as stopped.
    void stop();

    // What ran, for an error report once the run has finished.
    std::vector<std::string> last_command() const { return task_->last_command(); }
    std::vector<std::string> error_lines() const { return task_->error_lines(); }

private:
    void _run();

    std::unique_ptr<LongTask> task_;
    std::string name_;
    Progress on_progress_;
    Finished on_finished_;
    StopCheckCallback stop_check_;
    std::thread worker_;
};

}  // namespace tovrelle
