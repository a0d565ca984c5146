#pragma once
// Child processes: the one way the engine starts ffmpeg and ffprobe.
//
// A program is started from an argument vector, never through a shell, so no
// argument (a file name, a tag value) can be read as shell syntax. Standard
// streams are pipes or the null device; the error stream is read as lines
// split at CR, LF or CR LF, because ffmpeg rewrites its progress line with
// bare carriage returns. On Windows no console window ever appears.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/errors.h"
#include "platform/process_options.h"

namespace tovrelle {

// The program could not be started (not found, not executable, no resources).
// The message is translated and names the program.
class ProcessStartError : public TovrelleError {
public:
    explicit ProcessStartError(const std::string& message) : TovrelleError(message, ErrorKind::start_failed) {}
};

// Drops every byte that is not part of a well-formed UTF-8 sequence
// (overlong forms, surrogates and code points above U+10FFFF included).
std::string drop_invalid_utf8(std::string_view bytes);

// Cuts a byte stream into lines at CR, LF or CR LF, in chunks of any size
// (a CR LF split between two chunks still ends one line). Each line comes
// out without its terminator and with invalid UTF-8 dropped.
class LineSplitter {
public:
    void feed(std::string_view bytes);
    // End of stream: a last line without terminator becomes a line too.
    void finish();
    bool has_line() const { return !lines_.empty(); }
    // The oldest complete line not yet taken, or nothing.
    std::optional<std::string> next_line();

    // Whole-text convenience: every line of `text`, the last unterminated one included.
    static std::vector<std::string> split(std::string_view text);

private:
    void emit();

    std::string partial_;
    bool after_cr_ = false;
    std::deque<std::string> lines_;
};

using StreamMode = platform::StreamMode;
using ProcessOptions = platform::ProcessOptions;

// What one line read produced.
struct LineRead {
    enum class Kind { line, timeout, end } kind = Kind::end;
    std::string text;  // the line, for Kind::line
};

// One child process. Reading and waiting belong to the thread that owns the
// object; kill() may be called from any thread at any time, also before
// start and after the child has ended. The destructor kills a child still
// running and reaps it, so no zombie is ever left behind.
class ChildProcess {
public:
    ChildProcess();
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` with `args` (argv[1..]). A program name without a folder
    // is looked up on the search path. Throws ProcessStartError.
    void start(const std::filesystem::path& program, const std::vector<std::string>& args,
               const ProcessOptions& options = {});

    bool started() const;
    // Process id, 0 before start.
    std::int64_t pid() const;
    // True while the child has not ended (reaps it when it has).
    bool is_running();

    // Waits for the end of the child: its exit status, or nothing when the
    // time-out passed first (no time-out waits for ever). A child ended by a
    // signal reports minus the signal number (-9 after kill() on POSIX).
    std::optional<int> wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // The exit status once the child has been reaped.
    std::optional<int> exit_code() const;

    // Ends the child at once (SIGKILL / TerminateProcess). Returns true when a
    // running child was signalled. Thread-safe.
    bool kill();

    // Next error-stream line; with a time-out, Kind::timeout when none arrived
    // in time. Kind::end once the stream is closed and every line was taken.
    LineRead read_stderr_line(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Same for the standard output, for line-oriented tools.
    LineRead read_stdout_line(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Raw standard-output bytes that have arrived (waiting up to `timeout` for
    // some); empty with `stdout_closed()` at end of stream.
    std::string read_stdout_chunk(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    bool stdout_closed() const;
    // Reads the standard output to its end (error lines arriving meanwhile are
    // kept for read_stderr_line, so neither pipe can fill up and stall the child).
    std::string read_stdout_all();

    // Writes to the child's standard input (a pipe). Returns false when the
    // child no longer reads it.
    bool write_stdin(std::string_view bytes);
    void close_stdin();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Children that another thread may end all at once: a window closing ends
// the probes still running for it. Once ended, a child attached later is
// ended as soon as it is attached. Thread-safe.
class ChildStopper {
public:
    // Kills every attached child and every child attached from now on.
    void end_all();
    bool ended() const;
    // False, with the child killed, once end_all was called. A child must be
    // detached before it is destroyed.
    bool attach(ChildProcess& child);
    void detach(ChildProcess& child);

private:
    mutable std::mutex mutex_;
    bool ended_ = false;
    std::vector<ChildProcess*> children_;
};

// Result of a short run.
struct CapturedRun {
    std::optional<int> exit_code;  // nothing only when the run timed out
    bool timed_out = false;
    std::string stdout_text;  // valid UTF-8
    std::string stderr_text;  // valid UTF-8
};

// Runs a short program to its end, reading both output streams at once.
// On time-out the child is killed and reaped, and `timed_out` is set.
// Throws ProcessStartError when the program cannot be started.
// With a `stopper`, ending it kills the run at once.
CapturedRun run_and_capture(const std::filesystem::path& program,
                            const std::vector<std::string>& args,
                            std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                            ChildStopper* stopper = nullptr);

// Starts `program` (an absolute path, not looked up on the search path) with
// `args` as a process that outlives this one and is never waited for: a
// session and process group of its own (no console, its own process group
// on Windows), standard streams on the null device, and no other descriptor
// or handle of this process. Returns once the program is running (on POSIX:
// after its exec succeeded), with its process id. Throws ProcessStartError.
std::int64_t start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

// Joins an argument vector with blanks, for log lines only (never executed).
std::string join_command_for_log(const std::vector<std::string>& command);

}  // namespace tovrelle
