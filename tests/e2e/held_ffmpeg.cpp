// A converter that holds its run until the test lets it go, so that a test
// which must see a run under way (progress, a stop, a question asked during
// it) sees the same thing on any machine, however fast.
//
// Put first on the program's PATH under the name "ffmpeg". For a conversion
// (an "-i" input and an output last) it reads the input's length with
// ffprobe, prints ffmpeg's "Duration:" line, creates the output and reports
// progress up to half the length over a few seconds, writing to the output
// as it goes; then it says so in the hold folder and waits, silent, until the
// release file appears, and then runs the real ffmpeg with the same
// arguments. Any other command, and every run once released, goes straight
// to the real ffmpeg.
//
//   TOVRELLE_HELD_FFMPEG_DIR   hold folder: "release" in it lets every run go;
//                              each held run writes "held-<pid>" (its output path)
//   TOVRELLE_HELD_FFMPEG_REAL  the real ffmpeg
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Progress climbs to this share of the length, then the run holds.
constexpr double HELD_SHARE = 0.5;
constexpr int RAMP_STEPS = 20;
constexpr auto RAMP_STEP = 200ms;
// A test that never releases its runs must not leave them behind for good.
constexpr auto HOLD_LIMIT = 10min;

const char* required_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) {
        std::fprintf(stderr, "held ffmpeg: %s is not set\n", name);
        std::exit(2);
    }
    return value;
}

[[noreturn]] void run_real(const std::string& real, char** argv) {
    std::vector<char*> args{const_cast<char*>(real.c_str())};
    for (char** arg = argv + 1; *arg; ++arg) args.push_back(*arg);
    args.push_back(nullptr);
    ::execv(real.c_str(), args.data());
    std::perror("held ffmpeg: cannot run the real ffmpeg");
    std::_Exit(127);
}

// The input's length in seconds as ffprobe (beside the real ffmpeg) reads it.
std::optional<double> probed_seconds(const fs::path& ffprobe, const std::string& input) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        const std::string program = ffprobe.string();
        ::execl(program.c_str(), program.c_str(), "-v", "error", "-show_entries", "format=duration", "-of",
                "default=noprint_wrappers=1:nokey=1", input.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !(seconds > 0)) return std::nullopt;
    return seconds;
}

std::string clock_text(double seconds) {
    const long long centis = static_cast<long long>(seconds * 100);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", centis / 360000, centis / 6000 % 60,
                  centis / 100 % 60, centis % 100);
    return text;
}

bool is_there(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path hold_dir = required_env("TOVRELLE_HELD_FFMPEG_DIR");
    const std::string real = required_env("TOVRELLE_HELD_FFMPEG_REAL");
    const fs::path release = hold_dir / "release";

    std::string input;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "-i") {
            input = argv[i + 1];
            break;
        }
    }
    const std::string output = argc > 1 ? argv[argc - 1] : "";
    if (is_there(release) || input.empty() || output.empty() || output.front() == '-' || output == input) {
        run_real(real, argv);
    }
    // Gone with the program that started it, whatever becomes of the test.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);

    const double length = probed_seconds(fs::path(real).parent_path() / "ffprobe", input).value_or(60.0);
    std::fprintf(stderr, "Input #0, from '%s':\n  Duration: %s, start: 0.000000, bitrate: N/A\n", input.c_str(),
                 clock_text(length).c_str());
    std::fprintf(stderr, "Output #0, to '%s':\n", output.c_str());
    const int file = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) {
        std::fprintf(stderr, "%s: cannot be opened for writing\n", output.c_str());
        return 1;
    }
    const std::string block(4096, '\0');
    for (int step = 1; step <= RAMP_STEPS; ++step) {
        if (::write(file, block.data(), block.size()) < 0) {
            std::fprintf(stderr, "av_interleaved_write_frame(): No space left on device\n");
            return 1;
        }
        std::fprintf(stderr, "size=%8lldKiB time=%s bitrate= 128.0kbits/s speed=1.00x\n",
                     static_cast<long long>(step) * 4, clock_text(length * HELD_SHARE * step / RAMP_STEPS).c_str());
        std::this_thread::sleep_for(RAMP_STEP);
    }
    ::close(file);

    std::ofstream(hold_dir / ("held-" + std::to_string(::getpid()))) << output << "\n";
    const auto give_up = std::chrono::steady_clock::now() + HOLD_LIMIT;
    while (!is_there(release)) {
        if (std::chrono::steady_clock::now() > give_up) {
            std::fprintf(stderr, "held ffmpeg: never released\n");
            return 1;
        }
        std::this_thread::sleep_for(100ms);
    }
    run_real(real, argv);
}
