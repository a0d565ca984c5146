#pragma once
// One run of a converter program (ffmpeg) from start to exit: its progress
// read from the "time=" reports on the error stream, a stop from any thread,
// an optional time limit, and what a failure message needs afterwards (exit
// status, last diagnostic lines, whether the output could not be written).
// Every converter run goes through it: conversions, merges, cut exports,
// retags, silence detection and the verbose re-run of an error report. The
// preview player's decoder does not: it streams samples from the converter's
// output for as long as the listener wants them and has no end to report.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/convert/conversion_progress.h"

namespace tovrelle {

class ChildProcess;

using ProgressCallback = std::function<void(int percent)>;
using StopCheckCallback = std::function<bool()>;

struct ConverterRunResult {
    enum class Ending {
        exited,     // the converter ended by itself (exit_status says how)
        stopped,    // stop() or the stop check ended it, or it was never started
        timed_out,  // the time limit passed and it was killed
    };
    Ending ending = Ending::exited;
    std::optional<int> exit_status;  // set when the converter ran and was reaped
    std::vector<std::string> lines;  // its newest diagnostic lines, oldest first
    std::string tail;                // the last DiagnosticLines::TAIL_LINES of them
    // ffmpeg said it could not write its output; short files still exit with 0.
    bool write_failed = false;
    // The position of its last "time=" report: its closing report gives the
    // length it wrote, which a reader that met an early end still exits 0 on.
    std::optional<double> last_time_seconds;

    bool succeeded() const { return ending == Ending::exited && exit_status == 0; }
};

class ConverterRun {
public:
    // `command` is the program followed by its arguments, never through a shell.
    explicit ConverterRun(std::vector<std::string> command);
    ~ConverterRun();
    ConverterRun(const ConverterRun&) = delete;
    ConverterRun& operator=(const ConverterRun&) = delete;

    // Length of the input in seconds; progress percents need it (0: none sent).
    void set_duration(double seconds) { duration_ = seconds; }
    void on_progress(ProgressCallback callback) { progress_ = std::move(callback); }
    // Every diagnostic line as it arrives, trimmed, on the running thread.
    void on_line(std::function<void(const std::string&)> callback) { line_ = std::move(callback); }
    // Asked between lines (at least every STOP_CHECK_INTERVAL); true stops the run.
    void stop_when(StopCheckCallback check) { stop_check_ = std::move(check); }
    // The converter is killed when it has not ended within `limit`.
    void set_time_limit(std::chrono::milliseconds limit) { time_limit_ = limit; }

    // Runs on the calling thread until the converter ends. Throws
    // ProcessStartError when the program cannot be started.
    ConverterRunResult run();
    // Kills the converter, or keeps it from starting. Any thread, any time,
    // any number of times.
    void stop();
    bool stop_requested() const;

    const std::vector<std::string>& command() const { return command_; }

    static constexpr std::chrono::milliseconds STOP_CHECK_INTERVAL{200};

private:
    bool should_stop() const;

    std::vector<std::string> command_;
    double duration_ = 0.0;
    ProgressCallback progress_;
    std::function<void(const std::string&)> line_;
    StopCheckCallback stop_check_;
    std::optional<std::chrono::milliseconds> time_limit_;

    mutable std::mutex mutex_;  // guards process_ and stop_requested_ against stop()
    std::shared_ptr<ChildProcess> process_;
    bool stop_requested_ = false;
};

// The converter a task has running, as the stop button sees it: a stop from
// any thread kills it, and one that comes between two converters (a cut's
// pieces, before the first) keeps the next from starting at all.
class ConverterSlot {
public:
    // Keeps `run` as the running converter until release(); false (nothing
    // kept) when a stop came first, so the task ends as stopped.
    bool hold(std::shared_ptr<ConverterRun> run);
    void release();
    // Remembered for good; stops the held converter. True when one was held.
    bool stop();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ConverterRun> run_;
    bool stop_requested_ = false;
};

// Releases the slot when the converter's run ends, however it ends.
class HeldConverter {
public:
    HeldConverter(ConverterSlot& slot, std::shared_ptr<ConverterRun> run)
        : slot_(slot.hold(std::move(run)) ? &slot : nullptr) {}
    ~HeldConverter() {
        if (slot_) slot_->release();
    }
    HeldConverter(const HeldConverter&) = delete;
    HeldConverter& operator=(const HeldConverter&) = delete;
    // False when a stop came before the converter could start.
    explicit operator bool() const { return slot_ != nullptr; }

private:
    ConverterSlot* slot_;
};

}  // namespace tovrelle
