/*
 * Turns a plan and a start time into playable ranges, skipping kept regions already over and
 * trimming the one in progress.
 */
#include "core/edit/play_ranges.h"

#include <algorithm>

namespace tovrelle {

std::vector<PlayRange> montage_ranges(const SegmentPlan& plan, long long from_ms) {
    const long long from = std::clamp(from_ms, 0LL, std::max(0LL, plan.duration_ms));
    std::vector<PlayRange> ranges;
    for (const auto& [start, end] : kept_regions(plan)) {
        if (end <= from) continue;
        ranges.push_back(PlayRange{std::max(start, from), end});
    }
    return ranges;
}

}  // namespace tovrelle
