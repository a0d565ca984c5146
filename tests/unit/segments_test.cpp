// Kept regions of a cut plan: what a cut batch exports.
#include "core/edit/segments.h"

#include <gtest/gtest.h>

namespace tovrelle {
namespace {

// Checks how kept_regions reduces a plan's segments to the spans that are kept, and how a segment
// works out its length. The plans reach it exactly as written, so zero-length segments and empty
// lists are covered too. The calls only read the plans, so the loop needs no copies.
SegmentPlan plan_of(long long duration_ms, std::vector<Segment> segments) {
    return SegmentPlan{duration_ms, std::move(segments)};
}

TEST(KeptRegions, AdjacentKeptSegmentsJoinAndDroppedOnesSeparate) {
    struct Case {
        const char* name;
        SegmentPlan plan;
        std::vector<KeptRegion> expected;
    };
    // Labels do not stop a join: the segment labelled "b" merges with its neighbours into 0-60000.
    // A kept segment from 0 to 0 yields no region, just like an empty list.
    const std::vector<Case> cases = {
        {"kept, dropped, kept",
         plan_of(60000, {{0, 20000, true, ""}, {20000, 40000, false, ""}, {40000, 60000, true, ""}}),
         {{0, 20000}, {40000, 60000}}},
        {"three kept in a row are one region",
         plan_of(60000, {{0, 20000, true, ""}, {20000, 40000, true, "b"}, {40000, 60000, true, ""}}),
         {{0, 60000}}},
        {"two adjacent kept, then dropped, then kept",
         plan_of(40000, {{0, 10000, true, "a"}, {10000, 20000, true, ""}, {20000, 30000, false, ""},
                         {30000, 40000, true, ""}}),
         {{0, 20000}, {30000, 40000}}},
        {"a zero-length kept segment neither joins nor makes a region",
         plan_of(30000, {{0, 10000, false, ""}, {10000, 10000, true, ""}, {10000, 30000, false, ""}}),
         {}},
        {"nothing kept", plan_of(5000, {{0, 5000, false, ""}}), {}},
        {"plan read back for a file of duration 0", plan_of(0, {}), {}},
        {"new plan of a file of duration 0", plan_of(0, {{0, 0, true, ""}}), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kept_regions(c.plan), c.expected) << c.name;
    }
}

TEST(KeptRegions, SegmentLengthIsNeverNegative) {
    EXPECT_EQ((Segment{100, 250, true, ""}).duration_ms(), 150);
    // An end before the start counts as length 0, not -150.
    EXPECT_EQ((Segment{250, 100, true, ""}).duration_ms(), 0);
}

}  // namespace
}  // namespace tovrelle
