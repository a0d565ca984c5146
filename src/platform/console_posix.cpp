/*
 * Answers the log's questions through POSIX calls and the execinfo backtrace functions.
 */
#include "platform/console.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

namespace tovrelle::platform {

// Reading the descriptor's flags fails when it is closed, and writes nothing.
bool has_standard_output() { return fcntl(STDOUT_FILENO, F_GETFD) != -1; }

std::string operating_system_description() {
    struct utsname info {};
    if (uname(&info) != 0) return "inconnu";
    return std::string(info.sysname) + " " + info.release;
}

std::string stack_trace() {
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols) return {};
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "\n  ";
        text += symbols[i];
    }
    // backtrace_symbols allocates one block for the array and its strings, so only the array is
    // freed.
    free(symbols);
    return text;
}

}  // namespace tovrelle::platform
