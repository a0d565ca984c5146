#pragma once
// Private to the process layer: the state of one child and the few
// operations each platform provides (process_posix.cpp, process_windows.cpp).
// Line handling, capture and time-outs are shared, in process.cpp.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/types.h>
#endif

namespace tovrelle {

struct ChildProcess::Impl {
    // ---- shared state (owner thread only) ----
    ProcessOptions options;
    LineSplitter stderr_lines;
    LineSplitter stdout_lines;
    std::string stdout_pending;  // raw bytes not yet handed out
    bool stdout_eof = true;
    bool stderr_eof = true;

    // ---- child lifetime (guarded by `mutex`: kill() comes from other threads) ----
    mutable std::mutex mutex;
    std::atomic<bool> is_started{false};
    bool reaped = false;
    std::optional<int> status;

#ifdef _WIN32
    HANDLE process_handle = nullptr;
    DWORD process_id = 0;
    HANDLE stdin_write = nullptr;
    HANDLE stdout_read = nullptr;
    HANDLE stderr_read = nullptr;
#else
    pid_t pid = 0;
    int pidfd = -1;  // lets a timed wait sleep in poll() rather than spin
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
#endif

    // ---- per platform ----
    std::int64_t id() const;
    void start(const std::filesystem::path& program, const std::vector<std::string>& args);
#ifndef _WIN32
    // The start itself, on the calling thread.
    void start_here(const std::filesystem::path& program, const std::vector<std::string>& args);
#endif
    bool kill();
    // Reaps the child when it has ended; never blocks. Caller holds `mutex`.
    void try_reap_locked();
    // Waits for the child's end without a time-out (does not reap).
    void block_until_exit();
    // Waits up to `timeout` for the child's end (does not reap); true when ended.
    bool wait_exit_for(std::chrono::milliseconds timeout);

    enum class PumpResult { progressed, timed_out, all_closed };
    // Waits until an open output stream delivers bytes or ends, or the
    // time-out passes; stderr bytes go to `stderr_lines`, stdout bytes to
    // `stdout_pending`.
    PumpResult pump(std::optional<std::chrono::milliseconds> timeout);

    bool write_stdin(std::string_view bytes);
    void close_stdin();
    void close_streams();
};

// The message of a start failure, shared by both platforms.
ProcessStartError make_start_error(const std::filesystem::path& program, const std::string& reason);

}  // namespace tovrelle
