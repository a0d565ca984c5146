// Wall time of 16 short conversions through BatchConversionManager at
// concurrency 2 (or the one given), against `xargs -P2` (the same) running the very same ffmpeg argument
// vectors. The ratio is the manager's own cost: threads, callbacks, progress
// parsing and the controller's waits. The machine is shared, so each side
// runs in several rounds, in alternating order, and the ratios of the rounds are compared by their median.
//
//   bench_batch [seconds per source = 4] [conversions = 16] [rounds = 5] [concurrency = 2]
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/batch/batch_manager.h"
#include "core/formats/formatting.h"
#include "core/base/logger.h"
#include "core/base/process.h"
#include "core/media/probe.h"

using namespace tovrelle;
using namespace tovrelle::bench;

namespace {


// CPU seconds used by this process's own threads (its children excluded).
double own_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}


void empty_folder(const std::filesystem::path& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

void run_checked(const std::filesystem::path& program, const std::vector<std::string>& args) {
    const auto run = run_and_capture(program, args, std::chrono::minutes(10));
    if (run.exit_code != 0) {
        throw std::runtime_error(program.string() + " failed: " + run.stderr_text.substr(0, 2000));
    }
}

Json mp3_job_settings() {
    Json settings = normalize_format_settings("mp3", Json::object());
    settings["ffmpeg_threads"] = DEFAULT_FFMPEG_THREADS;
    settings["preserve_metadata"] = false;
    return settings;
}

}  // namespace

int main(int argc, char** argv) {
    const double source_seconds = argc > 1 ? std::stod(argv[1]) : 4.0;
    const int conversions = argc > 2 ? std::stoi(argv[2]) : 16;
    const int rounds = std::max(1, argc > 3 ? std::stoi(argv[3]) : 5);
    const int concurrency = std::max(1, argc > 4 ? std::stoi(argv[4]) : 2);
    // The figures, not the per-job log lines, are the output here.
    spdlog::set_level(spdlog::level::err);

    const testing::TempFolder temporary("tovrelle_bench_batch");
    const std::filesystem::path work = temporary.path();
    int status = 0;
    try {
        const auto ffmpeg = get_ffmpeg_path();
        const auto inputs = work / "in";
        const auto manager_out = work / "out_manager";
        const auto xargs_out = work / "out_xargs";
        for (const auto& folder : {inputs, manager_out, xargs_out}) std::filesystem::create_directories(folder);

        const auto source = inputs / "source.wav";
        run_checked(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(source_seconds),
                             "-ac", "2", source.string()});
        const MediaMetadata probed = FileProber().analyze(source.string());
        std::vector<MediaMetadata> items;
        for (int i = 0; i < conversions; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "take_%02d.wav", i);
            std::filesystem::copy_file(source, inputs / name);
            MediaMetadata item = probed;
            item.full_path = (inputs / name).string();
            item.filename = name;
            items.push_back(item);
        }
        const Json settings = mp3_job_settings();

        // The same argument vectors the manager's tasks build, into their own folder.
        std::vector<std::vector<std::string>> commands;
        for (const auto& item : items) {
            ConversionOptions options;
            options.output_path = xargs_out / (std::filesystem::path(item.filename).stem().string() + ".mp3");
            commands.push_back(ConversionTask(item, "mp3", settings, options).build_command());
        }
        const size_t arity = commands.front().size();
        const auto argument_file = work / "commands.nul";
        {
            std::ofstream out(argument_file, std::ios::binary);
            for (const auto& command : commands) {
                if (command.size() != arity) throw std::runtime_error("commands of different lengths");
                // Without the program: xargs puts it in front of each group.
                for (size_t i = 1; i < command.size(); ++i) out << command[i] << '\0';
            }
        }

        // Loads ffmpeg and its libraries once, so neither side pays for it.
        run_checked(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-i", source.string(),
                             (work / "warm_up.mp3").string()});

        std::vector<double> manager_cpu;
        const auto run_manager = [&] {
            empty_folder(manager_out);
            const double cpu_before = own_cpu_seconds();
            const auto start = Clock::now();
            int done = 0;
            {
                BatchConversionManager manager(items, "mp3", settings, manager_out, concurrency, OUTPUT_POLICY_RENAME,
                                               true, false, {}, {}, [&done](const BatchCompletion& completion) {
                                                   done = completion.done;
                                               });
                manager.start();
                manager.wait();
            }
            const double seconds = seconds_since(start);
            manager_cpu.push_back(own_cpu_seconds() - cpu_before);
            if (done != conversions) throw std::runtime_error("the manager converted " + std::to_string(done));
            return seconds;
        };
        const auto run_xargs = [&] {
            empty_folder(xargs_out);
            const auto start = Clock::now();
            run_checked("xargs", {"-0", "-P", std::to_string(concurrency), "-n", std::to_string(arity - 1), "-a",
                                  argument_file.string(), commands.front().front()});
            const double seconds = seconds_since(start);
            for (const auto& command : commands) {
                if (!std::filesystem::is_regular_file(command.back())) {
                    throw std::runtime_error("xargs missed " + command.back());
                }
            }
            return seconds;
        };

        std::printf("bench_batch: %d conversions of %.1f s WAV to MP3, concurrency %d, %d round(s)\n", conversions,
                    source_seconds, concurrency, rounds);
        std::vector<double> manager_times;
        std::vector<double> xargs_times;
        for (int round = 0; round < rounds; ++round) {
            // Alternating order, so neither side always runs on a warmer cache.
            if (round % 2 == 0) {
                manager_times.push_back(run_manager());
                xargs_times.push_back(run_xargs());
            } else {
                xargs_times.push_back(run_xargs());
                manager_times.push_back(run_manager());
            }
            std::printf("  round %d: BatchConversionManager %.3f s, xargs -P%d %.3f s, ratio %.3f\n", round + 1,
                        manager_times.back(), concurrency, xargs_times.back(),
                        manager_times.back() / xargs_times.back());
        }
        std::vector<double> ratios;
        for (size_t i = 0; i < manager_times.size(); ++i) ratios.push_back(manager_times[i] / xargs_times[i]);
        std::printf("  median: BatchConversionManager %.3f s, xargs -P%d %.3f s\n", median(manager_times),
                    concurrency, median(xargs_times));
        // Paired by round: both sides of a round saw the same load from the rest of the machine.
        std::printf("  ratio manager / xargs (median of the rounds): %.3f (goal <= 1.04)\n", median(ratios));
        std::printf("  the manager's own CPU time per batch (converters excluded): median %.0f ms\n",
                    median(manager_cpu) * 1000.0);
    } catch (const std::exception& failure) {
        std::cerr << "bench_batch failed: " << failure.what() << "\n";
        status = 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return status;
}
