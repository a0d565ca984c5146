#pragma once
// The cut of one timed media file into contiguous kept or dropped pieces.
// What gets exported is read only through kept_regions, so a cut batch and a
// re-joined export always agree on the kept parts.
//
// The operations are pure (no window, no process, no file): the editor calls
// them on its live plan. They never fail: an index or a position they cannot
// use gives false or -1 and leaves the plan as it was. Every operation keeps
// the tiling: sorted, contiguous, from 0 to duration_ms, each segment at
// least 1 ms long (a file of duration 0 has one 0-0 segment or none).
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/i18n.h"
#include "core/base/json.h"

namespace tovrelle {

// Why a plan cannot be exported (shown translated; validate() gives them).
inline constexpr const char* NO_DURATION_MESSAGE = N_("This file has no known duration and cannot be split.");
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

// One kept segment over the whole file (a negative duration counts as 0).
SegmentPlan new_plan(long long duration_ms);

// Index of the first segment with start <= pos < end; -1 when none (the very
// end of the file lies in no segment).
int segment_index_at(const SegmentPlan& plan, long long pos_ms);

// The segment the editor means at a position: segment_index_at, or the last
// segment for the very end of the file; -1 only for a plan without segments.
int segment_index_for_position(const SegmentPlan& plan, long long pos_ms);

// Where "Previous cut" and "Next cut" go: among 0, the duration and every
// segment's edges, the largest strictly before pos_ms (0 when none) and the
// smallest strictly after it (the duration when none).
long long previous_cut(const SegmentPlan& plan, long long pos_ms);
long long next_cut(const SegmentPlan& plan, long long pos_ms);

// Cuts the segment holding pos_ms in two; both halves keep its state and
// label. The index of the right half, or -1 when nothing was cut (pos at 0,
// at or past the end, or on an existing cut).
int split_at(SegmentPlan& plan, long long pos_ms);
// Removes the cut after segment `seg_index`; the merged segment takes the
// left one's state and label. False for the last segment or a bad index.
bool remove_boundary(SegmentPlan& plan, int seg_index);
bool set_keep(SegmentPlan& plan, int seg_index, bool keep);
bool toggle_keep(SegmentPlan& plan, int seg_index);
// Cuts at both ends of [start, end] (either order, clamped to the file) and
// gives every segment inside it `keep`. True when a segment was set.
bool mark_region(SegmentPlan& plan, long long start_ms, long long end_ms, bool keep);
// Moves the cut before segment `index` to new_ms, held 1 ms inside the two
// neighbouring cuts. False for the first segment, a bad index, or no room
// (the two segments together shorter than 2 ms); true also when unchanged.
bool set_segment_start(SegmentPlan& plan, int index, long long new_ms);
// The mirror image: the cut after segment `index` (false for the last one).
bool set_segment_end(SegmentPlan& plan, int index, long long new_ms);

// Maximal runs of adjacent kept segments, in time order: two kept neighbours
// form one region, so an export has no seam between them. Zero-length
// segments are ignored.
std::vector<KeptRegion> kept_regions(const SegmentPlan& plan);
long long kept_duration_ms(const SegmentPlan& plan);

// {"duration_ms", "segments": [{"start_ms", "end_ms", "keep", "label"}...]}
// in that key order.
Json plan_to_dict(const SegmentPlan& plan);
// How much looking a read-back took: one count for every time a stored piece
// is examined while deciding the state of a piece of the new tiling. Lets a
// check prove that reading a plan grows with its size and not its square.
struct TilingWork {
    std::size_t pieces_examined = 0;
};

// A plan read back from such a map, always tiling: entries it cannot use are
// skipped, overlaps are cut at every edge (the first entry holding a piece's
// midpoint gives its state), gaps become kept pieces. With `duration_ms` the
// plan is fitted to that length instead of the stored one: cuts beyond it
// vanish, and a longer file gets a kept piece at its end.
SegmentPlan plan_from_dict(const Json& data, std::optional<long long> duration_ms = std::nullopt,
                           TilingWork* work = nullptr);
// The plan fitted to its own duration by the rules of plan_from_dict.
// Idempotent.
SegmentPlan normalize_plan(const SegmentPlan& plan);

// Translated reason the plan cannot be exported; empty when it can.
std::string validate(const SegmentPlan& plan);

}  // namespace tovrelle
