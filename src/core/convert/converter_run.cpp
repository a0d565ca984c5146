/*
 * Runs one converter process to its end, passes its error lines to callbacks, and lets another
 * thread stop it. A stop goes from the slot to the run it holds, which kills the process; the loop
 * in run() then notices the request and reports the ending. Each class guards its stop flag and
 * its shared pointer with its own mutex, and remembers a stop that comes too early. The callbacks,
 * duration and time limit are read without a lock, so they must be set before run().
 */
#include "core/convert/converter_run.h"

#include <algorithm>

#include "core/base/logger.h"
#include "core/base/process.h"
#include "core/base/text_utils.h"

namespace tovrelle {

using namespace std::chrono_literals;

ConverterRun::ConverterRun(std::vector<std::string> command) : command_(std::move(command)) {}

ConverterRun::~ConverterRun() = default;

void ConverterRun::stop() {
    std::shared_ptr<ChildProcess> process;
    {
        std::lock_guard lock(mutex_);
        // Remembered, so that a converter about to start is never started.
        stop_requested_ = true;
        // The copy keeps the process object alive while kill() runs outside the lock.
        process = process_;
    }
    if (process) process->kill();
}

bool ConverterRun::stop_requested() const {
    std::lock_guard lock(mutex_);
    return stop_requested_;
}

// The callback runs with the mutex released, so it may itself call stop() without a deadlock.
bool ConverterRun::should_stop() const { return stop_requested() || (stop_check_ && stop_check_()); }

ConverterRunResult ConverterRun::run() {
    ConverterRunResult result;
    auto process = std::make_shared<ChildProcess>();
    {
        ProcessOptions options;
        // ffmpeg writes its output to a file and its diagnostics to the error
        // stream; nothing is read from its standard output.
        options.stdout_mode = StreamMode::discard;
        options.lower_priority = true;
        std::lock_guard lock(mutex_);
        // A run stopped before its start returns with no exit status and no lines.
        if (stop_requested_) {
            result.ending = ConverterRunResult::Ending::stopped;
            return result;
        }
        // Started under the lock: a stop() from now on finds the process to end.
        process->start(command_.front(), std::vector<std::string>(command_.begin() + 1, command_.end()), options);
        process_ = process;
    }

    DiagnosticLines lines;
    const auto take = [&](const std::string& text) {
        LOG_DEBUG("{}", text);
        lines.add(text);
        // Stays set once a line has reported a failure, whatever follows.
        result.write_failed = result.write_failed || reports_write_failure(text);
        if (line_) line_(trim_blanks(text));
        const auto position = parse_progress_seconds(text);
        if (!position) return;
        // Recorded even when the duration is unknown and no percent can be given; the truncation
        // check relies on it.
        result.last_time_seconds = position;
        if (progress_ && duration_ > 0) progress_(progress_percent(*position, duration_));
    };
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (time_limit_) deadline = std::chrono::steady_clock::now() + *time_limit_;
    // The wait is cut to what remains: with 40 ms left, at most 40 ms. Nothing means the deadline
    // has passed.
    const auto next_wait = [&]() -> std::optional<std::chrono::milliseconds> {
        if (!deadline) return STOP_CHECK_INTERVAL;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        return std::min(left, std::chrono::milliseconds(STOP_CHECK_INTERVAL));
    };

    bool stream_ended = false;
    while (true) {
        // Checked before the deadline, so a stop wins when both are due.
        if (should_stop()) {
            LOG_INFO("Interruption demandée par l'utilisateur.");
            process->kill();
            result.exit_status = process->wait();
            result.ending = ConverterRunResult::Ending::stopped;
            break;
        }
        const auto wait = next_wait();
        if (!wait) {
            process->kill();
            // What it printed before it was killed still says where it hung.
            for (LineRead read = process->read_stderr_line(1s); read.kind == LineRead::Kind::line;
                 read = process->read_stderr_line(1s)) {
                take(read.text);
            }
            result.exit_status = process->wait();
            result.ending = ConverterRunResult::Ending::timed_out;
            break;
        }
        if (!stream_ended) {
            const LineRead read = process->read_stderr_line(*wait);
            if (read.kind == LineRead::Kind::line) take(read.text);
            stream_ended = read.kind == LineRead::Kind::end;
            // A read that timed out also comes back here, so the stop and the deadline are checked
            // again.
            if (!stream_ended) continue;
        }
        // The stream can close a little before the process ends.
        if (const auto status = process->wait(*wait)) {
            result.exit_status = status;
            break;
        }
    }
    // A converter killed by a stop ends with a failure status of its own.
    if (result.ending == ConverterRunResult::Ending::exited && result.exit_status != 0 && should_stop()) {
        result.ending = ConverterRunResult::Ending::stopped;
    }
    result.lines = lines.lines();
    result.tail = lines.tail();
    return result;
}

}  // namespace tovrelle

namespace tovrelle {

// Refuses every run after a stop; release() does not clear that request.
bool ConverterSlot::hold(std::shared_ptr<ConverterRun> run) {
    std::lock_guard lock(mutex_);
    if (stop_requested_) return false;
    run_ = std::move(run);
    return true;
}

void ConverterSlot::release() {
    std::lock_guard lock(mutex_);
    run_.reset();
}

bool ConverterSlot::stop() {
    std::shared_ptr<ConverterRun> current;
    {
        std::lock_guard lock(mutex_);
        stop_requested_ = true;
        // Copied out so that the run is stopped without holding the slot's mutex, even if
        // release() happens meanwhile.
        current = run_;
    }
    if (!current) return false;
    current->stop();
    return true;
}

}  // namespace tovrelle
