#pragma once
// What every benchmark needs: media made with ffmpeg, temporary folders
// (shared with the unit tests), wall times and medians.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/convert/ffmpeg_helpers.h"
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

// The least a caller can do: spawn `command` (program first), drain the one
// output stream the tool writes to (`drained_fd`: STDERR_FILENO for ffmpeg's
// reports, STDOUT_FILENO for ffprobe's), reap. Returns the exit status.
inline int plain_run(const std::vector<std::string>& command, int drained_fd) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int quiet_fd = drained_fd == STDERR_FILENO ? STDOUT_FILENO : STDERR_FILENO;
    if (drained_fd == STDERR_FILENO) posix_spawn_file_actions_addopen(&actions, quiet_fd, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], drained_fd);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<char*> argv;
    for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, command.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        throw std::runtime_error("posix_spawnp failed");
    }
    char buffer[65536];
    while (::read(pipe_fds[0], buffer, sizeof buffer) > 0) {
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ffmpeg as a bare caller runs it: its error stream (the reports) drained.
inline int plain_ffmpeg(const std::vector<std::string>& command) { return plain_run(command, STDERR_FILENO); }

}  // namespace tovrelle::bench
