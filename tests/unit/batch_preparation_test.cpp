// A batch whose jobs are made on its own thread when it starts: the caller
// is given back at once, a big batch says how far the making is, every job
// still gets its own name, and a stop while the jobs are made starts none.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "batch_test_support.h"

namespace tovrelle {
namespace {

using test::BatchEventLog;
using test::TempFolder;

// `count` sources all named song.flac, each in a folder of its own.
std::vector<MediaMetadata> same_name_items(const std::filesystem::path& root, int count) {
    std::vector<MediaMetadata> items;
    for (int i = 0; i < count; ++i) {
        const auto path = root / "in" / std::to_string(i) / "song.flac";
        // Each index gives a folder of its own, such as in/0 and in/1, so the equal file names can
        // lie side by side on the disk.
        std::filesystem::create_directories(path.parent_path());
        test::write_text(path, "source " + std::to_string(i));
        // The sources hold plain text and not audio, which is enough for tests that stop before a
        // conversion.
        items.emplace_back(path.string());
    }
    return items;
}

// What the callbacks saw. They fill it on the batch's thread and the test's thread reads it, so
// all access goes through the mutex.
struct PreparationRecord {
    std::mutex mutex;
    std::vector<std::pair<int, int>> progress;
    std::optional<PreparedBatch> prepared;
    std::thread::id prepared_on;
    size_t job_updates_before_prepared = 0;
};

TEST(BatchPreparation, TwoThousandInputsOfOneNameAreNamedOnTheBatchsThread) {
    constexpr int INPUTS = 2000;
    TempFolder folder("tovrelle_batch_prepare");
    const auto out = folder.path() / "out";
    std::filesystem::create_directories(out);
    // Takes the plain name, so under the rename policy the first job has to begin at "song
    // (1).mp3".
    test::write_text(out / "song.mp3", "already there");
    const auto items = same_name_items(folder.path(), INPUTS);

    BatchEventLog log;
    PreparationRecord record;
    // The callback needs the manager, but the manager is built from the callbacks. The pointer
    // breaks the circle: it is captured by reference and set before start(), so it is valid by the
    // time on_prepared runs.
    BatchConversionManager* running = nullptr;
    PrepareOnStart prepare;
    prepare.on_progress = [&](int done, int total) {
        std::lock_guard guard(record.mutex);
        record.progress.emplace_back(done, total);
    };
    prepare.on_prepared = [&](const PreparedBatch& prepared) {
        {
            std::lock_guard guard(record.mutex);
            record.prepared = prepared;
            record.prepared_on = std::this_thread::get_id();
            record.job_updates_before_prepared = log.job_updates().size();
        }
        // Only the names are looked at here: nothing is converted.
        running->stop();
    };
    // The callbacks refer to log, record and running. All three are declared before the manager
    // and so are destroyed after it.
    BatchConversionManager manager(std::move(prepare), items, "mp3", test::job_settings("mp3"), out, 2,
                                   OUTPUT_POLICY_RENAME, true, false, log.job_callback(), log.batch_callback(),
                                   log.complete_callback());
    running = &manager;
    ASSERT_TRUE(manager.start());
    manager.wait();

    std::lock_guard guard(record.mutex);
    ASSERT_TRUE(record.prepared);
    EXPECT_NE(record.prepared_on, std::this_thread::get_id()) << "the caller's thread made the jobs";
    EXPECT_EQ(record.job_updates_before_prepared, 0u) << "a job was told before the batch said whose it is";
    ASSERT_EQ(record.prepared->item_of_job.size(), static_cast<size_t>(INPUTS));
    // Jobs keep the order of the items: job 0 belongs to item 0, and so on to the last.
    for (int job = 0; job < INPUTS; ++job) EXPECT_EQ(record.prepared->item_of_job[static_cast<size_t>(job)], job);
    EXPECT_EQ(record.prepared->primary_output_dir, out);

    // How far the making is: from nothing to every item, rising, a hundred steps at most.
    ASSERT_FALSE(record.progress.empty());
    EXPECT_EQ(record.progress.front(), std::make_pair(0, INPUTS));
    EXPECT_EQ(record.progress.back(), std::make_pair(INPUTS, INPUTS));
    // The opening report at 0 and a hundred steps make 101 reports, so the bound leaves one to
    // spare.
    EXPECT_LE(record.progress.size(), 102u);
    // Strictly rising: a count reported twice fails here too.
    for (size_t i = 1; i < record.progress.size(); ++i) EXPECT_GT(record.progress[i].first, record.progress[i - 1].first);

    const auto jobs = manager.jobs();
    ASSERT_EQ(jobs.size(), static_cast<size_t>(INPUTS));
    // A set keeps equal paths once, so a shared output would make it smaller than the list of
    // jobs.
    std::set<std::filesystem::path> outputs;
    for (const auto& job : jobs) {
        ASSERT_FALSE(job.output_path.empty()) << job.index << ": " << job.outcome.message;
        EXPECT_EQ(job.output_path.parent_path(), out);
        outputs.insert(job.output_path);
    }
    EXPECT_EQ(outputs.size(), jobs.size()) << "two jobs share an output";
    EXPECT_FALSE(outputs.contains(out / "song.mp3")) << "the existing file is passed over";
    // With song.mp3 taken, 2000 jobs use the numbers 1 to 2000, so the highest number equals the
    // count of inputs.
    EXPECT_TRUE(outputs.contains(out / ("song (" + std::to_string(INPUTS) + ").mp3")));
    // The stop is asked inside on_prepared, before a job may run, so no update may show the
    // running state.
    for (const auto& update : log.job_updates()) EXPECT_NE(update.state, JobState::running) << update.index;
}

TEST(BatchPreparation, AStopWhileTheJobsAreMadeStartsNone) {
    TempFolder folder("tovrelle_batch_prepare_stop");
    const auto out = folder.path() / "out";
    std::filesystem::create_directories(out);
    // There must be enough items for a progress report to be made. Without one, reached would stay
    // false and the test would wait forever.
    const auto items = same_name_items(folder.path(), PREPARATION_PROGRESS_FROM_ITEMS);

    // The making is held at its first report until the stop has been asked.
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false, stop_asked = false, prepared = false;
    PrepareOnStart prepare;
    prepare.on_progress = [&](int, int) {
        // A unique_lock, since the wait below has to release the mutex. Otherwise the test's
        // thread could neither see reached nor set stop_asked.
        std::unique_lock lock(mutex);
        reached = true;
        changed.notify_all();
        // stop_asked stays true once set, so a later report would pass through without being held.
        changed.wait(lock, [&] { return stop_asked; });
    };
    prepare.on_prepared = [&](const PreparedBatch&) {
        std::lock_guard lock(mutex);
        prepared = true;
    };
    BatchEventLog log;
    BatchConversionManager manager(std::move(prepare), items, "mp3", test::job_settings("mp3"), out, 2,
                                   OUTPUT_POLICY_RENAME, true, false, log.job_callback(), log.batch_callback(),
                                   log.complete_callback());
    ASSERT_TRUE(manager.start());
    {
        std::unique_lock lock(mutex);
        // The predicate also covers a report that came before this thread began to wait, when the
        // notification is already gone.
        changed.wait(lock, [&] { return reached; });
    }
    // The stop has to come before stop_asked is set. The other way round, the making could run on
    // and finish before the stop arrives.
    manager.stop();
    {
        std::lock_guard lock(mutex);
        stop_asked = true;
    }
    changed.notify_all();
    manager.wait();

    EXPECT_FALSE(prepared);
    EXPECT_TRUE(log.job_updates().empty());
    EXPECT_TRUE(log.summaries().empty());
    const auto completions = log.completions();
    // A batch stopped this early still tells its end exactly once, with a total of 0 because no
    // jobs came to be.
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_TRUE(completions.front().user_stopped);
    EXPECT_EQ(completions.front().total, 0);
    EXPECT_TRUE(completions.front().stopped_output_paths.empty());
    EXPECT_TRUE(manager.jobs().empty());
    EXPECT_TRUE(std::filesystem::is_empty(out)) << "something was written";
}

TEST(BatchPreparation, ASmallBatchIsMadeTheSameWayWithoutReports) {
    TempFolder folder("tovrelle_batch_prepare_small");
    const auto items = same_name_items(folder.path(), 3);
    // A plain bool will do, as it is read only after wait() has returned.
    bool reported = false;
    std::optional<PreparedBatch> seen;
    BatchConversionManager* running = nullptr;
    PrepareOnStart prepare;
    prepare.on_progress = [&](int, int) { reported = true; };
    prepare.on_prepared = [&](const PreparedBatch& prepared) {
        seen = prepared;
        // Stops before the text files would be handed to a conversion.
        running->stop();
    };
    // The empty path means no custom output folder, and the three empty callbacks must be accepted
    // as they are.
    BatchConversionManager manager(std::move(prepare), items, "mp3", test::job_settings("mp3"), {}, 2,
                                   OUTPUT_POLICY_RENAME, true, false, {}, {}, {});
    running = &manager;
    manager.start();
    manager.wait();
    EXPECT_FALSE(reported);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->item_of_job, (std::vector<int>{0, 1, 2}));
    // Beside each source: the first job's folder.
    EXPECT_EQ(seen->primary_output_dir, std::filesystem::path(items.front().full_path).parent_path());
}

}  // namespace
}  // namespace tovrelle
