// Adding 1,000 small files as the main window does (collected from a folder,
// then probed several at a time by the resident probe helpers, started fresh
// for each round as in a newly opened window) against a plain sequential
// ffprobe loop with the same arguments, measured in alternating rounds of one run.
// It also prints the most probe helpers that ran at once.
//
// Usage: bench_add_files [file_count] [rounds] [probe_workers]
//        bench_add_files [file_count] workers   (adding only, with 1, 2 and 4 probe threads)
//        bench_add_files [file_count] idle      (the helpers' memory once the files are in, and after they sat idle)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/media/media_paths.h"
#include "core/media/parallel_probe.h"
#include "core/media/probe_worker.h"
#include "core/base/process.h"

namespace fs = std::filesystem;
using namespace tovrelle;
using namespace tovrelle::bench;

namespace {


void make_files(const fs::path& folder, int count) {
    const fs::path seeds = folder.parent_path() / "seeds";
    fs::create_directories(seeds);
    const std::vector<fs::path> kinds = {seeds / "tone.mp3", seeds / "clip.mkv", seeds / "picture.png"};
    make_media({"-f", "lavfi", "-i", "sine=duration=1", kinds[0].string()});
    make_media({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10:duration=1", "-f", "lavfi", "-i",
                "sine=duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", kinds[1].string()});
    make_media({"-f", "lavfi", "-i", "testsrc2=size=64x64:rate=1", "-frames:v", "1", kinds[2].string()});
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const fs::path& seed = kinds[static_cast<size_t>(i) % kinds.size()];
        fs::copy_file(seed, folder / ("file_" + std::to_string(i) + seed.extension().string()));
    }
}


unsigned g_workers = 0;
size_t g_peak_helpers = 0;  // the most helpers alive at once in any round

double add_like_the_window(const fs::path& folder) {
    const auto start = Clock::now();
    const auto collected = collect_media_paths({folder.string()});
    std::vector<std::string> paths;
    for (const auto& entry : collected) paths.push_back(entry.path);
    const FileProber prober;
    if (!prober.workers()) throw std::runtime_error("the probe helper is not built beside this benchmark");
    const auto records = probe_files_in_order(prober, paths, g_workers);
    if (records.size() != paths.size()) throw std::runtime_error("lost records");
    const double took = seconds_since(start);
    g_peak_helpers = std::max(g_peak_helpers, prober.workers()->peak_running_count());
    return took;
}

double plain_ffprobe_loop(const fs::path& folder) {
    const auto start = Clock::now();
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto run = run_and_capture(get_ffprobe_path(), build_probe_arguments(entry.path().string()),
                                         std::chrono::seconds(30));
        if (run.exit_code != 0) throw std::runtime_error("ffprobe failed");
    }
    return seconds_since(start);
}


// Proportional set size of one process in KiB (0 once it is gone).
long pss_kib(std::int64_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> value;
            return value;
        }
        rollup.ignore(1 << 20, '\n');
    }
    return 0;
}

double helpers_pss_mib(const ProbeWorkerPool& pool) {
    long total = 0;
    for (const auto pid : pool.idle_worker_ids()) total += pss_kib(pid);
    return static_cast<double>(total) / 1024.0;
}

// The window's prober stays alive after adding: its helpers are what an idle
// window keeps. They are counted once the files are in, then again once the
// idle limit has passed (waited for by polling with a deadline, as a user's
// idle window would simply sit).
int helpers_when_idle(const fs::path& folder) {
    const auto collected = collect_media_paths({folder.string()});
    std::vector<std::string> paths;
    for (const auto& entry : collected) paths.push_back(entry.path);
    const FileProber prober;
    if (!prober.workers()) throw std::runtime_error("the probe helper is not built beside this benchmark");
    probe_files_in_order(prober, paths, g_workers);
    const auto& pool = *prober.workers();
    std::printf("files %zu, probe threads %u: peak helpers %zu (limit %zu)\n", paths.size(), g_workers,
                pool.peak_running_count(), MAX_PROBE_HELPERS);
    std::printf("  right after adding: %zu helper(s) alive, %.1f MiB PSS\n", pool.running_count(),
                helpers_pss_mib(pool));
    const auto idle_since = Clock::now();
    const auto limit = ProbeHelperLimits{}.idle_timeout;
    while (pool.running_count() > 0 && Clock::now() - idle_since < limit + std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::printf("  after %.1f s idle (limit %lld s): %zu helper(s) alive, %.1f MiB PSS\n", seconds_since(idle_since),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(limit).count()),
                pool.running_count(), helpers_pss_mib(pool));
    return pool.running_count() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 1;
    g_workers = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : default_probe_workers();
    const testing::TempFolder temporary("tovrelle-bench-add");
    const fs::path root = temporary.path();
    const fs::path folder = root / "media";
    make_files(folder, count);

    if (argc > 2 && std::string(argv[2]) == "workers") {
        // One helper per probe thread: is more than one worth its start-up?
        for (const unsigned workers : {1u, 2u, 4u}) {
            g_workers = workers;
            std::vector<double> times;
            for (int round = 0; round < 3; ++round) times.push_back(add_like_the_window(folder));
            std::printf("files %d, probe workers %u: adding %.3f s (median of 3), peak helpers %zu\n", count, workers,
                        median(times), g_peak_helpers);
            g_peak_helpers = 0;
        }
        fs::remove_all(root);
        return 0;
    }

    if (argc > 2 && std::string(argv[2]) == "idle") {
        const int status = helpers_when_idle(folder);
        fs::remove_all(root);
        return status;
    }

    std::vector<double> window, plain, ratios;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which side goes first so machine load falls on both.
        double ours, theirs;
        if (round % 2 == 0) {
            ours = add_like_the_window(folder);
            theirs = plain_ffprobe_loop(folder);
        } else {
            theirs = plain_ffprobe_loop(folder);
            ours = add_like_the_window(folder);
        }
        window.push_back(ours);
        plain.push_back(theirs);
        ratios.push_back(ours / theirs);
        std::printf("round %d: adding %.2f s, plain ffprobe loop %.2f s, ratio %.3f\n", round + 1, ours, theirs,
                    ours / theirs);
    }
    std::printf("files %d, probe workers %u, peak helpers at once %zu (limit %zu)\n", count, g_workers,
                g_peak_helpers, MAX_PROBE_HELPERS);
    std::printf("median: adding %.2f s, plain ffprobe loop %.2f s, ratio %.3f (goal <= 0.05)\n", median(window),
                median(plain), median(ratios));
    fs::remove_all(root);
    return 0;
}
