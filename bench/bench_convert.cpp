// One conversion through ConversionTask against the plain ffmpeg command with
// the very same arguments (spawned directly, error stream drained). The ratio
// is the cost of the engine around ffmpeg: the process layer, reading every
// progress line and the truncation check (which reads ffmpeg's own closing
// report and runs no second process). Both sides run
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
using namespace tovrelle::bench;

int main(int argc, char** argv) {
    const int source_seconds = int_argument(argc, argv, 1, 30, 6);
    const int rounds = int_argument(argc, argv, 2, 5, 1);
    return run_in_temporary_folder("bench_convert", [&](const fs::path& folder) {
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

        int progress_reports = 0;
        const SideBySide times = side_by_side(
            rounds,
            [&] {
                ConversionTask task(item, "mp3", settings, engine_options);
                task.run([&](int) { ++progress_reports; });
            },
            [&] {
                if (plain_ffmpeg(plain_command) != 0) throw std::runtime_error("plain ffmpeg failed");
            });
        // What a probe of the output would add to each run, timed apart: the
        // truncation check runs one only when ffmpeg reported no length.
        std::vector<double> probe_times;
        const ConversionTask probe_task(item, "mp3", settings, engine_options);
        for (int round = 0; round < rounds; ++round) {
            const auto start = Clock::now();
            probe_task._probe_duration(engine_options.output_path);
            probe_times.push_back(seconds_since(start));
        }
        std::printf("conversion of a %d s FLAC tone to MP3 (192k, tags kept), median of %d rounds\n", source_seconds,
                    rounds);
        std::printf("  ConversionTask.run:   %.3f s  (%d progress reports per run)\n", times.engine,
                    progress_reports / rounds);
        std::printf("    a probe of the output (not run by the check): %.3f s\n", median(probe_times));
        std::printf("  plain ffmpeg command: %.3f s\n", times.plain);
        std::printf("  ratio ConversionTask / plain: %.3f\n", times.ratio());
    });
}
