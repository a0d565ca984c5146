/*
 * Runs one LongTask on a thread of its own and hands its progress and outcome to callbacks. Both
 * are called on that thread, so a receiver tied to another thread has to pass them on itself.
 */
#include "core/convert/task_run.h"

#include <exception>
#include <utility>

#include "core/base/logger.h"
#include "platform/threads.h"

namespace tovrelle {

TaskRun::TaskRun(std::unique_ptr<LongTask> task, std::string name, Progress on_progress, Finished on_finished,
                 StopCheckCallback stop_check)
    : task_(std::move(task)),
      name_(std::move(name)),
      on_progress_(std::move(on_progress)),
      on_finished_(std::move(on_finished)),
      stop_check_(std::move(stop_check)) {}

TaskRun::~TaskRun() {
    // Stopping comes first, or the join would wait for the whole task; the join keeps the members
    // alive while the worker uses them.
    task_->stop();
    if (worker_.joinable()) worker_.join();
}

void TaskRun::start() {
    // A finished but unjoined thread is still joinable, so a second start does nothing.
    if (worker_.joinable()) return;
    worker_ = std::thread([this] { _run(); });
}

void TaskRun::stop() { task_->stop(); }

void TaskRun::_run() {
    platform::name_current_thread(name_);
    // Starts below any percentage, so a first report of 0 is passed on.
    int last_percent = -1;
    const auto progress = [&](int percent) {
        // ffmpeg reports twice a second; the window hears of each change once.
        if (percent == last_percent || !on_progress_) return;
        last_percent = percent;
        on_progress_(percent);
    };
    TaskOutcome outcome = task_->run_to_outcome(progress, stop_check_);
    if (outcome.failed()) LOG_ERROR("Échec de la tâche « {} » : {}", name_, outcome.message);
    if (on_finished_) on_finished_(std::move(outcome));
}

}  // namespace tovrelle
