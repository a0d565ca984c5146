// The one worker owner of the window's long tasks, with a task that only
// waits for its stop: the outcome of each ending, once, whatever the task.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/convert/task_run.h"

namespace tovrelle {
namespace {

// Chooses how ScriptedTask leaves run(): a normal return, an error that carries its own kind, a
// plain standard exception, or a wait that lasts until stop() is called.
enum class Ending { success, failure, system_error, wait_for_stop };

// Reports 0, 0, 50, 50, 100 then ends as told; waits for stop() when told to.
class ScriptedTask final : public LongTask {
public:
    // The command is recorded in the constructor, not in run(), because the first test reads it
    // from the TaskRun before start().
    explicit ScriptedTask(Ending ending) : ending_(ending) { record_command({"ffmpeg", "-i", "a.mp3"}); }
    void run(const ProgressCallback& progress, const StopCheckCallback&) override {
        // The repeats are deliberate. The test expects 0 and 50 once each, so the owner has to
        // drop a percentage equal to the last one.
        for (const int percent : {0, 0, 50, 50}) progress(percent);
        switch (ending_) {
            case Ending::success: progress(100); return;
            case Ending::failure: throw TovrelleError("File not found: a.mp3", ErrorKind::input_missing);
            // This exception has no ErrorKind of its own; the outcome is expected to carry
            // ErrorKind::failed with the exception's text as its message.
            case Ending::system_error: throw std::runtime_error("No space left on device");
            case Ending::wait_for_stop: {
                std::unique_lock lock(mutex_);
                // The predicate is checked before sleeping, so a stop() that came before run() got
                // this far is not lost: stop_ is already true and the wait returns at once.
                stopped_.wait(lock, [&] { return stop_; });
                throw TovrelleError("Stopped by user", ErrorKind::stopped);
            }
        }
    }
    void stop() override {
        // The flag changes under the mutex that the waiter holds while it checks. Without it, the
        // notification could fall between that check and the sleep, and the task would wait on.
        std::lock_guard lock(mutex_);
        stop_ = true;
        stopped_.notify_all();
    }
private:
    Ending ending_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
};

// What the callbacks of a TaskRun reported. The callbacks may run on another thread than the test,
// so both vectors are guarded by the mutex; `changed` is signalled for an outcome only, not for a
// percentage.
struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> percents;
    std::vector<TaskOutcome> outcomes;
};

// The success row also carries ErrorKind::failed, so the kind alone does not tell a good ending
// from a bad one; `success` has to be read first.
TEST(TaskRun, EachEndingGivesOneOutcomeAfterEachPercentOnce) {
    const struct {
        Ending ending;
        bool success, stopped;
        ErrorKind kind;
        std::string message;
        std::vector<int> percents;
    } cases[] = {
        {Ending::success, true, false, ErrorKind::failed, "", {0, 50, 100}},
        {Ending::failure, false, false, ErrorKind::input_missing, "File not found: a.mp3", {0, 50}},
        {Ending::system_error, false, false, ErrorKind::failed, "No space left on device", {0, 50}},
        {Ending::wait_for_stop, false, true, ErrorKind::stopped, "Stopped by user", {0, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Declared outside the block of the run, because the callbacks hold references to it and
        // may still be called while the run is being destroyed.
        Heard heard;
        {
            TaskRun run(
                std::make_unique<ScriptedTask>(c.ending), "test",
                [&](int percent) {
                    std::lock_guard lock(heard.mutex);
                    heard.percents.push_back(percent);
                },
                [&](TaskOutcome outcome) {
                    std::lock_guard lock(heard.mutex);
                    heard.outcomes.push_back(std::move(outcome));
                    heard.changed.notify_all();
                });
            EXPECT_EQ(run.last_command(), (std::vector<std::string>{"ffmpeg", "-i", "a.mp3"}));
            run.start();
            // This task ends only when stopped, early or late.
            if (c.ending == Ending::wait_for_stop) run.stop();
            // Declared after `run`, so it is released before the run's destructor starts. Holding
            // it longer could block a callback that the destructor waits for.
            std::unique_lock lock(heard.mutex);
            ASSERT_TRUE(
                heard.changed.wait_for(lock, std::chrono::seconds(60), [&] { return !heard.outcomes.empty(); }));
        }
        // Checked once the run is gone, so a second outcome sent during its destruction would be
        // counted as well.
        ASSERT_EQ(heard.outcomes.size(), 1u);
        EXPECT_EQ(heard.outcomes[0].success, c.success);
        EXPECT_EQ(heard.outcomes[0].stopped, c.stopped);
        EXPECT_EQ(heard.outcomes[0].kind, c.kind);
        EXPECT_EQ(heard.outcomes[0].message, c.message);
        EXPECT_EQ(heard.percents, c.percents);
        // What a report shows comes with every ending but success.
        EXPECT_EQ(heard.outcomes[0].command.empty(), c.success);
    }
}

TEST(TaskRun, DestroyedBeforeItsEndItStopsTheTaskAndStillTellsTheEnd) {
    std::vector<TaskOutcome> outcomes;
    {
        // The progress callback is left empty although the task reports four percentages, so the
        // run has to cope without one.
        TaskRun run(std::make_unique<ScriptedTask>(Ending::wait_for_stop), "test", {},
                    [&](TaskOutcome outcome) { outcomes.push_back(std::move(outcome)); });
        run.start();
    }
    // No lock and no wait here: the test relies on the destructor having delivered the outcome
    // before it returned.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].stopped);
}

}  // namespace
}  // namespace tovrelle
