#pragma once
// What every long converter task is to whoever runs it (the window's task
// run, the batch's job threads): a run on the calling worker thread, a stop
// from any thread, and one outcome. A conversion, a merge, a cut export and
// an in-place retag are LongTasks; what an error report needs of any of them
// (the last command, the converter's last lines) and the check that an input
// is still there are kept here once.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/errors.h"
#include "core/convert/conversion_progress.h"
#include "core/convert/converter_run.h"

namespace tovrelle {

// How a task ended, for the window's end of a run and for a batch's job.
struct TaskOutcome {
    bool success = false;
    // The user stopped it: message is "Stopped by user", which is no failure to show.
    bool stopped = false;
    ErrorKind kind = ErrorKind::failed;  // of a failure; input_missing names the file
    std::string message;                 // translated; empty on success
    // One line saying why it failed, for lists shown to people: the
    // converter's own reason when the task found one, else the message's
    // first line. Empty on success.
    std::string reason;
    // What an error report shows of a run that did not succeed: the last
    // command started (program first) and the converter's last lines.
    std::vector<std::string> command;
    std::vector<std::string> error_lines;

    bool failed() const { return !success && !stopped; }
    // The converter's last `count` lines joined by line feeds: what an error
    // report sends of them.
    std::string error_tail(size_t count = DiagnosticLines::TAIL_LINES) const;
};

// How the missing-input message names the file.
enum class InputNaming {
    file_name,  // "File not found (it may have been moved or deleted): a.mp3"
    full_path,  // "File not found: /music/a.mp3", for a list of files from several folders
};

class LongTask {
public:
    virtual ~LongTask() = default;
    LongTask(const LongTask&) = delete;
    LongTask& operator=(const LongTask&) = delete;

    // Does the whole task on the calling (worker) thread. `progress` gets
    // whole percentages; `stop_check` is asked while the converter runs and
    // true stops it. Returns on success; throws the task's TovrelleError
    // (kind stopped, message "Stopped by user", for a stop) or
    // ProcessStartError otherwise.
    virtual void run(const ProgressCallback& progress = {}, const StopCheckCallback& stop_check = {}) = 0;
    // Any thread, any time, any number of times: kills the running converter
    // and keeps any further one from starting; run() then ends as stopped.
    virtual void stop() = 0;

    // run(), its ending given as an outcome instead of thrown. Never throws
    // (a system error, such as a folder that cannot be written, keeps the
    // system's words, which still name the reason). Logs nothing: whoever
    // ends the handling logs the failure once.
    TaskOutcome run_to_outcome(const ProgressCallback& progress = {}, const StopCheckCallback& stop_check = {});

    // The last command started (program first), for error reports.
    std::vector<std::string> last_command() const;
    // The converter's newest diagnostic lines, oldest first.
    std::vector<std::string> error_lines() const;
    std::vector<std::string> stderr_lines() const { return error_lines(); }

protected:
    // `kept_lines`: how many of the converter's newest lines are kept.
    explicit LongTask(size_t kept_lines = DiagnosticLines::DEFAULT_CAPACITY) : error_lines_(kept_lines) {}

    // The translated message for an input that is gone, or none when `path`
    // is a regular file.
    static std::optional<std::string> missing_input_message(const std::filesystem::path& path,
                                                            InputNaming naming = InputNaming::file_name);
    // Throws the task's own error, kind input_missing, naming the file, when
    // `path` is no longer a regular file. Checked before anything is written.
    template <class TaskError>
    static void require_input(const std::filesystem::path& path, InputNaming naming = InputNaming::file_name) {
        if (auto message = missing_input_message(path, naming)) throw TaskError(*message, ErrorKind::input_missing);
    }

    void record_command(std::vector<std::string> command);
    void record_error_line(const std::string& line);
    void record_error_lines(const std::vector<std::string>& lines);
    void clear_error_lines();
    // The kept lines' last DiagnosticLines::TAIL_LINES joined by line feeds.
    std::string error_tail() const;
    // The one line of a failure a list shows; a task whose error knows the
    // converter's reason gives it.
    virtual std::string failure_reason(const TovrelleError& error) const;

private:
    mutable std::mutex record_mutex_;  // the worker writes what any thread reads
    std::vector<std::string> last_command_;
    DiagnosticLines error_lines_;
};

}  // namespace tovrelle
