// What the rows of a running batch show when an album's tracks come before
// a plain file: each job lands on its own item's row, and a row that follows
// several jobs tells how they went together.
#include <gtest/gtest.h>

#include "ui/models/batch_rows.h"

namespace tovrelle::ui {
namespace {

// Only running and finished jobs need the last argument; without it progress is 0, as for a queued
// job or one that has just started.
JobUpdate job(int index, int item, JobState state, int progress = 0) {
    JobUpdate update;
    update.index = index;
    update.item_index = item;
    update.state = state;
    update.progress = progress;
    return update;
}

// Ends at progress 100 like other errors. The kind, not the long message, decides the row's text:
// the test below expects "Error (file not found)".
JobUpdate missing(int index, int item) {
    JobUpdate update = job(index, item, JobState::error, 100);
    update.outcome.kind = ErrorKind::input_missing;
    update.outcome.message = "File not found (it may have been moved or deleted): plain.wav";
    return update;
}

// Takes the rows by reference because apply changes what they remember, so the order of calls
// within a test matters. An ignored update gives "(nothing)" and its row goes unchecked; a wrong
// row is reported without hiding the text comparison.
std::string shown(BatchRows& rows, const JobUpdate& update, int expected_row) {
    const auto status = rows.apply(update);
    if (!status) return "(nothing)";
    EXPECT_EQ(status->row, expected_row) << "job " << update.index;
    return status->text;
}

// Jobs 0-2: the album's tracks, row 0. Job 3: the plain file, row 1.
BatchRows album_above_plain_file() {
    BatchRows rows;
    // Position in the list is the job index and the value is the item, so a job's row comes from
    // here and not from its index.
    rows.begin({0, 0, 0, 1});
    return rows;
}

TEST(BatchRows, TheMissingFileBelowAnAlbumShowsItsOwnError) {
    BatchRows rows = album_above_plain_file();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shown(rows, job(i, 0, JobState::queued), 0), "Queued");
    EXPECT_EQ(shown(rows, job(3, 1, JobState::queued), 1), "Queued");

    EXPECT_EQ(shown(rows, job(0, 0, JobState::running), 0), "Converting... 0%");
    EXPECT_EQ(shown(rows, job(1, 0, JobState::running), 0), "Converting... 0%");
    // The row averages its three jobs and drops the fraction: (100 + 0 + 0) / 3 shows 33, and 200
    // / 3 shows 66.
    EXPECT_EQ(shown(rows, job(0, 0, JobState::done, 100), 0), "Converting... 33%");
    // Track 2 of the album is job 1: it never reaches row 1.
    EXPECT_EQ(shown(rows, job(1, 0, JobState::done, 100), 0), "Converting... 66%");
    EXPECT_EQ(shown(rows, job(2, 0, JobState::running), 0), "Converting... 66%");
    // Row 1 counts only its own job, so it starts at 0 although row 0 stands at 66.
    EXPECT_EQ(shown(rows, job(3, 1, JobState::running), 1), "Converting... 0%");
    EXPECT_EQ(shown(rows, missing(3, 1), 1), "Error (file not found)");
    // Applied directly rather than through shown, because the state of the row is checked as well
    // as its text.
    const auto last = rows.apply(job(2, 0, JobState::done, 100));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->row, 0);
    EXPECT_EQ(last->state, JobState::done);
    EXPECT_EQ(last->text, "Done");
}

TEST(BatchRows, AnAlbumRowKeepsItsWorstOutcomeWhateverEndsLast) {
    BatchRows rows = album_above_plain_file();
    JobUpdate failed = job(1, 0, JobState::error, 100);
    failed.outcome.reason = "Invalid data found when processing input";
    // A failed job counts as 100 towards the average, and its error stays hidden while the other
    // tracks are still to come.
    EXPECT_EQ(shown(rows, failed, 0), "Converting... 33%");
    EXPECT_EQ(shown(rows, job(0, 0, JobState::done, 100), 0), "Converting... 66%");
    const auto last = rows.apply(job(2, 0, JobState::done, 100));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->state, JobState::error);
    EXPECT_EQ(last->text, "Error: Invalid data found when processing input");

    BatchRows stopped = album_above_plain_file();
    EXPECT_EQ(shown(stopped, job(0, 0, JobState::done, 100), 0), "Converting... 33%");
    // The stopped job counts at the progress it had reached: (100 + 40 + 0) / 3 is 46.
    EXPECT_EQ(shown(stopped, job(1, 0, JobState::stopped, 40), 0), "Converting... 46%");
    EXPECT_EQ(shown(stopped, job(2, 0, JobState::stopped, 0), 0), "Stopped by user");

    BatchRows skipped = album_above_plain_file();
    JobUpdate exists = job(0, 0, JobState::skipped, 100);
    exists.skip_reason = SkipReason::exists;
    EXPECT_EQ(shown(skipped, exists, 0), "Converting... 33%");
    EXPECT_EQ(shown(skipped, job(1, 0, JobState::done, 100), 0), "Converting... 66%");
    // Two later successes don't hide the skip: the row names it once the last job has ended.
    EXPECT_EQ(shown(skipped, job(2, 0, JobState::done, 100), 0), "Skipped (Exists)");
}

TEST(BatchRows, AOneJobRowShowsItsJobAsItIs) {
    BatchRows rows;
    rows.begin({0, 1});
    JobUpdate progress = job(1, 1, JobState::running, 42);
    progress.progress_report = true;
    progress.eta_seconds = 65;
    // 65 seconds become one minute and a two-digit 05; below a minute, as with 45 further down,
    // the minutes are left out.
    EXPECT_EQ(shown(rows, progress, 1), "Converting... 42% \u2014 1m 05s remaining");
    EXPECT_EQ(shown(rows, job(0, 0, JobState::stopped, 10), 0), "Stopped by user");

    // The remaining time of the batch rides on progress reports only.
    BatchRows album;
    album.begin({0, 0});
    JobUpdate half = job(0, 0, JobState::running, 50);
    half.progress_report = true;
    half.eta_seconds = 45;
    // Two jobs share the row, so 50 in one of them is (50 + 0) / 2 = 25 for the row.
    EXPECT_EQ(shown(album, half, 0), "Converting... 25% \u2014 45s remaining");
    EXPECT_EQ(shown(album, job(1, 0, JobState::running, 0), 0), "Converting... 25%");
}

TEST(BatchRows, AJobOfNoKnownItemChangesNoRow) {
    BatchRows rows = album_above_plain_file();
    // Refused are a job and item beyond those given to begin, a negative index, and a valid job
    // paired with another item.
    EXPECT_FALSE(rows.apply(job(4, 2, JobState::done, 100)));
    EXPECT_FALSE(rows.apply(job(-1, 0, JobState::done, 100)));
    EXPECT_FALSE(rows.apply(job(3, 0, JobState::done, 100))) << "job 3 is the plain file's, not the album's";
    // The same kind of update for job 0 would have been accepted before this call; afterwards no
    // row is known.
    rows.end();
    EXPECT_FALSE(rows.apply(job(0, 0, JobState::done, 100)));
}

TEST(BatchRows, OnlyTheFirstConvertingReportOfARowIsUrgent) {
    BatchRows rows;
    rows.begin({0, 1, 1});
    // Reading urgent through the arrow needs an accepted update, since apply returns an empty
    // optional for an unknown job.
    EXPECT_TRUE(rows.apply(job(0, 0, JobState::queued))->urgent);
    EXPECT_TRUE(rows.apply(job(0, 0, JobState::running, 0))->urgent) << "the row starts converting";
    JobUpdate progress = job(0, 0, JobState::running, 30);
    progress.progress_report = true;
    EXPECT_FALSE(rows.apply(progress)->urgent) << "progress within the job may wait";
    EXPECT_TRUE(rows.apply(job(0, 0, JobState::done, 100))->urgent);

    // An album's row converts from its first track to its last: its second
    // track starting is progress of the row, its end a new state.
    EXPECT_TRUE(rows.apply(job(1, 1, JobState::running, 0))->urgent);
    EXPECT_FALSE(rows.apply(job(1, 1, JobState::done, 100))->urgent) << "the row still converts";
    EXPECT_FALSE(rows.apply(job(2, 1, JobState::running, 0))->urgent);
    // The last job of the row ends it, so the row leaves the converting state and the report is
    // urgent again.
    const auto ended = rows.apply(job(2, 1, JobState::error, 100));
    EXPECT_EQ(ended->state, JobState::error);
    EXPECT_TRUE(ended->urgent);

    // A new batch starts from scratch.
    rows.begin({0});
    // Row 0 already had its urgent start in the previous batch, so this holds only if begin
    // forgets the earlier states.
    EXPECT_TRUE(rows.apply(job(0, 0, JobState::running, 0))->urgent);
}

}  // namespace
}  // namespace tovrelle::ui
