// Start-up of the real program against an empty wxWidgets frame: the time
// from exec to the first window mapped on the X server, and the memory the
// process (with any children it started) holds once idle (PSS, from
// /proc/PID/smaps_rollup, taken once its CPU time has stopped moving).
//
// Both run in alternating rounds under an X server of the bench's own, with
// a home, configuration, cache and runtime folder of its own (no user
// setting is read or written) and every proxy pointing where nothing
// listens (nothing reaches the Internet). One start of each, not counted,
// comes first: the real program then starts as it does for a returning user,
// with its configuration written.
//
// Usage: bench_startup [rounds] [--language en|fr|auto] [--accessibility]
//                      [--no-update-check] [--program PATH] [--anchor PATH]
//   (default 10 rounds, French, no accessibility bus; --accessibility adds a
//   private session bus and AT-SPI bus, as a screen reader's desktop has;
//   --no-update-check turns off the automatic check 1.2 s after start, which
//   otherwise falls inside the idle measurement and fails at once here)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

using namespace tovrelle::bench;
namespace fs = std::filesystem;

namespace {

using Environment = std::vector<std::string>;

std::string setting(const Environment& environment, const std::string& name) {
    for (const auto& entry : environment)
        if (entry.rfind(name + "=", 0) == 0) return entry.substr(name.size() + 1);
    return {};
}

void put(Environment& environment, const std::string& name, const std::string& value) {
    for (auto& entry : environment)
        if (entry.rfind(name + "=", 0) == 0) {
            entry = name + "=" + value;
            return;
        }
    environment.push_back(name + "=" + value);
}

void drop(Environment& environment, const std::string& name) {
    std::erase_if(environment, [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
}

// Starts `command` with `environment`, its output streams to the null
// device. Descriptors without FD_CLOEXEC (the pipes below) stay open in it.
pid_t spawn(const std::vector<std::string>& command, const Environment& environment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv, envp;
    for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, command.front().c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + command.front() + ": " + std::strerror(rc));
    return pid;
}

// A pipe whose write end a child inherits, the read end staying the bench's.
void child_pipe(int fds[2]) {
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The process's fields after its command name (state is field 0 of the result).
std::vector<std::string> stat_fields(pid_t pid) {
    const std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// `root` and every process descending from it.
std::vector<pid_t> process_tree(pid_t root) {
    std::map<pid_t, pid_t> parent_of;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0) continue;
            const auto fields = stat_fields(pid);
            if (fields.size() > 1) parent_of[pid] = std::atoi(fields[1].c_str());
        }
        ::closedir(proc);
    }
    std::vector<pid_t> tree = {root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, parent] : parent_of)
            if (parent == tree[i]) tree.push_back(pid);
    return tree;
}

// CPU ticks (user + system) of the whole tree.
long long tree_cpu_ticks(pid_t root) {
    long long ticks = 0;
    for (const pid_t pid : process_tree(root)) {
        const auto fields = stat_fields(pid);
        if (fields.size() > 12) ticks += std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
    }
    return ticks;
}

struct Memory {
    double pss_mib = 0.0;
    // The pages no other process maps: steadier than PSS, which shares the
    // libraries' pages out among every process of the machine using them.
    double private_mib = 0.0;
};

// The memory of the whole tree.
Memory tree_memory(pid_t root) {
    long long pss_kib = 0, private_kib = 0;
    for (const pid_t pid : process_tree(root)) {
        std::istringstream rollup(read_file("/proc/" + std::to_string(pid) + "/smaps_rollup"));
        for (std::string line; std::getline(rollup, line);) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            const std::string field = line.substr(0, colon);
            const long long kib = std::atoll(line.c_str() + colon + 1);
            if (field == "Pss") pss_kib += kib;
            if (field == "Private_Clean" || field == "Private_Dirty") private_kib += kib;
        }
    }
    return {pss_kib / 1024.0, private_kib / 1024.0};
}

// The X server of the bench: Xvfb on a display it picks itself.
struct OwnDisplay {
    pid_t server = 0;
    std::string name;
    Display* connection = nullptr;

    explicit OwnDisplay(const Environment& environment) {
        int fds[2];
        child_pipe(fds);
        server = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten",
                        "tcp"},
                       environment);
        ::close(fds[1]);
        std::string number;
        char c;
        pollfd wait_for{fds[0], POLLIN, 0};
        while (::poll(&wait_for, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb did not start");
        name = ":" + number;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!(connection = XOpenDisplay(name.c_str()))) {
            if (Clock::now() > deadline) throw std::runtime_error("Xvfb never accepted connections");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The programs started later must not inherit the bench's connection.
        ::fcntl(ConnectionNumber(connection), F_SETFD, FD_CLOEXEC);
        // Every top-level window mapped is told to the bench.
        XSelectInput(connection, DefaultRootWindow(connection), SubstructureNotifyMask);
        XSync(connection, False);
    }
    ~OwnDisplay() {
        if (connection) XCloseDisplay(connection);
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }

    std::optional<pid_t> owner_of(Window window) {
        const Atom pid_atom = XInternAtom(connection, "_NET_WM_PID", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::optional<pid_t> owner;
        if (XGetWindowProperty(connection, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data && count == 1 && format == 32)
            owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        return owner;
    }

    // Waits until `pid` maps a top-level window (menus and tooltips aside);
    // false when it did not within the deadline or ended first.
    bool wait_for_window_of(pid_t pid, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        const int fd = ConnectionNumber(connection);
        while (Clock::now() < deadline) {
            while (XPending(connection)) {
                XEvent event;
                XNextEvent(connection, &event);
                if (event.type != MapNotify || event.xmap.override_redirect) continue;
                if (owner_of(event.xmap.window) == pid) return true;
            }
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
            pollfd readable{fd, POLLIN, 0};
            ::poll(&readable, 1, 50);
        }
        return false;
    }
};

struct Start {
    double seconds = 0.0;
    Memory memory;
};

// Ends `pid` and what it started: politely, then for good.
void end_tree(pid_t pid) {
    const std::vector<pid_t> tree = process_tree(pid);
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (size_t i = 1; i < tree.size(); ++i) ::kill(tree[i], SIGKILL);
}

Start start_once(OwnDisplay& display, const std::string& program, const Environment& environment) {
    const auto begin = Clock::now();
    const pid_t pid = spawn({program}, environment);
    if (!display.wait_for_window_of(pid, std::chrono::seconds(60))) {
        end_tree(pid);
        throw std::runtime_error(program + " showed no window");
    }
    Start start;
    start.seconds = seconds_since(begin);
    // Idle: at least 2 s after the window, then a whole second without CPU
    // time moving (at most 30 s more).
    const auto shown = Clock::now();
    long long ticks = tree_cpu_ticks(pid);
    auto still_since = Clock::now();
    while (Clock::now() - shown < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long long now_ticks = tree_cpu_ticks(pid);
        if (now_ticks != ticks) {
            ticks = now_ticks;
            still_since = Clock::now();
        }
        if (Clock::now() - shown >= std::chrono::seconds(2) && Clock::now() - still_since >= std::chrono::seconds(1))
            break;
    }
    start.memory = tree_memory(pid);
    end_tree(pid);
    // The one-instance lock is the program's to remove; a killed one leaves it.
    return start;
}

struct Arguments {
    int rounds = 10;
    std::string language = "fr";
    bool accessibility = false;
    bool update_check = true;
    std::string program = TOVRELLE_BENCH_PROGRAM;
    std::string anchor = TOVRELLE_BENCH_ANCHOR;
};

Arguments parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--accessibility") arguments.accessibility = true;
        else if (arg == "--no-update-check") arguments.update_check = false;
        else if (arg == "--language" && has_value) arguments.language = argv[++i];
        else if (arg == "--program" && has_value) arguments.program = argv[++i];
        else if (arg == "--anchor" && has_value) arguments.anchor = argv[++i];
        else arguments.rounds = std::max(1, std::atoi(arg.c_str()));
    }
    return arguments;
}

// The environment both programs start with: the bench's own, with every
// folder a setting could come from replaced by the bench's.
Environment isolated_environment(const fs::path& root, const Arguments& arguments) {
    Environment environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE",
                             "XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "WAYLAND_DISPLAY", "GTK_MODULES", "no_proxy",
                             "NO_PROXY", "TOVRELLE_SPEECH_RECORD"})
        drop(environment, name);
    const std::map<std::string, std::string> folders = {{"HOME", "home"},
                                                        {"XDG_CONFIG_HOME", "config"},
                                                        {"XDG_CACHE_HOME", "cache"},
                                                        {"XDG_DATA_HOME", "data"},
                                                        {"XDG_STATE_HOME", "state"},
                                                        {"XDG_RUNTIME_DIR", "runtime"},
                                                        {"APPDATA", "config"},
                                                        {"TMPDIR", "tmp"}};
    for (const auto& [name, folder] : folders) {
        fs::create_directories(root / folder);
        put(environment, name, (root / folder).string());
    }
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        put(environment, name, "http://127.0.0.1:9");
    if (!arguments.accessibility) put(environment, "NO_AT_BRIDGE", "1");
    if (setting(environment, "LANG").empty()) put(environment, "LANG", "C.UTF-8");
    return environment;
}

// The settings the real program starts with, in its own configuration.
void write_settings(const Environment& environment, const Arguments& arguments) {
    const fs::path folder = fs::path(setting(environment, "APPDATA")) / "Tovrelle";
    fs::create_directories(folder);
    std::ofstream(folder / "config.json") << "{\"ui_language\": \"" << arguments.language
                                          << "\", \"check_updates_on_startup\": "
                                          << (arguments.update_check ? "true" : "false") << "}\n";
}

// A private session bus and the AT-SPI bus in it; their process ids.
std::vector<pid_t> start_accessibility_buses(Environment& environment) {
    int fds[2];
    child_pipe(fds);
    const pid_t bus = spawn({"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])},
                            environment);
    ::close(fds[1]);
    std::string address;
    char c;
    pollfd wait_for{fds[0], POLLIN, 0};
    while (::poll(&wait_for, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') address += c;
    ::close(fds[0]);
    if (address.empty()) throw std::runtime_error("dbus-daemon did not start");
    put(environment, "DBUS_SESSION_BUS_ADDRESS", address);
    const pid_t launcher = spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, environment);
    // Up once it has started its own bus daemon.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (process_tree(launcher).size() < 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return {launcher, bus};
}

}  // namespace

int main(int argc, char** argv) {
    const Arguments arguments = parse(argc, argv);
    return run_in_temporary_folder("startup", [&](const fs::path& folder) {
        Environment environment = isolated_environment(folder, arguments);
        OwnDisplay display(environment);
        put(environment, "DISPLAY", display.name);
        std::vector<pid_t> buses;
        if (arguments.accessibility) buses = start_accessibility_buses(environment);
        write_settings(environment, arguments);

        start_once(display, arguments.program, environment);
        start_once(display, arguments.anchor, environment);
        std::vector<double> program_times, anchor_times, program_memory, anchor_memory, program_private,
            anchor_private;
        for (int round = 0; round < arguments.rounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                const bool program_turn = (side == 0) == (round % 2 == 0);
                const Start start =
                    start_once(display, program_turn ? arguments.program : arguments.anchor, environment);
                (program_turn ? program_times : anchor_times).push_back(start.seconds);
                (program_turn ? program_memory : anchor_memory).push_back(start.memory.pss_mib);
                (program_turn ? program_private : anchor_private).push_back(start.memory.private_mib);
                std::fprintf(stderr, "round %d %-8s %6.1f ms  PSS %6.1f MiB  private %6.1f MiB\n", round + 1,
                             program_turn ? "program" : "anchor", start.seconds * 1000, start.memory.pss_mib,
                             start.memory.private_mib);
            }
        }
        for (const pid_t pid : buses) end_tree(pid);

        const double program_time = median(program_times), anchor_time = median(anchor_times);
        const double program_pss = median(program_memory), anchor_pss = median(anchor_memory);
        std::printf("start-up to the first window (median of %d, language %s%s%s)\n", arguments.rounds,
                    arguments.language.c_str(), arguments.accessibility ? ", accessibility bus" : "",
                    arguments.update_check ? "" : ", no update check");
        std::printf("  program %7.1f ms   empty frame %7.1f ms   ratio %.2f\n", program_time * 1000,
                    anchor_time * 1000, program_time / anchor_time);
        std::printf("idle memory (PSS of the process and its children)\n");
        std::printf("  program %7.1f MiB  empty frame %7.1f MiB  ratio %.2f\n", program_pss, anchor_pss,
                    program_pss / anchor_pss);
        const double program_own = median(program_private), anchor_own = median(anchor_private);
        std::printf("  private %7.1f MiB  empty frame %7.1f MiB  ratio %.2f\n", program_own, anchor_own,
                    program_own / anchor_own);
        std::printf("load average: %s", read_file("/proc/loadavg").c_str());
    });
}
