/*
 * Runs a task and turns its ending into an outcome, with the records an error report needs. While
 * the task runs, its last command and the converter's newest lines are stored under one mutex, so
 * other threads can read copies at any moment. After a failure or a stop, run_to_outcome reads
 * them back through the same accessors.
 */
#include "core/convert/long_task.h"

#include <exception>
#include <system_error>
#include <utility>

#include "core/base/i18n.h"
#include "core/base/utf8_path.h"

namespace tovrelle {

namespace {

// Without a line feed, find gives npos and the whole text is returned.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

std::string TaskOutcome::error_tail(size_t count) const {
    // The comparison keeps the unsigned subtraction from wrapping: 30 lines with a count of 20
    // start at index 10, 5 lines start at 0.
    const size_t first = error_lines.size() > count ? error_lines.size() - count : 0;
    std::string joined;
    for (size_t i = first; i < error_lines.size(); ++i) {
        if (i > first) joined += '\n';
        joined += error_lines[i];
    }
    return joined;
}

TaskOutcome LongTask::run_to_outcome(const ProgressCallback& progress, const StopCheckCallback& stop_check) {
    TaskOutcome outcome;
    try {
        run(progress, stop_check);
        outcome.success = true;
        // A success leaves the command and the error lines empty, even if some were recorded.
        return outcome;
    } catch (const TovrelleError& error) {
        outcome.kind = error.kind();
        outcome.stopped = error.kind() == ErrorKind::stopped;
        outcome.message = error.what();
        outcome.reason = failure_reason(error);
    } catch (const std::exception& error) {
        // Other exceptions carry no kind, so the outcome keeps its default, ErrorKind::failed, and
        // is not marked as stopped.
        outcome.message = error.what();
    }
    // Covers both other exceptions and a failure_reason that found nothing.
    if (outcome.reason.empty()) outcome.reason = first_line(outcome.message);
    outcome.command = last_command();
    outcome.error_lines = error_lines();
    return outcome;
}

std::vector<std::string> LongTask::last_command() const {
    std::lock_guard lock(record_mutex_);
    return last_command_;
}

std::vector<std::string> LongTask::error_lines() const {
    std::lock_guard lock(record_mutex_);
    return error_lines_.lines();
}

std::optional<std::string> LongTask::missing_input_message(const std::filesystem::path& path, InputNaming naming) {
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    if (std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    if (naming == InputNaming::full_path) return _translatef("File not found: {path}", {{"path", path_to_utf8(path)}});
    return _translatef("File not found (it may have been moved or deleted): {name}",
                       {{"name", path_to_utf8(path.filename())}});
}

void LongTask::record_command(std::vector<std::string> command) {
    std::lock_guard lock(record_mutex_);
    last_command_ = std::move(command);
}

void LongTask::record_error_line(const std::string& line) {
    std::lock_guard lock(record_mutex_);
    error_lines_.add(line);
}

void LongTask::record_error_lines(const std::vector<std::string>& lines) {
    std::lock_guard lock(record_mutex_);
    for (const std::string& line : lines) error_lines_.add(line);
}

void LongTask::clear_error_lines() {
    std::lock_guard lock(record_mutex_);
    error_lines_.clear();
}

std::string LongTask::error_tail() const {
    std::lock_guard lock(record_mutex_);
    return error_lines_.tail();
}

std::string LongTask::failure_reason(const TovrelleError& error) const { return first_line(error.what()); }

}  // namespace tovrelle
