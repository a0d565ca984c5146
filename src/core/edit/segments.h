#pragma once
// The cut of one timed media file into contiguous kept or dropped pieces.
// What gets exported is read only through kept_regions, so a cut batch and a
// re-joined export always agree on the kept parts.
#include <string>
#include <utility>
#include <vector>

#include "core/base/i18n.h"

namespace tovrelle {

// Why a plan cannot be exported as separate files (shown translated).
inline constexpr const char* NO_KEPT_SEGMENT_MESSAGE = N_("At least one segment must be kept.");

struct Segment {
    long long start_ms = 0;  // inclusive
    long long end_ms = 0;    // exclusive
    bool keep = true;
    // Survives splitting, merging and saving; a kept region's first label
    // becomes its output's title and file-name part.
    std::string label;

    long long duration_ms() const { return end_ms > start_ms ? end_ms - start_ms : 0; }
    bool operator==(const Segment&) const = default;
};

// Tiles the whole file: sorted, contiguous, from 0 to duration_ms.
struct SegmentPlan {
    long long duration_ms = 0;
    std::vector<Segment> segments;

    bool operator==(const SegmentPlan&) const = default;
};

// (start ms, end ms) of one continuous kept piece.
using KeptRegion = std::pair<long long, long long>;

// Maximal runs of adjacent kept segments, in time order: two kept neighbours
// form one region, so an export has no seam between them. Zero-length
// segments are ignored.
std::vector<KeptRegion> kept_regions(const SegmentPlan& plan);

}  // namespace tovrelle
