#pragma once
// The system's half of the process layer: the state of one child and the few
// operations each system provides (process_posix.cpp, process_windows.cpp).
// Line handling, capture, time-outs and the engine's errors are the process
// layer's own, in core/base/process.cpp.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_options.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/types.h>
#endif

namespace tovrelle::platform {

// The system would not start the program; what() is its reason, in its own
// words, which the process layer turns into its translated error.
class StartFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One child: what the process layer keeps of it, and the system's
// operations on it.
struct OsChild {
    // ---- shared state (owner thread only) ----
    ProcessOptions options;
    std::string stdout_pending;  // raw bytes not yet handed out
    std::string stderr_pending;  // raw bytes not yet cut into lines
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
    // Throws StartFailure.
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
    // time-out passes; the bytes go to `stderr_pending` and `stdout_pending`.
    PumpResult pump(std::optional<std::chrono::milliseconds> timeout);

    bool write_stdin(std::string_view bytes);
    void close_stdin();
    void close_streams();
};

// Starts `program` (absolute) as a process that outlives this one, as
// core/base/process.h describes; its process id. Throws StartFailure.
std::int64_t start_detached(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace tovrelle::platform
