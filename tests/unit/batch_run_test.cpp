// Running a batch: the bound on concurrent converters (measured from the
// converters themselves), the order of the events, stopping, abandoning the
// rest after a failure, and the overall progress and remaining time.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "batch_test_support.h"
#include "core/convert/ffmpeg_helpers.h"
#include "stand_in.h"

namespace tovrelle {
namespace {

using namespace std::chrono_literals;
using test::BatchEvent;
using test::BatchEventLog;
using test::TempFolder;

// Tells a progress report from a change of state. The state alone can't, because a job that has
// just started and one that reports progress are both running.
bool is_progress_payload(const JobUpdate& update) { return update.progress_report; }

// The most converters that were running at the same moment, from the start
// and end marks the stand-in converter wrote, and how many started.
std::pair<int, int> peak_and_starts(const std::filesystem::path& marks_file) {
    // Each mark becomes a time with +1 or -1, and the running sum over the sorted marks is the
    // number of live converters. Pairs sort by time and then by change, so -1 comes before +1:
    // starts at 10 and 20, an end at 30 and a start at 30 give 1, 2, 1, 2 and a peak of 2.
    std::vector<std::pair<long long, int>> marks;
    std::ifstream stream(marks_file);
    std::string kind;
    long long nanoseconds = 0;
    int starts = 0;
    // Reading stops at the first incomplete pair, and a file that can't be opened gives {0, 0}.
    // Any word other than "start" counts as an end.
    while (stream >> kind >> nanoseconds) {
        marks.emplace_back(nanoseconds, kind == "start" ? 1 : -1);
        starts += kind == "start";
    }
    // On equal times an end counts first, so nothing is over-counted.
    std::sort(marks.begin(), marks.end());
    int running = 0;
    int peak = 0;
    for (const auto& [time, change] : marks) {
        running += change;
        peak = std::max(peak, running);
    }
    return {peak, starts};
}

// The order of the events of a batch whose jobs all ran to "done".
void expect_event_order(const std::vector<BatchEvent>& events, int job_count, int concurrency) {
    // The smallest log holds a queued update for each job, one batch update and the completion.
    // This guards the indexing below, but a failed ASSERT leaves only this helper, not the test
    // that called it.
    ASSERT_GE(events.size(), static_cast<size_t>(job_count + 2));
    const auto controller = events.front().thread;

    // One update per job in job order, then one batch update, from the controller.
    for (int i = 0; i < job_count; ++i) {
        EXPECT_EQ(events[i].kind, BatchEvent::Kind::job);
        EXPECT_EQ(events[i].job.index, i);
        EXPECT_EQ(events[i].job.state, JobState::queued);
        EXPECT_EQ(events[i].thread, controller);
    }
    // The queued updates fill positions 0 to job_count - 1, so the first batch update sits exactly
    // at job_count.
    EXPECT_EQ(events[job_count].kind, BatchEvent::Kind::batch);
    EXPECT_EQ(events[job_count].batch.queued, job_count);

    // Exactly one completion, and nothing after it.
    const auto completions = std::count_if(events.begin(), events.end(),
                                           [](const BatchEvent& e) { return e.kind == BatchEvent::Kind::complete; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(events.back().kind, BatchEvent::Kind::complete);
    EXPECT_EQ(events.back().thread, controller);

    // On every thread, each job update is followed by the batch update it caused.
    std::map<std::thread::id, bool> awaiting_batch_update;
    // Covers what lies between the first batch update and the completion, as both of those come
    // from the controller and have no job update before them.
    for (size_t i = static_cast<size_t>(job_count) + 1; i + 1 < events.size(); ++i) {
        // The flag is kept per thread because updates of parallel jobs interleave in the log. A
        // thread seen for the first time starts at false, so its first event must be a job update.
        bool& awaiting = awaiting_batch_update[events[i].thread];
        if (events[i].kind == BatchEvent::Kind::job) {
            EXPECT_FALSE(awaiting) << "two job updates in a row at event " << i;
            awaiting = true;
        } else {
            EXPECT_TRUE(awaiting) << "batch update without its job update at event " << i;
            awaiting = false;
        }
        EXPECT_NE(events[i].thread, controller) << "running jobs report from their own threads";
    }

    // Each job: queued, running at 0, its progress reports, done at 100.
    std::map<int, std::vector<JobUpdate>> per_job;
    // Starts from the whole log again, so entry 0 of each job is its queued update, which was
    // checked above.
    for (const auto& event : events) {
        if (event.kind == BatchEvent::Kind::job) per_job[event.job.index].push_back(event.job);
    }
    for (int i = 0; i < job_count; ++i) {
        SCOPED_TRACE("job " + std::to_string(i));
        const auto& updates = per_job[i];
        // Queued, started and done are the least a job sends; with fewer, the fixed index 1 below
        // would be out of range.
        ASSERT_GE(updates.size(), 3u);
        EXPECT_EQ(updates[1].state, JobState::running);
        EXPECT_EQ(updates[1].progress, 0);
        EXPECT_FALSE(is_progress_payload(updates[1]));
        // Looks at the updates between the start and the end. A short job may have none, and then
        // the loop does nothing.
        for (size_t u = 2; u + 1 < updates.size(); ++u) {
            EXPECT_EQ(updates[u].state, JobState::running);
            EXPECT_TRUE(is_progress_payload(updates[u]));
        }
        EXPECT_EQ(updates.back().state, JobState::done);
        EXPECT_EQ(updates.back().progress, 100);
        EXPECT_FALSE(is_progress_payload(updates.back()));
    }

    // Jobs start in job order as slots free up: job k starts only once
    // k - concurrency + 1 jobs are done.
    int done = 0;
    for (const auto& event : events) {
        if (event.kind != BatchEvent::Kind::job) continue;
        const JobUpdate& payload = event.job;
        if (payload.state == JobState::done) ++done;
        if (payload.state == JobState::running && !is_progress_payload(payload)) {
            // With concurrency 2, job 5 may start only after 5 - 2 + 1 = 4 jobs are done. For the
            // first jobs the bound is zero or less, so they may start at once. The count follows
            // the order of the log, so a job's end must be recorded before the start that its slot
            // allows.
            EXPECT_GE(done, payload.index - concurrency + 1) << "job " << payload.index;
        }
    }
}

// Generates the source audio once for the suite and gives each test a folder of its own. Tests
// replace the converter through an override that lives outside the fixture, so it has to be undone
// after each of them.
class BatchRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Owned by the suite through a raw pointer: created before its first test and deleted
        // after its last one. Tests only copy from this folder, so they can't disturb each other's
        // sources.
        sources_ = new TempFolder("tovrelle_batch_run_sources");
        test::make_tone(sources_->path() / "one_second.wav", 1.0);
        test::make_tone(sources_->path() / "three_seconds.flac", 3.0);
    }
    static void TearDownTestSuite() {
        delete sources_;
        sources_ = nullptr;
    }
    void TearDown() override { set_tool_path_override(MediaTool::ffmpeg, std::nullopt); }

    // `count` copies of a generated source in `folder`, as probed items.
    static std::vector<MediaMetadata> copies(const std::string& source, int count, const std::filesystem::path& folder) {
        // copy_file does not create missing parent folders.
        std::filesystem::create_directories(folder);
        // The copies have identical content, so one probe serves them all and only the path and
        // file name are changed per item.
        const MediaMetadata probed = FileProber().analyze((sources_->path() / source).string());
        std::vector<MediaMetadata> items;
        for (int i = 0; i < count; ++i) {
            const auto path = folder / ("take_" + std::to_string(i) + std::filesystem::path(source).extension().string());
            // Throws when the target already exists, so two calls in one test need different
            // folders.
            std::filesystem::copy_file(sources_->path() / source, path);
            MediaMetadata item = probed;
            item.full_path = path.string();
            item.filename = path.filename().string();
            items.push_back(item);
        }
        return items;
    }

    void use_stand_in_converter(const std::vector<std::string>& steps) {
        // The path is kept so that a test can compare it with the program named in a job's
        // command.
        stand_in_ = test::write_stand_in(folder_ / "ffmpeg_stand_in", steps);
        set_tool_path_override(MediaTool::ffmpeg, stand_in_);
    }

    // A converter in real time: a 3-second source takes 3 seconds. The real
    // converter ends with the stand-in, so a stop kills the converter itself.
    void use_real_time_converter() { use_stand_in_converter({"exec-ffmpeg -re"}); }

    static TempFolder* sources_;
    TempFolder folder_{"tovrelle_batch_run"};
    std::filesystem::path stand_in_;
};

TempFolder* BatchRun::sources_ = nullptr;

TEST_F(BatchRun, NeverRunsMoreConvertersThanAskedAndReportsInOrder) {
    // Each round gets its own folder; otherwise the copied inputs would collide and the marks of
    // earlier rounds would be counted again.
    for (const int concurrency : {1, 2, 4}) {
        SCOPED_TRACE("concurrency " + std::to_string(concurrency));
        const auto run_folder = folder_ / ("run_" + std::to_string(concurrency));
        const auto out = run_folder / "out";
        std::filesystem::create_directories(out);
        const auto marks = run_folder / "marks.txt";
        // The real converter, with its start and end marked in a shared file.
        // The pause makes runs overlap whenever the manager lets them.
        use_stand_in_converter({"mark start " + test::step_path(marks), "sleep 0.2", "ffmpeg",
                                "mark end " + test::step_path(marks), "exit status"});

        // Ten jobs exceed the highest concurrency of 4, so slots have to be reused in every round.
        const auto items = copies("one_second.wav", 10, run_folder / "in");
        BatchEventLog log;
        BatchConversionManager manager(items, "mp3", test::job_settings("mp3"), out, concurrency,
                                       OUTPUT_POLICY_RENAME, true, false, log.job_callback(), log.batch_callback(),
                                       log.complete_callback());
        manager.start();
        manager.wait();

        const auto [peak, starts] = peak_and_starts(marks);
        EXPECT_EQ(starts, 10);
        // The bound alone would also pass if the marks never showed an overlap, so the next check
        // demands that the peak reaches it.
        EXPECT_LE(peak, concurrency);
        EXPECT_EQ(peak, concurrency) << "the measure sees overlapping runs";

        expect_event_order(log.events(), 10, concurrency);
        const BatchCompletion completion = log.events().back().complete;
        EXPECT_EQ(completion.done, 10);
        EXPECT_EQ(completion.overall_progress, 100);
        EXPECT_EQ(completion.user_stopped, false);
        EXPECT_EQ(completion.aborted_after_error, false);
        EXPECT_EQ(completion.primary_output_dir, out);
        for (const auto& job : manager.jobs()) {
            EXPECT_EQ(job.output_path.parent_path(), out);
            EXPECT_GT(std::filesystem::file_size(job.output_path), 0u);
        }
    }
}

TEST_F(BatchRun, StopEndsRunningJobsAndWaitingOnes) {
    use_real_time_converter();
    // With two slots, jobs 0 and 1 run while the other eight are still waiting when the stop
    // comes.
    const auto items = copies("three_seconds.flac", 10, folder_ / "in");
    BatchEventLog log;
    BatchConversionManager manager(items, "mp3", test::job_settings("mp3"), {}, 2, OUTPUT_POLICY_RENAME, true,
                                   false, log.job_callback(), log.batch_callback(), log.complete_callback());
    manager.start();
    // Both running converters have reported progress.
    const bool both_converting = log.wait_until(
        [](const std::vector<BatchEvent>& events) {
            // A set of job indexes, because one job may report many times and two reports need not
            // mean two jobs. The log calls this while holding its lock, so it must use the events
            // it is given: asking the log for them here would lock the same mutex twice.
            std::set<int> reporting;
            for (const auto& event : events) {
                if (event.kind == BatchEvent::Kind::job && is_progress_payload(event.job)) {
                    reporting.insert(event.job.index);
                }
            }
            return reporting.size() == 2;
        },
        20s);
    // Stopping and waiting come before the assertion, so that a timeout doesn't leave the test
    // while converters are still running.
    manager.stop();
    manager.wait();
    ASSERT_TRUE(both_converting);

    const auto jobs = manager.jobs();
    ASSERT_EQ(jobs.size(), 10u);
    std::vector<std::filesystem::path> expected_paths;
    for (const auto& job : jobs) {
        SCOPED_TRACE("job " + std::to_string(job.index));
        // Only the files the two running jobs had begun are partial; the
        // waiting jobs' paths are never offered for deletion.
        if (job.index < 2) expected_paths.push_back(job.output_path);
        EXPECT_EQ(job.state, JobState::stopped);
        // Being stopped is not a failure, even for a converter that was killed halfway.
        EXPECT_FALSE(job.outcome.failed());
        const auto updates = log.job_updates(job.index);
        if (job.index < 2) {
            // Has to be an ASSERT, since front() on an empty command is undefined.
            ASSERT_FALSE(job.outcome.command.empty());
            EXPECT_EQ(job.outcome.command.front(), path_to_utf8(stand_in_));
            EXPECT_NE(std::find(job.outcome.command.begin(), job.outcome.command.end(), items[job.index].full_path),
                      job.outcome.command.end());
            // The status line of ffmpeg contains "time=", so finding it shows that the output of
            // the interrupted converter was kept.
            EXPECT_NE(job.outcome.error_tail().find("time="), std::string::npos) << job.outcome.error_tail();
            EXPECT_EQ(updates.back().outcome.command, job.outcome.command);
            EXPECT_EQ(updates.back().outcome.error_tail(), job.outcome.error_tail());
            EXPECT_LT(job.progress, 100);
            // The last update is the stop itself, so the one before it holds the last progress
            // reported.
            EXPECT_EQ(job.progress, updates[updates.size() - 2].progress) << "the progress stays where it was";
        } else {
            ASSERT_EQ(updates.size(), 2u) << "queued, then stopped without running";
            EXPECT_EQ(updates[1].state, JobState::stopped);
            EXPECT_EQ(job.progress, 0);
            EXPECT_TRUE(job.outcome.command.empty());
            EXPECT_TRUE(job.outcome.error_tail().empty());
            EXPECT_FALSE(std::filesystem::exists(job.output_path));
        }
    }
    const auto completion = log.completions();
    ASSERT_EQ(completion.size(), 1u);
    EXPECT_EQ(completion[0].stopped, 10);
    // The comparison includes the order: job 0's path comes before job 1's, whichever converter
    // ended first.
    EXPECT_EQ(completion[0].stopped_output_paths, expected_paths);
    EXPECT_EQ(completion[0].user_stopped, true);
    EXPECT_EQ(completion[0].aborted_after_error, false);
}

TEST_F(BatchRun, AFailureWithContinueOnErrorOffLetsRunningJobsFinishAndSkipsTheRest) {
    use_real_time_converter();
    const auto broken = folder_ / "broken.wav";
    test::write_text(broken, "this is not audio");
    // The broken file is job 0, built from its path alone without probing. With two slots it
    // starts beside job 1, whose one-second source is read in real time and so is still converting
    // when job 0 fails.
    std::vector<MediaMetadata> items = {MediaMetadata(broken.string())};
    for (auto& item : copies("one_second.wav", 5, folder_ / "in")) items.push_back(item);

    BatchEventLog log;
    // The false after the output policy turns off continuing on error; the other tests pass true
    // there.
    BatchConversionManager manager(items, "mp3", test::job_settings("mp3"), {}, 2, OUTPUT_POLICY_RENAME, false,
                                   false, log.job_callback(), log.batch_callback(), log.complete_callback());
    manager.start();
    manager.wait();

    const auto jobs = manager.jobs();
    ASSERT_EQ(jobs.size(), 6u);
    EXPECT_EQ(jobs[0].state, JobState::error);
    // ffmpeg's cause first, then the exit status and the details.
    EXPECT_EQ(jobs[0].outcome.message.rfind(jobs[0].outcome.reason + "\n\nFFmpeg error (code ", 0), 0u)
        << jobs[0].outcome.message;
    EXPECT_NE(jobs[0].outcome.reason.find("Invalid data found when processing input"), std::string::npos);
    // The file exists but can't be decoded, which must stay distinct from an input that is gone.
    EXPECT_NE(jobs[0].outcome.kind, ErrorKind::input_missing);
    EXPECT_FALSE(jobs[0].outcome.command.empty());
    EXPECT_FALSE(jobs[0].outcome.error_tail().empty());
    EXPECT_EQ(jobs[1].state, JobState::done) << "the job already running finishes";
    for (size_t i = 2; i < jobs.size(); ++i) {
        SCOPED_TRACE("job " + std::to_string(i));
        EXPECT_EQ(jobs[i].state, JobState::skipped);
        EXPECT_EQ(jobs[i].skip_reason, SkipReason::batch_stopped);
        // A skipped job counts as complete, unlike a waiting job ended by a stop, which stays at
        // 0.
        EXPECT_EQ(jobs[i].progress, 100);
        EXPECT_EQ(log.job_updates(static_cast<int>(i)).size(), 2u) << "queued, then skipped without running";
        EXPECT_FALSE(std::filesystem::exists(jobs[i].output_path));
    }
    const auto completion = log.completions();
    ASSERT_EQ(completion.size(), 1u);
    EXPECT_EQ(completion[0].error, 1);
    EXPECT_EQ(completion[0].done, 1);
    // Jobs 2 to 5; with one error and one done, all six jobs are accounted for.
    EXPECT_EQ(completion[0].skipped, 4);
    EXPECT_EQ(completion[0].aborted_after_error, true);
    EXPECT_EQ(completion[0].user_stopped, false);
    EXPECT_TRUE(completion[0].stopped_output_paths.empty());
}

TEST_F(BatchRun, AnInputGoneBeforeItsTurnIsReportedAsMissingAndTheBatchGoesOn) {
    auto items = copies("one_second.wav", 2, folder_ / "in");
    BatchEventLog log;
    BatchConversionManager manager(items, "mp3", test::job_settings("mp3"), {}, 1, OUTPUT_POLICY_RENAME, true,
                                   false, log.job_callback(), log.batch_callback(), log.complete_callback());
    // Removed after the manager was built but before it starts, so the loss can only be noticed
    // when the job gets its turn.
    std::filesystem::remove(items[0].full_path);
    manager.start();
    manager.wait();

    const auto jobs = manager.jobs();
    EXPECT_EQ(jobs[0].state, JobState::error);
    EXPECT_EQ(jobs[0].outcome.kind, ErrorKind::input_missing);
    // The message gives the file name only, not the full path.
    EXPECT_EQ(jobs[0].outcome.message, "File not found (it may have been moved or deleted): take_0.wav");
    EXPECT_TRUE(jobs[0].outcome.command.empty()) << "no converter was started";
    EXPECT_EQ(log.job_updates(0).back().outcome.kind, ErrorKind::input_missing);
    EXPECT_EQ(jobs[1].state, JobState::done);
    // With continuing on error turned on, the failure neither aborts the batch nor keeps job 1
    // from finishing.
    EXPECT_EQ(log.completions().at(0).aborted_after_error, false);
}

TEST_F(BatchRun, OverallProgressIsWeightedByDurationAndTheEtaWaitsTwoSeconds) {
    // The 60-second item reports half its length at once and three quarters
    // after more than two seconds; the 180-second one reports nothing. Both
    // then wait to be stopped.
    use_stand_in_converter({"if-args sixty", "stderr size=N/A time=00:00:30.00 bitrate=N/A", "sleep 2.3",
                            "stderr size=N/A time=00:00:45.00 bitrate=N/A", "end-if", "sleep 30"});
    MediaMetadata sixty((folder_ / "sixty.wav").string());
    sixty.duration = 60.0;
    MediaMetadata long_one((folder_ / "long.wav").string());
    long_one.duration = 180.0;
    test::write_text(sixty.full_path, "stand-in input");
    test::write_text(long_one.full_path, "stand-in input");

    BatchEventLog log;
    BatchConversionManager manager({sixty, long_one}, "mp3", test::job_settings("mp3"), {}, 2,
                                   OUTPUT_POLICY_RENAME, true, false, log.job_callback(), log.batch_callback(),
                                   log.complete_callback());
    manager.start();
    // 18 is reached only by the second report: 60 s at 75 % out of 240 s in total is 18.75, and
    // the fraction is dropped.
    const bool reported = log.wait_until(
        [](const std::vector<BatchEvent>& events) {
            return std::count_if(events.begin(), events.end(), [](const BatchEvent& e) {
                       return e.kind == BatchEvent::Kind::batch && e.batch.overall_progress == 18;
                   }) > 0;
        },
        15s);
    manager.stop();
    manager.wait();
    ASSERT_TRUE(reported);

    // Each progress report with the batch update that followed it on its thread.
    std::vector<std::pair<JobUpdate, BatchSummary>> reports;
    const auto events = log.events();
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != BatchEvent::Kind::job || !is_progress_payload(events[i].job)) continue;
        // The next batch update in the log may belong to the other job, so the search goes on to
        // the first one from the same thread.
        for (size_t j = i + 1; j < events.size(); ++j) {
            if (events[j].thread == events[i].thread && events[j].kind == BatchEvent::Kind::batch) {
                reports.emplace_back(events[i].job, events[j].batch);
                break;
            }
        }
    }
    // Both reports come from the 60-second item. The exact count also guards the two fixed indexes
    // below.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first.progress, 50);
    // 60 x 50 / 240 is 12.5, shown as 12; an unweighted mean of the two jobs would give 25.
    EXPECT_EQ(reports[0].second.overall_progress, 12);  // 60 s at 50 % and 180 s at 0 %
    EXPECT_FALSE(reports[0].first.eta_seconds) << "no estimate in the first two seconds";
    EXPECT_FALSE(reports[0].second.eta_seconds);

    EXPECT_EQ(reports[1].first.progress, 75);
    EXPECT_EQ(reports[1].second.overall_progress, 18);
    // The estimate is optional and is dereferenced below, so its presence must be asserted first.
    ASSERT_TRUE(reports[1].second.eta_seconds);
    // The time sent with a job's progress is that of the whole batch, not of the job.
    EXPECT_EQ(reports[1].first.eta_seconds, reports[1].second.eta_seconds);
    // At least 2.3 s elapsed for 18 %: 2.3 x 82 / 18 is 10.
    EXPECT_GE(*reports[1].second.eta_seconds, 10);
    // Leaves room for a slow machine: by the same formula, 40 seconds remaining would mean nearly
    // 9 seconds elapsed.
    EXPECT_LE(*reports[1].second.eta_seconds, 40);

    const auto completion = log.completions();
    ASSERT_EQ(completion.size(), 1u);
    EXPECT_EQ(completion[0].stopped, 2);
    // The jobs ended at 75 and 0, which still weighs out to 18; counting stopped jobs as complete
    // would give 100.
    EXPECT_EQ(completion[0].overall_progress, 18) << "stopped jobs count at the progress they had";
}

}  // namespace
}  // namespace tovrelle
