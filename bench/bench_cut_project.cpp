// Reading a saved cut project of many segments (read_cut_project: the file,
// the JSON parse, the shape check, the plan read back and fitted to the open
// file) against the JSON parse alone of the same text, which no reading can
// go below. The ratio tells whether the reading grows with the segments as
// the parse does.
//
// Usage: bench_cut_project [rounds] [segments...]   (default 3 rounds of 10000 100000 300000)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/base/json.h"
#include "core/edit/cut_project.h"
#include "file_bytes.h"

namespace fs = std::filesystem;
using tovrelle::testing::read_file_bytes;
using namespace tovrelle;
using namespace tovrelle::bench;

namespace {

constexpr long long SEGMENT_MS = 1000;

// A plan of `count` one-second segments, every third one dropped, as the
// editor saves it.
SegmentPlan plan_of(long long count) {
    SegmentPlan plan;
    plan.duration_ms = count * SEGMENT_MS;
    for (long long i = 0; i < count; ++i)
        plan.segments.push_back({i * SEGMENT_MS, (i + 1) * SEGMENT_MS, i % 3 != 2, ""});
    return plan;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<long long> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoll(argv[i]));
    if (counts.empty()) counts = {10000, 100000, 300000};

    testing::TempFolder folder("tovrelle_bench_cut_project");
    std::printf("%10s %12s %14s %14s %8s\n", "segments", "file bytes", "parse alone s", "read project s", "ratio");
    for (const long long count : counts) {
        const SegmentPlan plan = plan_of(count);
        const fs::path project = folder.path() / ("plan-" + std::to_string(count) + ".tovrellecut");
        save_cut_project(project, folder.path() / "recording.wav", plan.duration_ms, plan);
        const std::string text = read_file_bytes(project);

        std::vector<double> parse_times;
        std::vector<double> read_times;
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            const Json parsed = parse_json_text(text);
            parse_times.push_back(seconds_since(start));
            if (parsed.is_discarded()) return 1;

            start = Clock::now();
            const CutProject opened = read_cut_project(project, plan.duration_ms);
            read_times.push_back(seconds_since(start));
            if (opened.plan != plan) {
                std::fprintf(stderr, "the plan read back differs from the one saved\n");
                return 1;
            }
        }
        const double parse = median(parse_times);
        const double read = median(read_times);
        std::printf("%10lld %12zu %14.3f %14.3f %8.2f\n", count, text.size(), parse, read, read / parse);
    }
    return 0;
}
