// Which failure of a batch is offered for an error report.
#include <gtest/gtest.h>

#include <string>

#include "ui/models/error_report_flow.h"

namespace tovrelle::ui {
namespace {

// The defaults, an empty message and ErrorKind::failed, let a call name only what its case is
// about, so an update given just an index and a state is judged by its state.
JobUpdate update_of(int index, JobState state, std::string message = {},
                    ErrorKind kind = ErrorKind::failed) {
    JobUpdate update;
    update.index = index;
    update.state = state;
    update.outcome.message = std::move(message);
    update.outcome.kind = kind;
    return update;
}

// A report needs three things at once: the state is error, the kind is failed and the message is
// not the exact stop text. An empty message still qualifies.
TEST(ErrorReportChoice, OnlyAConverterFailureIsReported) {
    const struct {
        JobState state;
        const char* message;
        ErrorKind kind;
        bool reportable;
    } cases[] = {
        {JobState::error, "ffmpeg failed with exit code 1", ErrorKind::failed, true},
        {JobState::error, "", ErrorKind::failed, true},
        // Only the exact, untranslated words mark a stop.
        {JobState::error, "Stopped by user", ErrorKind::failed, false},
        {JobState::error, "stopped by user", ErrorKind::failed, true},
        {JobState::error, "Stopped by user.", ErrorKind::failed, true},
        {JobState::error, "Input file not found", ErrorKind::input_missing, false},
        {JobState::error, "Stopped by user", ErrorKind::input_missing, false},
        {JobState::stopped, "Stopped by user", ErrorKind::failed, false},
        {JobState::stopped, "ffmpeg failed", ErrorKind::failed, false},
        {JobState::done, "", ErrorKind::failed, false},
        {JobState::skipped, "", ErrorKind::failed, false},
        {JobState::running, "", ErrorKind::failed, false},
        {JobState::queued, "", ErrorKind::failed, false},
    };
    // All rows share one source line, so the streamed state, message and kind are what tells a
    // failing row from the others.
    for (const auto& c : cases)
        EXPECT_EQ(is_reportable_failure(update_of(0, c.state, c.message, c.kind)), c.reportable)
            << to_string(c.state) << " \"" << c.message << "\" " << to_string(c.kind);
}

TEST(ErrorReportChoice, TheFirstReportableFailureOfABatchIsKeptUntilTaken) {
    FirstReportableFailure failures;
    EXPECT_FALSE(failures.take());

    // Three updates that do not qualify come first. Keeping one of them would give index 0 or 1
    // below, and letting a later failure replace an earlier one would give 3.
    failures.consider(update_of(0, JobState::running));
    failures.consider(update_of(0, JobState::error, "Input file not found", ErrorKind::input_missing));
    failures.consider(update_of(1, JobState::error, "Stopped by user"));
    failures.consider(update_of(2, JobState::error, "first real failure"));
    failures.consider(update_of(3, JobState::error, "second real failure"));
    const auto taken = failures.take();
    // The next lines dereference the result, so an empty one has to end the test here.
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->index, 2);
    EXPECT_EQ(taken->outcome.message, "first real failure");
    // Taken once: the next batch starts with nothing to report.
    EXPECT_FALSE(failures.take());

    // This failure qualifies but is never taken, so only reset() stands between it and the next
    // take().
    failures.consider(update_of(4, JobState::error, "from a batch left behind"));
    failures.reset();
    EXPECT_FALSE(failures.take());
}

}  // namespace
}  // namespace tovrelle::ui
