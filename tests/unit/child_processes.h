#pragma once
// This test process's own children, read from /proc (a snapshot of the
// process table on Windows): what a test checks when it must show that a run
// left no converter or helper behind.
#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tovrelle::test {

struct ChildProcessInfo {
    pid_t pid = 0;
    std::string name;  // the command name, cut to 15 characters by the kernel
    char state = 0;    // 'Z' for a zombie nobody reaped yet
};

// Children whose command name starts with `name_prefix` (every child when
// empty), zombies included: a child not reaped is a leak too.
inline std::vector<ChildProcessInfo> child_processes(const std::string& name_prefix = "") {
    std::vector<ChildProcessInfo> found;
#ifdef _WIN32
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId()) continue;
        ChildProcessInfo child;
        child.pid = static_cast<pid_t>(entry.th32ProcessID);
        for (const wchar_t* c = entry.szExeFile; *c; ++c) child.name += static_cast<char>(*c < 128 ? *c : '?');
        if (child.name.rfind(name_prefix, 0) == 0) found.push_back(child);
    }
    CloseHandle(snapshot);
    return found;
#endif
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (comm) state ppid ...": the name may hold blanks, so read after the last ')'.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        ChildProcessInfo child;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &child.state, &parent) != 2 || parent != ::getpid())
            continue;
        child.pid = static_cast<pid_t>(std::stoi(name));
        child.name = line.substr(open + 1, close - open - 1);
        if (child.name.rfind(name_prefix, 0) == 0) found.push_back(child);
    }
    return found;
}

inline std::vector<pid_t> child_pids(const std::string& name_prefix = "") {
    std::vector<pid_t> pids;
    for (const auto& child : child_processes(name_prefix)) pids.push_back(child.pid);
    return pids;
}

}  // namespace tovrelle::test
