#pragma once
// Stretches of a file to hear, as the segment editor asks the preview
// player for them: the montage (kept parts only), one segment, the two
// sides of an export join.
#include <optional>
#include <vector>

#include "core/edit/segments.h"

namespace tovrelle {

// One stretch of the file: from start to end, or to the end of the file.
struct PlayRange {
    long long start_ms = 0;
    std::optional<long long> end_ms;

    bool operator==(const PlayRange&) const = default;
};

// Montage playback from `from_ms`: the kept regions of the plan that end after
// it, the first one starting at `from_ms` when it lies inside it. Empty when
// everything from there on is discarded ("Nothing to play").
std::vector<PlayRange> montage_ranges(const SegmentPlan& plan, long long from_ms);

}  // namespace tovrelle
