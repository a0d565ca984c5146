// Building a cut plan of N segments by N cuts through the editor's model, as
// the window does it (move to a position, add a cut there), against the same
// N cuts made on a bare plan with no undo history. Prints the time of both and
// the peak of heap bytes in use on each side beside the plan's own size, the
// linear anchor a history that grows with the edits must stay near.
//
// Usage: bench_undo [rounds] [segments...]   (default 3 rounds of 2000 16000)
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numeric>
#include <vector>

#include "bench_support.h"
#include "core/edit/segments.h"
#include "ui/models/segment_editor_model.h"

using namespace tovrelle;
using namespace tovrelle::bench;

namespace {

std::atomic<long long> bytes_in_use{0};
std::atomic<long long> peak_bytes{0};

// Each block carries its size in front so that the delete side can count it.
constexpr std::size_t HEADER = alignof(std::max_align_t);

void* counted_allocate(std::size_t size) {
    void* block = std::malloc(size + HEADER);
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const long long now = bytes_in_use += static_cast<long long>(size);
    long long peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + HEADER;
}

void counted_release(void* pointer) {
    if (!pointer) return;
    void* block = static_cast<char*>(pointer) - HEADER;
    bytes_in_use -= static_cast<long long>(*static_cast<std::size_t*>(block));
    std::free(block);
}

constexpr long long SEGMENT_MS = 1000;

// Cut positions spread over the whole file in a scattered order (a stride
// prime to the count), so that cuts land before, between and after earlier ones.
std::vector<long long> cut_positions(long long count) {
    long long stride = 7919;
    while (std::gcd(stride, count) != 1) ++stride;
    std::vector<long long> positions;
    positions.reserve(static_cast<size_t>(count));
    for (long long i = 1; i < count; ++i) positions.push_back(((i * stride) % count) * SEGMENT_MS);
    positions.erase(std::remove(positions.begin(), positions.end(), 0), positions.end());
    return positions;
}

struct Measure {
    double seconds = 0;
    long long peak = 0;
    size_t segments = 0;
};

// Peak bytes above what was in use before the run.
template <typename Run>
Measure measure(Run&& run) {
    const long long base = bytes_in_use.load();
    peak_bytes = base;
    const auto start = Clock::now();
    Measure result;
    result.segments = run();
    result.seconds = seconds_since(start);
    result.peak = peak_bytes.load() - base;
    return result;
}

}  // namespace

void* operator new(std::size_t size) { return counted_allocate(size); }
void* operator new[](std::size_t size) { return counted_allocate(size); }
void operator delete(void* pointer) noexcept { counted_release(pointer); }
void operator delete[](void* pointer) noexcept { counted_release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_release(pointer); }

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<long long> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoll(argv[i]));
    if (counts.empty()) counts = {2000, 16000};

    std::printf("%9s %12s %12s %8s %14s %14s %10s\n", "segments", "bare plan s", "editor s", "ratio",
                "plan bytes", "editor peak", "peak/plan");
    for (const long long count : counts) {
        const std::vector<long long> positions = cut_positions(count);
        std::vector<double> bare_times, editor_times;
        long long bare_peak = 0, editor_peak = 0;
        size_t segments = 0;
        for (int round = 0; round < rounds; ++round) {
            const Measure bare = measure([&] {
                SegmentPlan plan = new_plan(count * SEGMENT_MS);
                for (const long long position : positions) split_at(plan, position);
                return plan.segments.size();
            });
            const Measure editor = measure([&] {
                SegmentEditorModel model(count * SEGMENT_MS, true, true);
                for (const long long position : positions) {
                    model.move_to(position, false);
                    model.add_cut();
                }
                return model.plan().segments.size();
            });
            if (bare.segments != editor.segments || bare.segments != static_cast<size_t>(count)) {
                std::fprintf(stderr, "the editor's plan has %zu segments, the bare one %zu\n", editor.segments,
                             bare.segments);
                return 1;
            }
            bare_times.push_back(bare.seconds);
            editor_times.push_back(editor.seconds);
            bare_peak = std::max(bare_peak, bare.peak);
            editor_peak = std::max(editor_peak, editor.peak);
            segments = editor.segments;
        }
        const double bare = median(bare_times);
        const double editor = median(editor_times);
        std::printf("%9zu %12.3f %12.3f %8.2f %14lld %14lld %10.1f\n", segments, bare, editor, editor / bare, bare_peak,
                    editor_peak, static_cast<double>(editor_peak) / static_cast<double>(bare_peak));
    }
    return 0;
}
