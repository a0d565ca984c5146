// One conversion through ConversionTask against the plain ffmpeg command with
// the very same arguments (spawned directly, error stream drained). The ratio
// is the cost of the engine around ffmpeg: the process layer, reading every
// progress line, and the ffprobe run of the truncation check. Both sides run
// in alternating rounds of one run, so machine load hits both.
//
// Usage: bench_convert [source_seconds] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/convert/conversion.h"
#include "core/formats/formatting.h"
#include "core/base/logger.h"
#include "core/media/probe.h"
#include "core/base/process.h"

namespace fs = std::filesystem;
using namespace tovrelle;
using bench::Clock;
using bench::make_media;
using bench::median;
using bench::plain_ffmpeg;
using bench::seconds_since;

int main(int argc, char** argv) {
    const int source_seconds = argc > 1 ? std::max(6, std::atoi(argv[1])) : 30;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // The missing bin/ folder warns once per task; only failures matter here.
    spdlog::set_level(spdlog::level::err);

    const testing::TempFolder temporary("tovrelle_bench_convert");
    const fs::path folder = temporary.path();
    int exit_status = 0;
    try {
        const fs::path source = folder / "tone.flac";
        make_media({"-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(source_seconds), "-ac", "2",
                    "-metadata", "title=Bench", source.string()});
        const MediaMetadata item = FileProber().analyze(source.string());
        Json settings = normalize_format_settings("mp3", Json::object());
        settings["ffmpeg_threads"] = "auto";
        settings["preserve_metadata"] = true;

        ConversionOptions engine_options;
        engine_options.output_path = folder / "engine.mp3";
        ConversionOptions plain_options;
        plain_options.output_path = folder / "plain.mp3";
        const std::vector<std::string> plain_command =
            ConversionTask(item, "mp3", settings, plain_options).build_command();

        std::vector<double> engine_times, plain_times, probe_times;
        int progress_reports = 0;
        for (int round = 0; round < rounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                const bool engine_turn = (side == 0) == (round % 2 == 0);
                const auto start = Clock::now();
                if (engine_turn) {
                    ConversionTask task(item, "mp3", settings, engine_options);
                    task.run([&](int) { ++progress_reports; });
                    engine_times.push_back(seconds_since(start));
                    // The truncation check's ffprobe run alone, timed apart.
                    const auto probe_start = Clock::now();
                    task._probe_duration(engine_options.output_path);
                    probe_times.push_back(seconds_since(probe_start));
                } else {
                    if (plain_ffmpeg(plain_command) != 0) throw std::runtime_error("plain ffmpeg failed");
                    plain_times.push_back(seconds_since(start));
                }
            }
        }
        const double engine_median = median(engine_times);
        const double plain_median = median(plain_times);
        std::printf("conversion of a %d s FLAC tone to MP3 (192k, tags kept), median of %d rounds\n", source_seconds,
                    rounds);
        std::printf("  ConversionTask.run:   %.3f s  (%d progress reports per run)\n", engine_median,
                    progress_reports / rounds);
        std::printf("    of which the truncation check's ffprobe: %.3f s\n", median(probe_times));
        std::printf("  plain ffmpeg command: %.3f s\n", plain_median);
        std::printf("  ratio ConversionTask / plain: %.3f\n", engine_median / plain_median);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_convert: %s\n", failure.what());
        exit_status = 1;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return exit_status;
}
