/*
 * Hands files and web addresses to xdg-open as a separate process, without a shell. Files are
 * first turned into file URIs, and addresses must pass the web check. The result tells only
 * whether the opener started; how it ended is known later, on a detached thread, and goes to the
 * log.
 */
#include "platform/open_default.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "core/base/file_uri.h"
#include "core/base/logger.h"

extern char** environ;

namespace tovrelle {
namespace {

// Starts the opener and returns at once. The exit status is collected (and a
// failure logged) on a thread of its own.
bool start_without_waiting(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    // The pointers refer to the caller's strings, which must stay unchanged until the spawn call
    // returns.
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // The error comes back as the return value, not through errno.
    const int spawn_error = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawn_error != 0) {
        LOG_WARNING("Impossible de lancer {} : {}", arguments[0], std::strerror(spawn_error));
        return false;
    }
    // The id and name are copied because the thread can outlive the argument list. Without the
    // wait, each finished opener would stay behind as a zombie.
    std::thread([child, program = arguments[0]] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) return;
        }
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) LOG_WARNING("{} a échoué (état {})", program, status);
    }).detach();
    return true;
}

}  // namespace

bool open_with_default_program(const std::filesystem::path& absolute_path) {
    return start_without_waiting({"xdg-open", file_uri_from_path(absolute_path)});
}

bool open_web_address(const std::string& address) {
    if (!is_web_address(address)) {
        LOG_WARNING("Adresse web refusée : {}", address);
        return false;
    }
    return start_without_waiting({"xdg-open", address});
}

}  // namespace tovrelle
