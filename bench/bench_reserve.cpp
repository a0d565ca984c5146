// Batch preparation of many inputs that share one name (each in its own
// folder, all converted into one output folder), against the same number of
// inputs with distinct names: the cost of finding "name (N)" for each job.
// Only the manager's constructor is timed (expansion and reservation, which
// the window waits for); nothing is converted. The two sides run in
// alternating order, round by round, and the ratio of their medians is printed
// with the number of jobs that got no output name.
//
//   bench_reserve [inputs = 2000] [rounds = 5]
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/batch/batch_manager.h"
#include "core/base/logger.h"
#include "core/formats/formatting.h"

using namespace tovrelle;
using namespace tovrelle::bench;

namespace {

struct Side {
    const char* name;
    std::vector<MediaMetadata> items;
    std::vector<double> seconds;
    size_t without_name = 0;
};

std::vector<MediaMetadata> make_inputs(const std::filesystem::path& root, int count, bool same_name) {
    std::vector<MediaMetadata> items;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        const auto folder = same_name ? root / number : root;
        std::filesystem::create_directories(folder);
        const auto path = folder / (same_name ? std::string("song.flac") : "song " + number + ".flac");
        std::ofstream(path).close();
        items.emplace_back(path.string());
    }
    return items;
}

void run_side(Side& side, const std::filesystem::path& output_folder, const Json& settings) {
    const auto start = Clock::now();
    const BatchConversionManager manager(side.items, "mp3", settings, output_folder, 2, OUTPUT_POLICY_RENAME);
    side.seconds.push_back(seconds_since(start));
    size_t without_name = 0;
    for (const auto& job : manager.jobs()) without_name += job.output_path.empty() ? 1 : 0;
    side.without_name = without_name;
}

}  // namespace

int main(int argc, char** argv) {
    const int inputs = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    // The figures, not the log lines (one per job without a name), are the output here.
    spdlog::set_level(spdlog::level::off);

    testing::TempFolder folder("tovrelle_bench_reserve");
    const auto output_folder = folder.path() / "out";
    std::filesystem::create_directories(output_folder);
    Json settings = normalize_format_settings("mp3", Json::object());
    settings["ffmpeg_threads"] = DEFAULT_FFMPEG_THREADS;
    settings["preserve_metadata"] = false;

    Side distinct{"distinct names", make_inputs(folder.path() / "distinct", inputs, false), {}};
    Side same{"same name", make_inputs(folder.path() / "same", inputs, true), {}};
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            run_side(distinct, output_folder, settings);
            run_side(same, output_folder, settings);
        } else {
            run_side(same, output_folder, settings);
            run_side(distinct, output_folder, settings);
        }
    }
    for (const Side* side : {&distinct, &same}) {
        std::printf("%-15s %d inputs: median %.4f s over %d rounds, %zu job(s) without a name\n", side->name,
                    inputs, median(side->seconds), rounds, side->without_name);
    }
    std::printf("ratio same/distinct: %.2f\n", median(same.seconds) / median(distinct.seconds));
    return 0;
}
