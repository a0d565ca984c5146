#include "core/edit/segments.h"

namespace tovrelle {

std::vector<KeptRegion> kept_regions(const SegmentPlan& plan) {
    std::vector<KeptRegion> regions;
    for (const auto& segment : plan.segments) {
        if (!segment.keep || segment.duration_ms() == 0) continue;
        if (!regions.empty() && regions.back().second == segment.start_ms) {
            regions.back().second = segment.end_ms;
        } else {
            regions.emplace_back(segment.start_ms, segment.end_ms);
        }
    }
    return regions;
}

}  // namespace tovrelle
