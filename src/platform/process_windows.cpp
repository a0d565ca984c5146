// Windows half of the process layer: CreateProcessW with pipes, no console
// window and a hidden window, arguments quoted for the C runtime's parser.
#include <algorithm>
#include <thread>

#include "platform/process_platform.h"
#include "platform/windows_command_line.h"
#include "platform/wide_text_windows.h"

namespace tovrelle::platform {

using std::chrono::milliseconds;

namespace {

// Gives the system's text for an error code as UTF-8, without its trailing line break. A code with
// no text comes back as its number, in the form "error 12345".
std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length && buffer) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr, nullptr);
        LocalFree(buffer);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}

// An argument as it reaches the program: up to a NUL byte, as on POSIX.
// Passed whole, a NUL would end the command line there and drop every
// argument after it (the output file among them).
std::wstring argument_text(const std::string& arg) { return widen_utf8(arg.substr(0, arg.find('\0'))); }

void close_handle(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

// Returns (parent end, child end); the child end is inheritable.
std::pair<HANDLE, HANDLE> open_stream(StreamMode mode, bool for_child_reading) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (mode == StreamMode::discard) {
        HANDLE null_device = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inherit, OPEN_EXISTING, 0, nullptr);
        // INVALID_HANDLE_VALUE is not null and would pass the check in start(), so failure is
        // turned into null. A discarded stream has no parent end.
        return {nullptr, null_device == INVALID_HANDLE_VALUE ? nullptr : null_device};
    }
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return {nullptr, nullptr};
    HANDLE parent = for_child_reading ? write_end : read_end;
    HANDLE child = for_child_reading ? read_end : write_end;
    // CreatePipe made both ends inheritable. A child holding the write end of its own stdin would
    // never see end of file, so ours is taken out.
    SetHandleInformation(parent, HANDLE_FLAG_INHERIT, 0);
    return {parent, child};
}

// One job for the program's children: the system closes its last handle when
// the program ends, however it ends, and the job then ends every process in
// it. Made once and never closed by hand; null when the system refuses one.
HANDLE children_job() {
    static const HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (!created) return HANDLE{nullptr};
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(created);
            return HANDLE{nullptr};
        }
        return created;
    }();
    return job;
}

}  // namespace

std::int64_t OsChild::id() const { return process_id; }

void OsChild::start(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::wstring command_line;
    append_quoted(command_line, program.wstring());
    for (const auto& arg : args) {
        command_line += L' ';
        append_quoted(command_line, argument_text(arg));
    }

    auto [in_parent, in_child] = open_stream(options.stdin_mode, true);
    auto [out_parent, out_child] = open_stream(options.stdout_mode, false);
    auto [err_parent, err_child] = open_stream(options.stderr_mode, false);
    if (!in_child || !out_child || !err_child) {
        const DWORD error = GetLastError();
        for (HANDLE* h : {&in_parent, &in_child, &out_parent, &out_child, &err_parent, &err_child}) close_handle(*h);
        throw StartFailure(system_message(error));
    }

    // Only the three standard handles are inherited, nothing else the
    // program happens to have open.
    HANDLE inherited[3] = {in_child, out_child, err_child};
    SIZE_T attribute_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attribute_size);
    std::vector<char> attribute_storage(attribute_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
    InitializeProcThreadAttributeList(attributes, 1, 0, &attribute_size);
    UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                              sizeof inherited, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = in_child;
    startup.StartupInfo.hStdOutput = out_child;
    startup.StartupInfo.hStdError = err_child;
    startup.lpAttributeList = attributes;

    PROCESS_INFORMATION info{};
    const std::wstring application = program.has_parent_path() ? program.wstring() : std::wstring();
    // A child that ends with the program joins the job before it runs a
    // single instruction (it starts suspended), so whatever it starts is in
    // the job too.
    const HANDLE job = options.ends_with == ProcessOptions::EndsWith::nothing ? nullptr : children_job();
    const BOOL created = CreateProcessW(application.empty() ? nullptr : application.c_str(), command_line.data(),
                                        nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT |
                                            (job ? CREATE_SUSPENDED : 0) |
                                            (options.lower_priority ? BELOW_NORMAL_PRIORITY_CLASS : 0),
                                        nullptr, nullptr, &startup.StartupInfo, &info);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    close_handle(in_child);
    close_handle(out_child);
    close_handle(err_child);
    if (!created) {
        close_handle(in_parent);
        close_handle(out_parent);
        close_handle(err_parent);
        throw StartFailure(system_message(error));
    }
    if (job) {
        // Refused (this program sits in a job that allows no nesting): the
        // child runs all the same, only without that guarantee.
        AssignProcessToJobObject(job, info.hProcess);
        ResumeThread(info.hThread);
    }
    CloseHandle(info.hThread);
    process_handle = info.hProcess;
    process_id = info.dwProcessId;
    stdin_write = in_parent;
    stdout_read = out_parent;
    stderr_read = err_parent;
    is_started = true;
}

std::int64_t start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    if (!program.is_absolute()) throw StartFailure(system_message(ERROR_FILE_NOT_FOUND));
    std::wstring command_line;
    append_quoted(command_line, program.wstring());
    for (const auto& arg : args) {
        command_line += L' ';
        append_quoted(command_line, argument_text(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // No handle is inherited and no console is attached; a process group of
    // its own keeps this program's console events away from it.
    const BOOL created = CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr, FALSE,
                                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                                        nullptr, nullptr, &startup, &info);
    if (!created) throw StartFailure(system_message(GetLastError()));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<std::int64_t>(info.dwProcessId);
}

bool OsChild::kill() {
    std::lock_guard lock(mutex);
    if (!is_started || reaped) return false;
    return TerminateProcess(process_handle, 1) != 0;
}

void OsChild::try_reap_locked() {
    if (!is_started || reaped) return;
    if (WaitForSingleObject(process_handle, 0) != WAIT_OBJECT_0) return;
    DWORD code = 0;
    GetExitCodeProcess(process_handle, &code);
    status = static_cast<int>(code);
    reaped = true;
}

void OsChild::block_until_exit() { WaitForSingleObject(process_handle, INFINITE); }

bool OsChild::wait_exit_for(milliseconds timeout) {
    return WaitForSingleObject(process_handle, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

OsChild::PumpResult OsChild::pump(std::optional<milliseconds> timeout) {
    // Anonymous pipes cannot be waited on together; peek both and nap briefly.
    const auto deadline = timeout ? std::optional(std::chrono::steady_clock::now() + *timeout) : std::nullopt;
    while (true) {
        if (!stdout_read && !stderr_read) {
            stdout_eof = stderr_eof = true;
            return PumpResult::all_closed;
        }
        // Asked before the pipes are peeked: once the child has ended, all it
        // wrote is already in them. A copy of a pipe's writing end that another
        // process holds (a grandchild, or Wine's console host) would otherwise
        // keep the pipe open long after the child is gone.
        const bool child_ended = process_handle && WaitForSingleObject(process_handle, 0) == WAIT_OBJECT_0;
        bool progressed = false;
        for (HANDLE* handle : {&stdout_read, &stderr_read}) {
            if (!*handle) continue;
            const bool is_stderr = handle == &stderr_read;
            DWORD available = 0;
            if (!PeekNamedPipe(*handle, nullptr, 0, nullptr, &available, nullptr)) {
                close_handle(*handle);
                (is_stderr ? stderr_eof : stdout_eof) = true;
                progressed = true;
                continue;
            }
            if (available == 0) continue;
            std::string buffer(std::min<DWORD>(available, 65536), '\0');
            DWORD got = 0;
            if (ReadFile(*handle, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
                buffer.resize(got);
                (is_stderr ? stderr_pending : stdout_pending) += buffer;
                progressed = true;
            }
        }
        if (progressed) return PumpResult::progressed;
        if (child_ended) {
            close_handle(stdout_read);
            close_handle(stderr_read);
            stdout_eof = stderr_eof = true;
            return PumpResult::all_closed;
        }
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return PumpResult::timed_out;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

bool OsChild::write_stdin(std::string_view bytes) {
    while (stdin_write && !bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(stdin_write, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return false;
        bytes.remove_prefix(written);
    }
    return stdin_write != nullptr;
}

void OsChild::close_stdin() { close_handle(stdin_write); }

void OsChild::close_streams() {
    close_handle(stdin_write);
    close_handle(stdout_read);
    close_handle(stderr_read);
    close_handle(process_handle);
}

}  // namespace tovrelle::platform

