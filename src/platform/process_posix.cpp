// POSIX half of the process layer: fork and exec with pipes, no shell.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/process_platform.h"

namespace tovrelle::platform {

using std::chrono::milliseconds;

namespace {

// The argument vector exec takes, the program's own name first; built
// before fork, since between fork and exec nothing may allocate.
class ExecArguments {
public:
    ExecArguments(const std::filesystem::path& program, const std::vector<std::string>& args) {
        texts_.reserve(args.size() + 1);
        texts_.push_back(program.native());
        texts_.insert(texts_.end(), args.begin(), args.end());
        for (auto& text : texts_) pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    ExecArguments(const ExecArguments&) = delete;
    ExecArguments& operator=(const ExecArguments&) = delete;
    char* const* data() const { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A program name without a folder is found on the search path here, in the
// parent, so that "not found" is reported plainly instead of by exec.
std::optional<std::filesystem::path> resolve_program(const std::filesystem::path& program) {
    if (program.has_parent_path()) return program;
    const char* path_env = std::getenv("PATH");
    const std::string search = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= search.size()) {
        size_t end = search.find(':', begin);
        if (end == std::string::npos) end = search.size();
        const std::string folder = search.substr(begin, end - begin);
        const std::filesystem::path candidate = (folder.empty() ? "." : folder) / program;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

struct PipeEnds {
    int parent = -1;
    int child = -1;
};

// `for_child_reading`: the child reads (standard input) or writes.
PipeEnds open_stream(StreamMode mode, bool for_child_reading) {
    PipeEnds ends;
    if (mode == StreamMode::discard) {
        ends.child = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (ends.child < 0) throw std::system_error(errno, std::generic_category());
        return ends;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
    if (for_child_reading) {
        ends.child = fds[0];
        ends.parent = fds[1];
    } else {
        ends.parent = fds[0];
        ends.child = fds[1];
    }
    return ends;
}

int decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

// Runs the starts of children that must end with the program, not with the
// thread asking for them: Linux sends the death signal when the thread that
// forked ends, so they are forked on this one thread, which lives until the
// program ends (it is never stopped or destroyed, so no static destructor
// can outlive it).
class LastingStarterThread {
public:
    static LastingStarterThread& instance() {
        static LastingStarterThread* const starter = new LastingStarterThread;
        return *starter;
    }

    // Runs `task` on the lasting thread and waits for it; its failure is
    // rethrown here.
    void run(const std::function<void()>& task) {
        std::packaged_task<void()> job(task);
        std::future<void> done = job.get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
        done.get();
    }

private:
    LastingStarterThread() {
        std::thread([this] {
            while (true) {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !jobs_.empty(); });
                std::packaged_task<void()> job = std::move(jobs_.front());
                jobs_.pop_front();
                lock.unlock();
                job();
            }
        }).detach();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> jobs_;
};

}  // namespace

std::int64_t OsChild::id() const { return pid; }

void OsChild::start(const std::filesystem::path& program, const std::vector<std::string>& args) {
#ifdef __linux__
    if (options.ends_with == ProcessOptions::EndsWith::program) {
        LastingStarterThread::instance().run([&] { start_here(program, args); });
        return;
    }
#endif
    start_here(program, args);
}

void OsChild::start_here(const std::filesystem::path& program, const std::vector<std::string>& args) {
    const auto resolved = resolve_program(program);
    if (!resolved) throw StartFailure(std::strerror(ENOENT));

    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are allowed.
    ExecArguments argv(program, args);
    const std::string exec_path = resolved->string();

    PipeEnds in, out, err;
    int report[2] = {-1, -1};
    try {
        in = open_stream(options.stdin_mode, true);
        out = open_stream(options.stdout_mode, false);
        err = open_stream(options.stderr_mode, false);
        if (::pipe2(report, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
    } catch (const std::system_error& e) {
        for (int* fd : {&in.parent, &in.child, &out.parent, &out.child, &err.parent, &err.child}) close_fd(*fd);
        throw StartFailure(e.code().message());
    }

    const pid_t parent_pid = ::getpid();
    const bool die_with_parent = options.ends_with != ProcessOptions::EndsWith::nothing;
    const bool lower_priority = options.lower_priority;
    // vfork, not fork: a fork copies the page tables of this whole process
    // (a window, its toolkit, every batch thread) and leaves every page
    // copy-on-write, so each converter started made every thread, the
    // window's among them, fault on its own memory again. The child shares
    // this memory until it execs, so it only makes system calls, and every
    // signal stays blocked until it has put our handlers back to the default.
    sigset_t all_signals, previous_mask;
    sigfillset(&all_signals);
    ::pthread_sigmask(SIG_SETMASK, &all_signals, &previous_mask);
    const pid_t child = ::vfork();
    if (child == 0) {
#ifdef __linux__
        if (die_with_parent) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The parent may have gone between fork and prctl.
            if (::getppid() != parent_pid) ::_exit(127);
        }
#else
        (void)die_with_parent;
        (void)parent_pid;
#endif
        // A blocked or ignored signal in the parent must not carry over, nor
        // may a handler of ours run in the child.
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            struct sigaction current {};
            if (::sigaction(signal_number, nullptr, &current) != 0) continue;
            if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN)
                ::sigaction(signal_number, &default_action, nullptr);
        }
        ::sigaction(SIGPIPE, &default_action, nullptr);
        ::sigaction(SIGINT, &default_action, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Its own process group, so that ending it also ends whatever it
        // started (a wrapper script's ffprobe, a shell's children).
        ::setpgid(0, 0);

        if (::dup2(in.child, 0) < 0 || ::dup2(out.child, 1) < 0 || ::dup2(err.child, 2) < 0) {
            const int error = errno;
            [[maybe_unused]] auto n = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        if (lower_priority) {
            errno = 0;
            [[maybe_unused]] const int niceness = ::nice(10);  // a refusal leaves the priority as it was
        }
#if defined(__linux__) && defined(SYS_close_range)
        // Descriptors opened elsewhere without close-on-exec stay out of the child.
        ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
#endif
        ::execv(exec_path.c_str(), argv.data());
        const int error = errno;
        [[maybe_unused]] auto n = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }

    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    // Also from this side, so a kill sent before the child ran its own
    // setpgid still finds the group.
    if (child > 0) ::setpgid(child, child);
    close_fd(in.child);
    close_fd(out.child);
    close_fd(err.child);
    close_fd(report[1]);
    if (child < 0) {
        close_fd(in.parent);
        close_fd(out.parent);
        close_fd(err.parent);
        close_fd(report[0]);
        throw StartFailure(std::strerror(fork_error));
    }

    int exec_error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &exec_error, sizeof exec_error);
    } while (got < 0 && errno == EINTR);
    close_fd(report[0]);
    if (got > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        close_fd(in.parent);
        close_fd(out.parent);
        close_fd(err.parent);
        throw StartFailure(std::strerror(exec_error));
    }

    pid = child;
#if defined(__linux__) && defined(SYS_pidfd_open)
    pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
#endif
    stdin_fd = in.parent;
    stdout_fd = out.parent;
    stderr_fd = err.parent;
    is_started = true;
}

namespace {

// What the intermediate child and the program's child tell the starter.
struct DetachReport {
    int kind;  // 0: the program's process id follows; 1: an errno value follows
    long long value;
};

[[noreturn]] void report_and_exit(int fd, int kind, long long value) {
    const DetachReport report{kind, value};
    [[maybe_unused]] auto n = ::write(fd, &report, sizeof report);
    ::_exit(127);
}

}  // namespace

std::int64_t start_detached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    if (!program.is_absolute()) throw StartFailure(std::strerror(ENOENT));
    ExecArguments argv(program, args);
    const std::string exec_path = program.native();

    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) throw StartFailure(std::strerror(errno));

    // Two forks: the program's parent ends at once, so the program is never
    // this process's child (no zombie, no death signal tied to a thread) and,
    // not being a session leader, can never take a controlling terminal.
    const pid_t middle = ::fork();
    if (middle == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction default_action {};
        default_action.sa_handler = SIG_DFL;
        for (const int signal_number : {SIGPIPE, SIGINT, SIGHUP, SIGCHLD}) ::sigaction(signal_number, &default_action, nullptr);
        if (::setsid() < 0) report_and_exit(report[1], 1, errno);
        const pid_t program_pid = ::fork();
        if (program_pid < 0) report_and_exit(report[1], 1, errno);
        if (program_pid > 0) report_and_exit(report[1], 0, program_pid);  // its exit status is not read

        const int null_device = ::open("/dev/null", O_RDWR);
        if (null_device < 0 || ::dup2(null_device, 0) < 0 || ::dup2(null_device, 1) < 0 ||
            ::dup2(null_device, 2) < 0)
            report_and_exit(report[1], 1, errno);
        if (null_device > 2) ::close(null_device);
#if defined(__linux__) && defined(SYS_close_range)
        ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
#endif
        ::execv(exec_path.c_str(), argv.data());
        report_and_exit(report[1], 1, errno);
    }
    const int fork_error = errno;
    close_fd(report[1]);
    if (middle < 0) {
        close_fd(report[0]);
        throw StartFailure(std::strerror(fork_error));
    }
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }

    // The middle child's report (the program's id or its own failure), then
    // end of stream once exec succeeded, or the program's exec failure.
    std::int64_t program_pid = 0;
    int failure = 0;
    DetachReport message{};
    while (true) {
        ssize_t got;
        do {
            got = ::read(report[0], &message, sizeof message);
        } while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(sizeof message)) break;
        if (message.kind == 0) {
            program_pid = message.value;
        } else {
            failure = static_cast<int>(message.value);
            break;
        }
    }
    close_fd(report[0]);
    if (failure != 0) throw StartFailure(std::strerror(failure));
    if (program_pid <= 0) throw StartFailure(std::strerror(ECHILD));
    return program_pid;
}

bool OsChild::kill() {
    std::lock_guard lock(mutex);
    // Checked under the lock that reaping takes, so the pid cannot have been
    // handed to another process meanwhile.
    if (!is_started || reaped) return false;
    // The group first: the child may have started helpers of its own.
    ::kill(-pid, SIGKILL);
    return ::kill(pid, SIGKILL) == 0;
}

void OsChild::try_reap_locked() {
    if (!is_started || reaped) return;
    int raw = 0;
    pid_t done;
    do {
        done = ::waitpid(pid, &raw, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == pid) {
        reaped = true;
        status = decode_status(raw);
    } else if (done < 0 && errno == ECHILD) {
        // Reaped behind our back (a SIGCHLD handler set to ignore): unknown status.
        reaped = true;
        status = -1;
    }
}

void OsChild::block_until_exit() {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

bool OsChild::wait_exit_for(milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto ended = [&] {
        siginfo_t info{};
        info.si_pid = 0;
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0) {
            return errno == ECHILD;
        }
        return info.si_pid != 0;
    };
    int fd;
    {
        std::lock_guard lock(mutex);
        if (reaped) return true;
        fd = pidfd;
    }
    if (fd >= 0) {
        // The pidfd turns readable when the child ends.
        while (true) {
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{fd, POLLIN, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
            if (ready > 0) return true;
            if (ready == 0) return ended();
            if (errno != EINTR) break;
        }
    }
    auto step = std::chrono::microseconds(100);
    while (!ended()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(step, deadline - now));
        step = std::min(step * 2, std::chrono::microseconds(10000));
    }
    return true;
}

OsChild::PumpResult OsChild::pump(std::optional<milliseconds> timeout) {
    pollfd entries[2];
    int* owners[2];
    nfds_t count = 0;
    if (stdout_fd >= 0) {
        entries[count] = {stdout_fd, POLLIN, 0};
        owners[count++] = &stdout_fd;
    }
    if (stderr_fd >= 0) {
        entries[count] = {stderr_fd, POLLIN, 0};
        owners[count++] = &stderr_fd;
    }
    if (count == 0) {
        stdout_eof = stderr_eof = true;
        return PumpResult::all_closed;
    }
    const auto deadline = timeout ? std::optional(std::chrono::steady_clock::now() + *timeout) : std::nullopt;
    int ready;
    while (true) {
        int wait_ms = -1;
        if (deadline) {
            const auto left =
                std::chrono::duration_cast<milliseconds>(*deadline - std::chrono::steady_clock::now());
            wait_ms = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        ready = ::poll(entries, count, wait_ms);
        if (ready >= 0 || errno != EINTR) break;
    }
    if (ready == 0) return PumpResult::timed_out;
    if (ready < 0) {
        // Nothing sensible can be read any more; treat the streams as ended.
        close_fd(stdout_fd);
        close_fd(stderr_fd);
        stdout_eof = stderr_eof = true;
        return PumpResult::all_closed;
    }
    char buffer[65536];
    for (nfds_t i = 0; i < count; ++i) {
        if (entries[i].revents == 0) continue;
        int& fd = *owners[i];
        const bool is_stderr = owners[i] == &stderr_fd;
        ssize_t got;
        do {
            got = ::read(fd, buffer, sizeof buffer);
        } while (got < 0 && errno == EINTR);
        if (got > 0) {
            if (is_stderr) {
                stderr_pending.append(buffer, static_cast<size_t>(got));
            } else {
                stdout_pending.append(buffer, static_cast<size_t>(got));
            }
            continue;
        }
        close_fd(fd);
        if (is_stderr) {
            stderr_eof = true;
        } else {
            stdout_eof = true;
        }
    }
    return PumpResult::progressed;
}

bool OsChild::write_stdin(std::string_view bytes) {
    if (stdin_fd < 0) return false;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL does not exist for pipes; block SIGPIPE for this thread instead.
        sigset_t pipe_set, previous;
        sigemptyset(&pipe_set);
        sigaddset(&pipe_set, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_set, &previous);
        const ssize_t written = ::write(stdin_fd, bytes.data(), bytes.size());
        const int error = errno;
        if (written < 0 && error == EPIPE) {
            // Consume the pending SIGPIPE so it is not delivered once unblocked.
            const timespec zero{0, 0};
            ::sigtimedwait(&pipe_set, nullptr, &zero);
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (written < 0) {
            if (error == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

void OsChild::close_stdin() { close_fd(stdin_fd); }

void OsChild::close_streams() {
    close_fd(stdin_fd);
    close_fd(stdout_fd);
    close_fd(stderr_fd);
    close_fd(pidfd);
}

}  // namespace tovrelle::platform

