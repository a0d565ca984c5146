// Plans of hundreds of thousands of segments: read back from a project with
// work that grows with their size (counted, never timed), and read back
// exactly as the small-plan rule says, in whatever order and overlap the
// entries come.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

#include "core/edit/cut_project.h"
#include "core/edit/cut_project_read.h"
#include "core/edit/segments.h"
#include "temp_folder.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;

constexpr long long MANY = 300000;

// `count` one-second segments, every third one dropped, each labelled.
SegmentPlan plan_of_seconds(long long count) {
    SegmentPlan plan;
    plan.duration_ms = count * 1000;
    for (long long i = 0; i < count; ++i)
        plan.segments.push_back({i * 1000, (i + 1) * 1000, i % 3 != 2, i % 7 == 0 ? "part " + std::to_string(i) : ""});
    return plan;
}

Json entries_of(const std::vector<Segment>& segments) {
    Json entries = Json::array();
    for (const Segment& s : segments)
        entries.push_back(Json{{"start_ms", s.start_ms}, {"end_ms", s.end_ms}, {"keep", s.keep}, {"label", s.label}});
    return entries;
}

// The reading rule stated piece by piece, with no regard for cost: the
// boundaries are every edge inside the file, and each piece takes the state
// of the first entry, in list order, that holds its midpoint.
SegmentPlan read_back_by_the_rule(long long duration, std::vector<Segment> entries) {
    // Entries that do not end after their start are dropped before anything else.
    std::erase_if(entries, [](const Segment& e) { return e.end_ms <= e.start_ms; });
    std::vector<long long> edges = {0, duration};
    for (const Segment& e : entries)
        for (const long long edge : {e.start_ms, e.end_ms})
            if (edge > 0 && edge < duration) edges.push_back(edge);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    SegmentPlan plan{duration, {}};
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const long long middle = edges[i] + (edges[i + 1] - edges[i]) / 2;
        Segment piece{edges[i], edges[i + 1], true, ""};
        for (const Segment& e : entries) {
            if (e.start_ms <= middle && middle < e.end_ms) {
                piece.keep = e.keep;
                piece.label = e.label;
                break;
            }
        }
        plan.segments.push_back(piece);
    }
    if (plan.segments.empty() && duration > 0) plan.segments.push_back({0, duration, true, ""});
    return plan;
}

TEST(LargePlan, ReadingBackExaminesEachStoredPieceAFewTimesNotOncePerSegment) {
    for (const long long count : {MANY / 10, MANY}) {
        SCOPED_TRACE(count);
        const SegmentPlan saved = plan_of_seconds(count);
        TilingWork work;
        const SegmentPlan read = plan_from_dict(plan_to_dict(saved), saved.duration_ms, &work);
        EXPECT_EQ(read, saved);
        // Deciding one segment's state looks at a bounded number of pieces:
        // the whole read stays within a small multiple of the plan's size.
        EXPECT_LE(work.pieces_examined, static_cast<std::size_t>(4 * count));
    }
}

TEST(LargePlan, EntriesInReverseOrderOrOverlappingAreReadByTheSameRuleWithBoundedWork) {
    const SegmentPlan saved = plan_of_seconds(MANY);
    std::vector<Segment> reversed(saved.segments.rbegin(), saved.segments.rend());
    // Every entry reaches half a second into the next: each piece lies in two
    // entries, and the earlier one in the list decides it.
    std::vector<Segment> overlapping = saved.segments;
    for (Segment& entry : overlapping) entry.end_ms = std::min(saved.duration_ms, entry.end_ms + 500);

    TilingWork reversed_work;
    EXPECT_EQ(plan_from_dict(Json{{"segments", entries_of(reversed)}}, saved.duration_ms, &reversed_work), saved);
    EXPECT_LE(reversed_work.pieces_examined, static_cast<std::size_t>(4 * MANY));

    TilingWork overlapping_work;
    const SegmentPlan read =
        plan_from_dict(Json{{"segments", entries_of(overlapping)}}, saved.duration_ms, &overlapping_work);
    ASSERT_EQ(read.segments.size(), static_cast<size_t>(2 * MANY - 1));
    for (size_t i = 0; i < read.segments.size(); ++i) {
        // Pieces [k, k + 0.5 s) and [k + 0.5 s, k + 1 s) both belong to entry k first.
        const Segment& expected_from = saved.segments[i / 2];
        ASSERT_EQ(read.segments[i].keep, expected_from.keep) << i;
        ASSERT_EQ(read.segments[i].label, expected_from.label) << i;
    }
    EXPECT_LE(overlapping_work.pieces_examined, static_cast<std::size_t>(8 * MANY));
}

TEST(LargePlan, ShuffledOverlappingAndGappedEntriesFollowTheRule) {
    std::mt19937 random(27);
    for (int round = 0; round < 300; ++round) {
        const long long duration = std::uniform_int_distribution<long long>(0, 400)(random);
        std::vector<Segment> entries;
        const int count = std::uniform_int_distribution<int>(0, 25)(random);
        for (int i = 0; i < count; ++i) {
            const long long a = std::uniform_int_distribution<long long>(-50, 450)(random);
            const long long length = std::uniform_int_distribution<long long>(-5, 120)(random);
            entries.push_back({a, a + length, random() % 2 == 0, "e" + std::to_string(i)});
        }
        Json data{{"segments", entries_of(entries)}};
        ASSERT_EQ(plan_from_dict(data, duration), read_back_by_the_rule(duration, entries)) << "round " << round;
    }
}

TEST(LargePlan, AProjectOfManySegmentsOpensWithEveryCutAndStateItWasSavedWith) {
    const testing::TempFolder folder("tovrelle_large_plan");
    const SegmentPlan saved = plan_of_seconds(MANY);
    const fs::path project = folder / "long.tovrellecut";
    save_cut_project(project, folder / "long.wav", saved.duration_ms, saved);
    const CutProject opened = read_cut_project(project, saved.duration_ms);
    EXPECT_EQ(opened.source_name, "long.wav");
    EXPECT_EQ(opened.plan, saved);
    // Fitted to a shorter file, the cuts past its end go.
    const CutProject shorter = read_cut_project(project, 1500);
    EXPECT_EQ(shorter.plan, (SegmentPlan{1500, {{0, 1000, true, "part 0"}, {1000, 1500, true, ""}}}));
}

TEST(LargePlan, OnlyAProjectOverAFewThousandSegmentsIsReadOffTheWindowThread) {
    const testing::TempFolder folder("tovrelle_large_plan");
    const auto saved_with = [&](long long count) {
        const SegmentPlan plan = plan_of_seconds(count);
        const fs::path project = folder / ("p" + std::to_string(count) + ".tovrellecut");
        save_cut_project(project, folder / "long.wav", plan.duration_ms, plan);
        return project;
    };
    EXPECT_FALSE(read_project_in_background(saved_with(1)));
    EXPECT_FALSE(read_project_in_background(saved_with(1500)));
    EXPECT_TRUE(read_project_in_background(saved_with(3000)));
    EXPECT_TRUE(read_project_in_background(saved_with(MANY)));
    // No size to read: read at once, where the error is told as for any file.
    EXPECT_FALSE(read_project_in_background(folder / "missing.tovrellecut"));
}

// Waits, with a deadline, for the one outcome a read hands over.
class Outcome {
public:
    CutProjectRead::Finished receiver() {
        return [this](CutProjectReadOutcome outcome) {
            std::lock_guard lock(mutex_);
            outcome_ = std::move(outcome);
            ++calls_;
            arrived_.notify_all();
        };
    }
    CutProjectReadOutcome wait() {
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(arrived_.wait_for(lock, std::chrono::minutes(2), [this] { return calls_ > 0; }));
        return outcome_;
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    CutProjectReadOutcome outcome_;
    int calls_ = 0;
};

TEST(LargePlan, ABackgroundReadHandsOverThePlanOrTheErrorOnce) {
    const testing::TempFolder folder("tovrelle_large_plan");
    const SegmentPlan saved = plan_of_seconds(MANY);
    const fs::path project = folder / "long.tovrellecut";
    save_cut_project(project, folder / "long.wav", saved.duration_ms, saved);
    Outcome read;
    {
        CutProjectRead reading(project, saved.duration_ms, read.receiver());
        reading.start();
        const CutProjectReadOutcome outcome = read.wait();
        ASSERT_TRUE(outcome.project.has_value());
        EXPECT_EQ(outcome.project->plan, saved);
        EXPECT_EQ(outcome.project->source_name, "long.wav");
        EXPECT_TRUE(outcome.error.empty());
    }
    EXPECT_EQ(read.calls(), 1);

    std::ofstream(folder / "damaged.tovrellecut") << "{\"plan\": {\"segments\": [";
    Outcome failed;
    {
        CutProjectRead reading(folder / "damaged.tovrellecut", saved.duration_ms, failed.receiver());
        reading.start();
        const CutProjectReadOutcome outcome = failed.wait();
        EXPECT_FALSE(outcome.project.has_value());
        EXPECT_EQ(outcome.error, "Could not open the project.\nThe file is not valid UTF-8 JSON.");
    }
    // Destroyed at once after starting: the worker is joined, nothing is lost.
    Outcome abandoned;
    {
        CutProjectRead reading(project, saved.duration_ms, abandoned.receiver());
        reading.start();
    }
    EXPECT_EQ(abandoned.calls(), 1);
}

}  // namespace
}  // namespace tovrelle
