#pragma once
// What every benchmark needs: media made with ffmpeg, temporary folders
// (shared with the unit tests), wall times and medians.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/convert/ffmpeg_helpers.h"
#include "core/base/logger.h"
#include "core/base/process.h"
#include "temp_folder.h"

extern char** environ;

namespace tovrelle::bench {

using Clock = std::chrono::steady_clock;

// Runs ffmpeg quietly with `args` (overwriting outputs); throws with its
// diagnostics when it fails.
inline void make_media(const std::vector<std::string>& args) {
    std::vector<std::string> full = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    full.insert(full.end(), args.begin(), args.end());
    const CapturedRun run = run_and_capture(get_ffmpeg_path(), full, std::chrono::seconds(120));
    if (run.exit_code != 0) throw std::runtime_error("ffmpeg failed: " + run.stderr_text);
}

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The middle value; the mean of the two middle ones for an even count.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// A plain child as a bare caller starts it: standard input from the null
// device, `piped_fd` (STDOUT_FILENO or STDERR_FILENO) into a pipe whose read
// end is `read_fd`, the other output stream to the null device.
struct PlainChild {
    pid_t pid = 0;
    int read_fd = -1;
};

inline PlainChild plain_spawn(const std::vector<std::string>& command, int piped_fd) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int quiet_fd = piped_fd == STDERR_FILENO ? STDOUT_FILENO : STDERR_FILENO;
    posix_spawn_file_actions_addopen(&actions, quiet_fd, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], piped_fd);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<char*> argv;
    for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    PlainChild child;
    const int rc = ::posix_spawnp(&child.pid, command.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        throw std::runtime_error("posix_spawnp failed");
    }
    child.read_fd = pipe_fds[0];
    return child;
}

// Closes the pipe and reaps the child; its exit status (-1 after a signal).
inline int plain_reap(const PlainChild& child) {
    ::close(child.read_fd);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The least a caller can do: spawn, drain the one stream the tool writes to
// (STDERR_FILENO for ffmpeg's reports, STDOUT_FILENO for ffprobe's), reap.
inline int plain_run(const std::vector<std::string>& command, int drained_fd) {
    const PlainChild child = plain_spawn(command, drained_fd);
    char buffer[65536];
    while (::read(child.read_fd, buffer, sizeof buffer) > 0) {
    }
    return plain_reap(child);
}

// ffmpeg as a bare caller runs it: its error stream (the reports) drained.
inline int plain_ffmpeg(const std::vector<std::string>& command) { return plain_run(command, STDERR_FILENO); }

// Medians of the engine's way and the plain way of doing the same work.
struct SideBySide {
    double engine = 0.0;
    double plain = 0.0;
    double ratio() const { return engine / plain; }
};

// Times both ways `rounds` times, in alternating order, so machine load hits
// both alike.
inline SideBySide side_by_side(int rounds, const std::function<void()>& engine, const std::function<void()>& plain) {
    std::vector<double> engine_times, plain_times;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            const bool engine_turn = (side == 0) == (round % 2 == 0);
            const auto start = Clock::now();
            (engine_turn ? engine : plain)();
            (engine_turn ? engine_times : plain_times).push_back(seconds_since(start));
        }
    }
    return {median(engine_times), median(plain_times)};
}

// A whole-number argument, `fallback` when absent, never below `minimum`.
inline int int_argument(int argc, char** argv, int index, int fallback, int minimum) {
    return argc > index ? std::max(minimum, std::atoi(argv[index])) : fallback;
}

// Runs a benchmark's body in a temporary folder of its own (removed after);
// a failure is printed as "<name>: <reason>". Returns main's exit status.
inline int run_in_temporary_folder(const char* name, const std::function<void(const std::filesystem::path&)>& body) {
    // Converters warn once per task that bin/ holds none; only failures matter here.
    spdlog::set_level(spdlog::level::err);
    const testing::TempFolder temporary(std::string("tovrelle_") + name);
    int exit_status = 0;
    try {
        body(temporary.path());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", name, failure.what());
        exit_status = 1;
    }
    return exit_status;
}

}  // namespace tovrelle::bench
