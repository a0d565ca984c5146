/*
 * Starts xdg-open as a child process for a file URI or a web address, both by the same route. The
 * caller learns at once whether the spawn worked; a detached thread then waits for the child and
 * reports a bad ending through the callback.
 */
#include "platform/default_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace tovrelle::platform {
namespace {

// Starts xdg-open on `target` and returns at once. Its exit status is
// collected on a thread of its own.
OpenerStart start_without_waiting(const std::string& target, const OpenerFailed& failed) {
    const std::vector<std::string> arguments = {"xdg-open", target};
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    OpenerStart start;
    start.opener = arguments[0];
    pid_t child = 0;
    // Searches PATH for the program and returns the error number itself, so strerror takes that
    // value and not errno.
    const int spawn_error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawn_error != 0) {
        start.reason = std::strerror(spawn_error);
        return start;
    }
    std::thread([child, opener = start.opener, failed] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) return;
        }
        // Death by a signal counts as a failure too. The callback gets the raw wait status, not
        // the exit code: on Linux, exit code 3 arrives as 768.
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && failed) failed(opener, status);
    }).detach();
    start.started = true;
    return start;
}

}  // namespace

OpenerStart open_file_by_association(const std::filesystem::path&, const std::string& file_uri,
                                     const OpenerFailed& failed) {
    return start_without_waiting(file_uri, failed);
}

OpenerStart open_address_by_association(const std::string& address, const OpenerFailed& failed) {
    return start_without_waiting(address, failed);
}

}  // namespace tovrelle::platform
