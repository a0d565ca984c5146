// Probing 200 small files with FileProber against a bare loop that starts
// ffprobe with the same arguments and only drains its output. The ratio is the
// cost of the process layer plus reading the report into a record; the two
// are measured in alternating rounds of one run, so machine load hits both.
//
// Usage: bench_probe [file_count] [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/base/logger.h"
#include "core/media/probe.h"
#include "core/base/process.h"

namespace fs = std::filesystem;
using namespace tovrelle;
using namespace tovrelle::bench;

namespace {


// A few kinds of small file, copied up to `count` files.
std::vector<std::string> make_files(const fs::path& folder, int count) {
    const fs::path tone = folder / "seed_tone.mp3";
    const fs::path video = folder / "seed_video.mkv";
    const fs::path image = folder / "seed_image.png";
    make_media({"-f", "lavfi", "-i", "sine=duration=1", "-metadata", "title=Tone", tone.string()});
    make_media({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10:duration=1", "-f", "lavfi", "-i",
                "sine=duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                video.string()});
    make_media({"-f", "lavfi", "-i", "testsrc2=size=64x64:rate=1", "-frames:v", "1", image.string()});
    const std::vector<fs::path> seeds = {tone, video, image};
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const fs::path& seed = seeds[i % seeds.size()];
        const fs::path copy = folder / ("file_" + std::to_string(i) + seed.extension().string());
        fs::copy_file(seed, copy);
        files.push_back(copy.string());
    }
    return files;
}

// The least a caller can do: spawn, drain standard output, reap.
void plain_ffprobe(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> command = {program};
    command.insert(command.end(), args.begin(), args.end());
    bench::plain_run(command, STDOUT_FILENO);
}


}  // namespace

int main(int argc, char** argv) {
    const int file_count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // Only failures: the missing-bundle warning would repeat for every seed file.
    spdlog::set_level(spdlog::level::err);

    const testing::TempFolder temporary("tovrelle_bench_probe");
    const fs::path folder = temporary.path();
    int exit_status = 0;
    try {
        const std::vector<std::string> files = make_files(folder, file_count);
        const std::string ffprobe = get_ffprobe_path().string();
        const FileProber prober;

        std::vector<double> prober_times;
        std::vector<double> plain_times;
        size_t tracks_seen = 0;
        for (int round = 0; round < rounds; ++round) {
            // Alternate which side goes first, so neither always gets a warm cache.
            for (int side = 0; side < 2; ++side) {
                const bool prober_turn = (side == 0) == (round % 2 == 0);
                const auto start = Clock::now();
                if (prober_turn) {
                    for (const auto& file : files) {
                        const MediaMetadata meta = prober.analyze(file);
                        tracks_seen += meta.audio_tracks.size() + meta.video_tracks.size();
                    }
                    prober_times.push_back(seconds_since(start));
                } else {
                    for (const auto& file : files) plain_ffprobe(ffprobe, build_probe_arguments(file));
                    plain_times.push_back(seconds_since(start));
                }
            }
        }
        std::sort(prober_times.begin(), prober_times.end());
        std::sort(plain_times.begin(), plain_times.end());
        const double prober_median = prober_times[prober_times.size() / 2];
        const double plain_median = plain_times[plain_times.size() / 2];
        std::printf("probe of %d files, median of %d rounds (tracks read per round: %zu)\n",
                    file_count, rounds, tracks_seen / rounds);
        std::printf("  FileProber.analyze:  %.3f s  (%.2f ms per file)\n", prober_median,
                    prober_median * 1000 / file_count);
        std::printf("  plain ffprobe loop:  %.3f s  (%.2f ms per file)\n", plain_median,
                    plain_median * 1000 / file_count);
        std::printf("  ratio FileProber / plain: %.3f\n", prober_median / plain_median);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_probe: %s\n", failure.what());
        exit_status = 1;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return exit_status;
}
