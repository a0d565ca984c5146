// The batch updates waiting for the window: one call asked for however many
// arrive before the window takes them, no change of state lost or reordered,
// a job's progress reports merged into the newest.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ui/models/batch_update_inbox.h"

namespace tovrelle::ui {
namespace {

// progress_report is left at its default here. The tests below count on that default being false,
// since the flag is how they tell a change of state from a report.
JobUpdate state_of(int index, JobState state) {
    JobUpdate update;
    update.index = index;
    update.item_index = index;
    update.state = state;
    return update;
}

// A report carries the running state too, so state alone cannot tell it from the job's start; only
// progress_report does.
JobUpdate progress_of(int index, int percent) {
    JobUpdate update = state_of(index, JobState::running);
    update.progress = percent;
    update.progress_report = true;
    return update;
}

BatchSummary summary_at(int percent) {
    BatchSummary summary;
    summary.overall_progress = percent;
    return summary;
}

TEST(BatchUpdateInbox, AsksForOneCallUntilTheWindowTakesWhatWaits) {
    BatchUpdateInbox inbox;
    EXPECT_TRUE(inbox.put(state_of(0, JobState::running)));
    // The call asked for by the first put is still outstanding, so neither a job update nor a
    // summary may ask for another.
    EXPECT_FALSE(inbox.put(progress_of(0, 10)));
    EXPECT_FALSE(inbox.put(summary_at(5)));
    // The start and the report both remain, because the report has no earlier report to replace.
    // The summary waits apart and is not counted in jobs.
    EXPECT_EQ(inbox.take().jobs.size(), 2u);
    EXPECT_TRUE(inbox.put(summary_at(6))) << "emptied: the next update asks again";
    const BatchUpdates only_summary = inbox.take();
    EXPECT_TRUE(only_summary.jobs.empty());
    ASSERT_TRUE(only_summary.summary);
    EXPECT_EQ(only_summary.summary->overall_progress, 6);
    EXPECT_TRUE(inbox.take().jobs.empty());
    EXPECT_FALSE(inbox.take().summary);
}

// A newer report takes the place of the job's older one, where that one stood. Job 0's 10 becomes
// 40 and then 70, still ahead of job 1's start, and job 1's 20 becomes 50, still ahead of job 0's
// end. The 90 may not merge into the 70, because job 0's end lies between them.
TEST(BatchUpdateInbox, KeepsEveryStateChangeInOrderAndOnlyTheNewestProgress) {
    BatchUpdateInbox inbox;
    inbox.put(state_of(0, JobState::running));
    inbox.put(progress_of(0, 10));
    inbox.put(state_of(1, JobState::running));
    inbox.put(progress_of(0, 40));
    inbox.put(progress_of(1, 20));
    inbox.put(summary_at(10));
    inbox.put(progress_of(0, 70));
    inbox.put(summary_at(30));
    inbox.put(state_of(0, JobState::done));
    // A report after the job's end stays after it.
    inbox.put(progress_of(0, 90));
    inbox.put(progress_of(1, 50));

    const BatchUpdates taken = inbox.take();
    // Progress values here are all above zero, so a negated state cannot be mistaken for one.
    std::vector<std::pair<int, int>> seen;  // (job, progress) or (job, -state) for a change of state
    for (const JobUpdate& update : taken.jobs)
        seen.emplace_back(update.index, update.progress_report ? update.progress : -static_cast<int>(update.state));
    const std::vector<std::pair<int, int>> expected = {{0, -static_cast<int>(JobState::running)},
                                                       {0, 70},
                                                       {1, -static_cast<int>(JobState::running)},
                                                       {1, 50},
                                                       {0, -static_cast<int>(JobState::done)},
                                                       {0, 90}};
    EXPECT_EQ(seen, expected);
    ASSERT_TRUE(taken.summary);
    EXPECT_EQ(taken.summary->overall_progress, 30);
}

TEST(BatchUpdateInbox, WhatSeveralThreadsPutArrivesWhileTheWindowTakes) {
    BatchUpdateInbox inbox;
    constexpr int kJobs = 4, kReports = 2000;
    std::atomic<int> calls_asked{0};
    std::vector<std::thread> jobs;
    for (int job = 0; job < kJobs; ++job)
        jobs.emplace_back([&, job] {
            if (inbox.put(state_of(job, JobState::running))) ++calls_asked;
            for (int percent = 1; percent <= kReports; ++percent)
                if (inbox.put(progress_of(job, percent))) ++calls_asked;
            if (inbox.put(state_of(job, JobState::done))) ++calls_asked;
        });
    // Each job's updates come in its own order: its start, rising progress, its end.
    std::vector<int> starts(kJobs, 0), ends(kJobs, 0), last_progress(kJobs, 0);
    // The loop polls without waiting and stops only when four ends have been taken, so many takes
    // find nothing. Those are not counted, as no put asked for them.
    int takes = 0, ended = 0;
    while (ended < kJobs) {
        const BatchUpdates taken = inbox.take();
        if (!taken.jobs.empty()) ++takes;
        for (const JobUpdate& update : taken.jobs) {
            const auto job = static_cast<size_t>(update.index);
            if (update.progress_report) {
                EXPECT_EQ(starts[job], 1);
                EXPECT_EQ(ends[job], 0);
                // Merging may skip values but may not repeat or reverse them, hence the strict
                // comparison. Progress starts at 1, so the initial 0 lets the first report
                // through.
                EXPECT_GT(update.progress, last_progress[job]);
                last_progress[job] = update.progress;
            } else if (update.state == JobState::running) {
                ++starts[job];
            } else {
                ++ends[job];
                ++ended;
            }
        }
    }
    // Joining must come before calls_asked is read: a thread's last update can be taken before
    // that thread has added its call to the count, and takes would then look too high.
    for (auto& thread : jobs) thread.join();
    for (int job = 0; job < kJobs; ++job) {
        EXPECT_EQ(starts[static_cast<size_t>(job)], 1) << job;
        EXPECT_EQ(ends[static_cast<size_t>(job)], 1) << job;
    }
    // Every take that found updates answers one asked-for call, at most.
    EXPECT_LE(takes, calls_asked.load());
}

}  // namespace
}  // namespace tovrelle::ui
