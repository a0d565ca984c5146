#pragma once
// Ends a process at once, as a crash would (SIGKILL here, TerminateProcess on
// Windows): for tests that must show a helper's death loses nothing.
#include <cstdint>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/types.h>
#endif

namespace tovrelle::testing {

inline bool end_process_now(std::int64_t pid) {
#ifdef _WIN32
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return false;
    const bool ended = TerminateProcess(process, 1) != 0;
    CloseHandle(process);
    return ended;
#else
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
#endif
}

}  // namespace tovrelle::testing
