// A stand-in for ffmpeg, ffprobe or any helper the tests replace, the same
// program on every system (shell scripts run on Linux only). A test copies it
// where the engine will look and writes, beside the copy, a file named like
// it plus ".steps": one step a line, a command word, one blank, then the
// rest of the line as its argument. The steps run in order:
//   touch PATH          creates PATH (empty) if it does not exist
//   pid PATH            writes this process's id to PATH
//   mark WORD PATH      appends "WORD <nanoseconds of the system clock>" to PATH
//   stderr TEXT         writes TEXT and a line break to standard error
//   stdout TEXT         the same to standard output (both understand \n \r
//                       \\ and \xHH, and "stderr-raw"/"stdout-raw" add no break)
//   sleep SECONDS       waits (a decimal number)
//   hang                waits until killed (ten minutes at most)
//   wait-for PATH       waits until PATH exists (five minutes at most)
//   args-to-stderr      writes each argument followed by '|', then a line break
//   args-to-file PATH   writes each argument on a line of its own to PATH
//   args-line PATH      appends the arguments, joined by blanks, as one line
//   copy-to-last PATH   copies PATH onto the last argument
//   remove-last         removes the file the last argument names
//   niceness PATH       writes this process's niceness to PATH (POSIX)
//   random-to-last N    writes N random bytes to the last argument
//   ffmpeg WORDS        runs the system's ffmpeg with WORDS (split at blanks)
//                       before this program's own arguments; keeps its status
//   exec-ffmpeg WORDS   the same, ending with its status; its death is this
//                       program's (exec on POSIX, a job object on Windows)
//   if-args TEXT        the steps up to "else" or "end-if" run only when the
//                       arguments, joined and framed by blanks, contain TEXT;
//                       those after "else" only when they do not
//   exit CODE           ends with CODE ("status": the last ffmpeg's status)
//   kill-self           ends as a crash does (SIGKILL / TerminateProcess)
// In TEXT and WORDS, "$last" stands for this program's last argument; a
// WORDS of its own "$@" stands for all of them (then they are not added at the end).
// Without an exit step the program ends with 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include "platform/windows_command_line.h"
#include "platform/wide_text_windows.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                         nullptr);
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

fs::path utf8_path(const std::string& text) { return fs::path(tovrelle::platform::widen_utf8(text)); }

fs::path own_path() {
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return fs::path(buffer);
}

// Arguments as UTF-8, whatever the code page.
std::vector<std::string> own_arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
}

using tovrelle::platform::append_quoted;

// Runs the program with the same standard streams; its exit status, 127
// when it cannot start. With `tied`, the child dies when this process does.
int run_program(const std::string& name, const std::vector<std::string>& args, bool tied) {
    // Looked up on the search path only: this copy may itself be named ffmpeg.exe.
    wchar_t found[MAX_PATH];
    const std::wstring wide_name = tovrelle::platform::widen_utf8(name) + L".exe";
    const wchar_t* search = _wgetenv(L"PATH");
    if (SearchPathW(search, wide_name.c_str(), nullptr, MAX_PATH, found, nullptr) == 0) return 127;
    std::wstring line;
    append_quoted(line, found);
    for (const auto& arg : args) {
        line += L' ';
        append_quoted(line, tovrelle::platform::widen_utf8(arg));
    }
    HANDLE job = nullptr;
    if (tied) {
        job = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(found, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info)) {
        return 127;
    }
    if (job) AssignProcessToJobObject(job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

// One write at the end of the file, whoever else appends at the same time.
void append_line(const std::string& path, const std::string& line) {
    const HANDLE file = CreateFileW(tovrelle::platform::widen_utf8(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

void kill_self() { TerminateProcess(GetCurrentProcess(), 9); }
long own_id() { return static_cast<long>(GetCurrentProcessId()); }
#else
fs::path utf8_path(const std::string& text) { return fs::path(text); }
fs::path own_path() { return fs::read_symlink("/proc/self/exe"); }

std::vector<char*> argv_of(const std::string& name, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(name.c_str()));
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int run_program(const std::string& name, const std::vector<std::string>& args, bool tied) {
    auto argv = argv_of(name, args);
    if (tied) {
        // The very process the caller started becomes the program.
        execvp(name.c_str(), argv.data());
        return 127;
    }
    const pid_t child = fork();
    if (child < 0) return 127;
    if (child == 0) {
        execvp(name.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One write at the end of the file, whoever else appends at the same time.
void append_line(const std::string& path, const std::string& line) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (file < 0) return;
    if (write(file, line.data(), line.size()) < 0) {
    }
    close(file);
}

void kill_self() { ::kill(getpid(), SIGKILL); }
long own_id() { return static_cast<long>(getpid()); }
#endif

void write_all(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'n') out += '\n';
        else if (c == 'r') out += '\r';
        else if (c == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += c;
    }
    return out;
}

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> parts;
    for (std::string word; in >> word;) parts.push_back(word);
    return parts;
}

std::string replaced(std::string text, const std::string& what, const std::string& by) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& arg : args) text += (text.empty() ? "" : " ") + arg;
    return text;
}

void wait_for_file(const fs::path& path, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(path) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    (void)argc;
    (void)argv;
    const std::vector<std::string> args = own_arguments();
#else
    const std::vector<std::string> args(argv + 1, argv + argc);
#endif
    fs::path steps_path = own_path();
    steps_path += ".steps";
    std::ifstream steps(steps_path);
    if (!steps) {
        write_all(stderr, "stand-in: no steps file\n");
        return 70;
    }
    int status = 0;
    bool skipping = false;
    for (std::string line; std::getline(steps, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string written = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        const std::string last = args.empty() ? std::string() : args.back();
        const std::string argument = replaced(written, "$last", last);
        if (command == "end-if") {
            skipping = false;
            continue;
        }
        if (command == "else") {
            skipping = !skipping;
            continue;
        }
        if (skipping || command.empty()) continue;
        if (command == "if-args") {
            skipping = (" " + joined(args) + " ").find(argument) == std::string::npos;
        } else if (command == "touch") {
            std::ofstream(utf8_path(argument), std::ios::app);
        } else if (command == "pid") {
            std::ofstream(utf8_path(argument)) << own_id() << "\n";
        } else if (command == "mark") {
            const size_t space = argument.find(' ');
            const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            append_line(argument.substr(space + 1), argument.substr(0, space) + " " + std::to_string(now) + "\n");
        } else if (command == "stderr" || command == "stdout") {
            // Unescaped before the last argument goes in: a Windows path keeps its backslashes.
            write_all(command == "stderr" ? stderr : stdout, replaced(unescape(written), "$last", last) + "\n");
        } else if (command == "stderr-raw" || command == "stdout-raw") {
            write_all(command == "stderr-raw" ? stderr : stdout, replaced(unescape(written), "$last", last));
        } else if (command == "sleep") {
            std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(argument)));
        } else if (command == "hang") {
            std::this_thread::sleep_for(std::chrono::minutes(10));
        } else if (command == "wait-for") {
            wait_for_file(utf8_path(argument), std::chrono::minutes(5));
        } else if (command == "args-to-stderr") {
            std::string text;
            for (const auto& arg : args) text += arg + "|";
            write_all(stderr, text + "\n");
        } else if (command == "args-to-file") {
            std::ofstream out(utf8_path(argument), std::ios::binary);
            for (const auto& arg : args) out << arg << "\n";
        } else if (command == "args-line") {
            append_line(argument, joined(args) + "\n");
        } else if (command == "copy-to-last" && !args.empty()) {
            // Removed first: MinGW's copy_file refuses to overwrite.
            std::error_code ignored;
            fs::remove(utf8_path(args.back()), ignored);
            fs::copy_file(utf8_path(argument), utf8_path(args.back()), ignored);
        } else if (command == "remove-last" && !args.empty()) {
            std::error_code ignored;
            fs::remove(utf8_path(args.back()), ignored);
        } else if (command == "niceness") {
#ifndef _WIN32
            std::ofstream(utf8_path(argument)) << getpriority(PRIO_PROCESS, 0) << "\n";
#endif
        } else if (command == "random-to-last" && !args.empty()) {
            std::mt19937 random(std::random_device{}());
            std::string bytes(std::stoul(argument), '\0');
            for (char& byte : bytes) byte = static_cast<char>(random());
            std::ofstream(utf8_path(args.back()), std::ios::binary) << bytes;
        } else if (command == "ffmpeg" || command == "exec-ffmpeg") {
            std::vector<std::string> full;
            bool placed = false;
            for (const auto& word : words(written)) {
                if (word == "$@") {
                    full.insert(full.end(), args.begin(), args.end());
                    placed = true;
                } else {
                    full.push_back(replaced(word, "$last", last));
                    placed = placed || word.find("$last") != std::string::npos;
                }
            }
            if (!placed) full.insert(full.end(), args.begin(), args.end());
            status = run_program("ffmpeg", full, command == "exec-ffmpeg");
            if (command == "exec-ffmpeg") return status;
        } else if (command == "exit") {
            return argument == "status" ? status : std::atoi(argument.c_str());
        } else if (command == "kill-self") {
            kill_self();
        } else {
            write_all(stderr, "stand-in: unknown step " + command + "\n");
            return 70;
        }
    }
    return 0;
}
