#include "core/edit/segments.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <iterator>

#include "core/base/value_reading.h"

namespace tovrelle {

namespace {

bool valid_index(const SegmentPlan& plan, int index) {
    return index >= 0 && static_cast<size_t>(index) < plan.segments.size();
}

// Moves the cut between segments `left` and left + 1, keeping 1 ms on each side.
bool move_cut(SegmentPlan& plan, int left, long long new_ms) {
    // The negative test must come first: -1 cast to size_t and increased by 1 wraps to 0 and would
    // pass the size test.
    if (left < 0 || static_cast<size_t>(left) + 1 >= plan.segments.size()) return false;
    Segment& before = plan.segments[static_cast<size_t>(left)];
    Segment& after = plan.segments[static_cast<size_t>(left) + 1];
    const long long lowest = before.start_ms + 1;
    const long long highest = after.end_ms - 1;
    // std::clamp is undefined when its lower bound exceeds the upper one, so too little room is
    // refused here. With segments 0-1000 and 1000-3000, a request for 5000 puts the cut at 2999;
    // with 0-1 and 1-1 there is no room.
    if (highest < lowest) return false;
    const long long cut = std::clamp(new_ms, lowest, highest);
    before.end_ms = cut;
    after.start_ms = cut;
    return true;
}

// A stored position: a number cut to its whole part or a text holding a whole
// number; a missing member is 0; anything else (null included) is unusable.
std::optional<long long> read_position(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end()) return 0;
    return read_whole_number(*found);
}

std::optional<Segment> read_segment(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    const auto start = read_position(entry, "start_ms");
    const auto end = read_position(entry, "end_ms");
    // An entry with neither position reads as 0 to 0 and is dropped here, while one that lacks
    // only its start begins at 0.
    if (!start || !end || *end <= *start) return std::nullopt;
    Segment segment{*start, *end, true, ""};
    if (const auto keep = entry.find("keep"); keep != entry.end()) segment.keep = read_flag(*keep);
    // A label that read_flag takes as false leaves the text empty instead of being turned into
    // text.
    if (const auto label = entry.find("label"); label != entry.end() && read_flag(*label)) {
        segment.label = value_to_text(*label);
    }
    return segment;
}

// Tiles [0, duration] with the pieces between every edge of `pieces` that
// lies inside; each piece takes the state of the first entry (in list order)
// holding its midpoint, a gap becomes kept.
//
// One sweep in time order: entries join a queue of candidates, lowest list
// position first, once they start at or before the midpoint, and leave it
// once they end at or before it (midpoints only grow, so an entry that left
// never comes back). Each entry joins and leaves once, so a project is read
// in time proportional to its size; the sorts are skipped for entries
// already in time order, which is how the editor writes them.
SegmentPlan tile(long long duration_ms, const std::vector<Segment>& pieces, TilingWork* work = nullptr) {
    SegmentPlan plan;
    plan.duration_ms = std::max(0LL, duration_ms);

    std::vector<long long> boundaries;
    boundaries.reserve(2 * pieces.size() + 2);
    boundaries.push_back(0);
    for (const auto& piece : pieces) {
        for (const long long edge : {piece.start_ms, piece.end_ms}) {
            if (edge > 0 && edge < plan.duration_ms) boundaries.push_back(edge);
        }
    }
    boundaries.push_back(plan.duration_ms);
    if (!std::is_sorted(boundaries.begin(), boundaries.end())) std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());

    std::vector<size_t> by_start(pieces.size());
    std::iota(by_start.begin(), by_start.end(), size_t{0});
    const auto starts_before = [&pieces](size_t a, size_t b) { return pieces[a].start_ms < pieces[b].start_ms; };
    if (!std::is_sorted(by_start.begin(), by_start.end(), starts_before))
        std::stable_sort(by_start.begin(), by_start.end(), starts_before);

    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> candidates;
    size_t next_to_start = 0;
    auto examined = [work] {
        if (work) ++work->pieces_examined;
    };
    plan.segments.reserve(boundaries.size());
    for (size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const long long from = boundaries[i];
        const long long to = boundaries[i + 1];
        // Edges are all boundaries, so any entry holding the midpoint holds the whole piece.
        const long long middle = from + (to - from) / 2;
        while (next_to_start < by_start.size() && pieces[by_start[next_to_start]].start_ms <= middle) {
            examined();
            candidates.push(by_start[next_to_start++]);
        }
        while (!candidates.empty() && pieces[candidates.top()].end_ms <= middle) {
            examined();
            candidates.pop();
        }
        Segment segment{from, to, true, ""};
        if (!candidates.empty()) {
            examined();
            const Segment& holder = pieces[candidates.top()];
            segment.keep = holder.keep;
            segment.label = holder.label;
        }
        plan.segments.push_back(std::move(segment));
    }
    if (plan.segments.empty() && plan.duration_ms > 0) plan.segments.push_back({0, plan.duration_ms, true, ""});
    return plan;
}

}  // namespace

SegmentPlan new_plan(long long duration_ms) {
    const long long duration = std::max(0LL, duration_ms);
    return SegmentPlan{duration, {{0, duration, true, ""}}};
}

int segment_index_at(const SegmentPlan& plan, long long pos_ms) {
    // A tiling is sorted, so the only segment that can hold the position is
    // the last one starting at or before it: found by halving, which keeps an
    // edit at the position cheap however many segments there are.
    const auto& segments = plan.segments;
    const auto after = std::upper_bound(segments.begin(), segments.end(), pos_ms,
                                        [](long long pos, const Segment& segment) { return pos < segment.start_ms; });
    if (after != segments.begin()) {
        const auto holder = std::prev(after);
        if (holder->start_ms <= pos_ms && pos_ms < holder->end_ms &&
            (holder == segments.begin() || std::prev(holder)->end_ms <= pos_ms))
            return static_cast<int>(holder - segments.begin());
    }
    // Outside the file (a single scan per key press), or a plan that is not a tiling.
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto& segment = segments[i];
        if (segment.start_ms <= pos_ms && pos_ms < segment.end_ms) return static_cast<int>(i);
    }
    return -1;
}

int segment_index_for_position(const SegmentPlan& plan, long long pos_ms) {
    const int index = segment_index_at(plan, pos_ms);
    // The fallback exists because segment ends are exclusive: a cursor at 5000 in a 5000 ms file
    // matches no segment but should still act on the last one.
    if (index >= 0 || plan.segments.empty()) return index;
    return static_cast<int>(plan.segments.size()) - 1;
}

namespace {

// The edge (a cut, or the start or end of the plan) nearest to `pos_ms` on
// one side of it, or `none` when there is none. One pass over the edges, with
// no list of them built: a key press on a plan of many segments costs a scan,
// not a sorted copy.
template <typename IsOnTheSide, typename IsNearer>
long long nearest_edge(const SegmentPlan& plan, long long pos_ms, long long none, IsOnTheSide on_the_side,
                       IsNearer nearer) {
    long long best = none;
    bool found = false;
    const auto consider = [&](long long edge) {
        if (on_the_side(edge, pos_ms) && (!found || nearer(edge, best))) {
            best = edge;
            found = true;
        }
    };
    consider(0);
    consider(plan.duration_ms);
    for (const auto& segment : plan.segments) {
        consider(segment.start_ms);
        consider(segment.end_ms);
    }
    return best;
}

}  // namespace

long long previous_cut(const SegmentPlan& plan, long long pos_ms) {
    return nearest_edge(plan, pos_ms, 0, std::less<long long>(), std::greater<long long>());
}

long long next_cut(const SegmentPlan& plan, long long pos_ms) {
    return nearest_edge(plan, pos_ms, plan.duration_ms, std::greater<long long>(), std::less<long long>());
}

int split_at(SegmentPlan& plan, long long pos_ms) {
    if (pos_ms <= 0 || pos_ms >= plan.duration_ms) return -1;
    const int index = segment_index_at(plan, pos_ms);
    // Cutting at a segment's own start would leave an empty left half.
    if (index < 0 || plan.segments[static_cast<size_t>(index)].start_ms == pos_ms) return -1;
    // The copy is taken before the end is shortened, because the right half needs the old end as
    // well as the state and label.
    Segment right = plan.segments[static_cast<size_t>(index)];
    plan.segments[static_cast<size_t>(index)].end_ms = pos_ms;
    right.start_ms = pos_ms;
    plan.segments.insert(plan.segments.begin() + index + 1, std::move(right));
    return index + 1;
}

bool remove_boundary(SegmentPlan& plan, int seg_index) {
    if (!valid_index(plan, seg_index) || static_cast<size_t>(seg_index) + 1 >= plan.segments.size()) return false;
    const auto left = plan.segments.begin() + seg_index;
    // The left segment takes over its neighbour's end before the erase; otherwise a gap would
    // remain where the neighbour was.
    left->end_ms = std::next(left)->end_ms;
    plan.segments.erase(std::next(left));
    return true;
}

bool set_keep(SegmentPlan& plan, int seg_index, bool keep) {
    if (!valid_index(plan, seg_index)) return false;
    plan.segments[static_cast<size_t>(seg_index)].keep = keep;
    return true;
}

bool toggle_keep(SegmentPlan& plan, int seg_index) {
    if (!valid_index(plan, seg_index)) return false;
    auto& segment = plan.segments[static_cast<size_t>(seg_index)];
    segment.keep = !segment.keep;
    return true;
}

bool mark_region(SegmentPlan& plan, long long start_ms, long long end_ms, bool keep) {
    if (end_ms < start_ms) std::swap(start_ms, end_ms);
    start_ms = std::max(0LL, start_ms);
    end_ms = std::min(plan.duration_ms, end_ms);
    if (end_ms <= start_ms) return false;
    // The results are ignored on purpose: -1 here means that the edge already lies on a cut or at
    // an end of the file. Each call looks its segment up by position, so the shift of indexes
    // caused by the first cut does not disturb the second. On a single segment 0-10000, marking
    // 7000 to 2000 is swapped and yields 0-2000, 2000-7000 and 7000-10000, of which the middle one
    // is set.
    split_at(plan, start_ms);
    split_at(plan, end_ms);
    bool changed = false;
    for (auto& segment : plan.segments) {
        if (segment.start_ms >= start_ms && segment.end_ms <= end_ms) {
            segment.keep = keep;
            changed = true;
        }
    }
    return changed;
}

bool set_segment_start(SegmentPlan& plan, int index, long long new_ms) {
    // The first segment starts at 0, which is no movable cut. For the others, the start is the cut
    // after the previous segment, hence index - 1.
    if (!valid_index(plan, index) || index == 0) return false;
    return move_cut(plan, index - 1, new_ms);
}

bool set_segment_end(SegmentPlan& plan, int index, long long new_ms) {
    if (!valid_index(plan, index)) return false;
    return move_cut(plan, index, new_ms);
}

std::vector<KeptRegion> kept_regions(const SegmentPlan& plan) {
    std::vector<KeptRegion> regions;
    for (const auto& segment : plan.segments) {
        if (!segment.keep || segment.duration_ms() == 0) continue;
        // A kept segment that begins where the last region ends extends it. Kept 0-2000 and
        // 2000-5000, dropped 5000-6000 and kept 6000-9000 give (0, 5000) and (6000, 9000), a kept
        // duration of 8000.
        if (!regions.empty() && regions.back().second == segment.start_ms) {
            regions.back().second = segment.end_ms;
        } else {
            regions.emplace_back(segment.start_ms, segment.end_ms);
        }
    }
    return regions;
}

long long kept_duration_ms(const SegmentPlan& plan) {
    long long total = 0;
    for (const auto& [start, end] : kept_regions(plan)) total += end - start;
    return total;
}

Json plan_to_dict(const SegmentPlan& plan) {
    Json segments = Json::array();
    for (const auto& segment : plan.segments) {
        segments.push_back(Json{{"start_ms", segment.start_ms},
                                {"end_ms", segment.end_ms},
                                {"keep", segment.keep},
                                {"label", segment.label}});
    }
    return Json{{"duration_ms", plan.duration_ms}, {"segments", std::move(segments)}};
}

SegmentPlan plan_from_dict(const Json& data, std::optional<long long> duration_ms, TilingWork* work) {
    long long length = 0;
    if (duration_ms) {
        length = *duration_ms;
    } else if (const auto stored = read_whole_member(data, "duration_ms")) {
        length = *stored;
    }
    std::vector<Segment> pieces;
    if (const Json* entries = find_member(data, "segments"); entries && entries->is_array()) {
        for (const auto& entry : *entries) {
            if (auto segment = read_segment(entry)) pieces.push_back(std::move(*segment));
        }
    }
    return tile(length, pieces, work);
}

SegmentPlan normalize_plan(const SegmentPlan& plan) { return tile(plan.duration_ms, plan.segments); }

std::string validate(const SegmentPlan& plan) {
    // Tested first because a plan of length 0 has no kept region either and would otherwise get
    // the less fitting message.
    if (plan.duration_ms <= 0) return _translate(NO_DURATION_MESSAGE);
    if (kept_regions(plan).empty()) return _translate(NO_KEPT_SEGMENT_MESSAGE);
    return {};
}

}  // namespace tovrelle
