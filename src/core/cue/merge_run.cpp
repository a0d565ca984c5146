/*
 * Runs one merge task on a worker thread and turns its normal return or its error into a single
 * outcome value. start() launches the thread, _run() drives the task there and calls the progress
 * and completion callbacks from it, and stop() only asks the task to end, without waiting.
 */
#include "core/cue/merge_run.h"

#include <exception>
#include <utility>

#include "core/base/logger.h"
#include "core/convert/conversion.h"
#include "platform/threads.h"

namespace tovrelle {

MergeRun::MergeRun(std::vector<MediaMetadata> inputs, std::string target_format, Json settings,
                   std::filesystem::path output_path, Progress on_progress, Finished on_finished,
                   StopCheckCallback stop_check)
    : task_(std::move(inputs), std::move(target_format), std::move(settings), std::move(output_path)),
      on_progress_(std::move(on_progress)),
      on_finished_(std::move(on_finished)),
      stop_check_(std::move(stop_check)) {}

MergeRun::~MergeRun() {
    task_.stop();
    // The worker uses the task and callbacks held here, so it must end before they are destroyed;
    // destroying a thread that is still joinable would also terminate the program.
    if (worker_.joinable()) worker_.join();
}

void MergeRun::start() {
    // A finished worker stays joinable until it is joined, so a second call does nothing even
    // after the merge has ended.
    if (worker_.joinable()) return;
    worker_ = std::thread([this] { _run(); });
}

void MergeRun::stop() { task_.stop(); }

void MergeRun::_run() {
    platform::name_current_thread("merge");
    MergeOutcome outcome;
    int last_percent = -1;
    const auto progress = [&](int percent) {
        // ffmpeg reports twice a second; the window hears of each change once.
        if (percent == last_percent || !on_progress_) return;
        last_percent = percent;
        on_progress_(percent);
    };
    try {
        task_.run(progress, stop_check_);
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
    if (!outcome.success && !outcome.stopped) LOG_ERROR("Échec de la fusion : {}", outcome.message);
    if (on_finished_) on_finished_(std::move(outcome));
}

}  // namespace tovrelle
