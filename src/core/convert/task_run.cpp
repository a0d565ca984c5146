#include "core/convert/task_run.h"

#include <exception>
#include <utility>

#include "core/base/logger.h"
#include "platform/threads.h"

namespace tovrelle {

TaskRun::~TaskRun() {
    stop_task_();
    if (worker_.joinable()) worker_.join();
}

void TaskRun::start() {
    if (worker_.joinable()) return;
    worker_ = std::thread([this] { _run(); });
}

void TaskRun::stop() { stop_task_(); }

void TaskRun::_run() {
    platform::name_current_thread(name_);
    TaskOutcome outcome;
    int last_percent = -1;
    const auto progress = [&](int percent) {
        // ffmpeg reports twice a second; the window hears of each change once.
        if (percent == last_percent || !on_progress_) return;
        last_percent = percent;
        on_progress_(percent);
    };
    try {
        run_task_(progress, stop_check_);
        outcome.success = true;
    } catch (const TovrelleError& error) {
        outcome.kind = error.kind();
        outcome.stopped = error.kind() == ErrorKind::stopped;
        outcome.message = error.what();
    } catch (const std::exception& error) {
        // A system error (a temporary folder that cannot be written) keeps
        // the system's words, which still name the reason.
        outcome.message = error.what();
    }
    if (!outcome.success && !outcome.stopped) LOG_ERROR("Échec de la tâche « {} » : {}", name_, outcome.message);
    if (on_finished_) on_finished_(std::move(outcome));
}

}  // namespace tovrelle
