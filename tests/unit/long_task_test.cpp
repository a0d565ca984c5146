// The four long tasks seen through the one interface their runners use: an
// input that vanished, a stop that came first, and the outcome each gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/utf8_path.h"
#include "core/convert/conversion.h"
#include "core/convert/long_task.h"
#include "core/merge/merge_task.h"
#include "core/edit/segment_export.h"
#include "core/media/metadata_edit.h"
#include "core/metadata/metadata_retag.h"
#include "test_media.h"

namespace fs = std::filesystem;

namespace tovrelle {
namespace {

// Builds a conversion, a merge, a cut and a retag, and runs them through the shared LongTask
// interface, so that one set of expectations covers all four. The vector owns the tasks; the name
// labels a failing check and picks out the retag, whose message for a missing file is worded
// differently. Failures arrive as fields of the returned outcome, not as exceptions. A conversion
// that really fails and the tail of the error lines are tested separately.
struct NamedTask {
    std::string name;
    std::unique_ptr<LongTask> task;
};

// The duration is set by hand because nothing is probed here, which also lets an item name a file
// that does not exist.
MediaMetadata item_at(const fs::path& path) {
    MediaMetadata item(path_to_utf8(path));
    item.duration = 2;
    return item;
}

// One of each task reading `input` (a merge reads it after `other`).
std::vector<NamedTask> tasks_reading(const fs::path& input, const fs::path& other, const fs::path& folder) {
    // The conversion, merge and cut each get their own output name inside `folder`, so listing
    // that folder reveals anything they wrote. The retag is given no output path, only the item
    // and its new tags.
    ConversionOptions options;
    options.output_path = folder / "converted.mp3";
    MetadataOverrides tags;
    tags.tags.push_back({"title", "New title"});
    std::vector<NamedTask> tasks;
    tasks.push_back({"conversion", std::make_unique<ConversionTask>(item_at(input), "mp3", test::job_settings("mp3"),
                                                                    options)});
    // The input under test comes second, so a merge that checked only its first file would miss
    // that it is gone.
    tasks.push_back({"merge", std::make_unique<MergeTask>(std::vector<MediaMetadata>{item_at(other), item_at(input)},
                                                          "mp3", test::job_settings("mp3"), folder / "merged.mp3")});
    tasks.push_back({"cut", std::make_unique<SegmentExportTask>(item_at(input), std::vector<KeptRegion>{{0, 1000}},
                                                                "mp3", test::job_settings("mp3"), folder / "cut.mp3")});
    tasks.push_back({"retag", std::make_unique<MetadataRetagTask>(item_at(input), tags)});
    return tasks;
}

TEST(LongTask, AVanishedInputIsInputMissingNamingTheFileBeforeAnyCommand) {
    test::TempFolder folder;
    const fs::path other = folder.path() / "other.wav";
    test::make_tone(other, 1);
    const fs::path gone = folder.path() / "gone.wav";
    for (NamedTask& named : tasks_reading(gone, other, folder.path())) {
        SCOPED_TRACE(named.name);
        const TaskOutcome outcome = named.task->run_to_outcome();
        EXPECT_FALSE(outcome.success);
        EXPECT_FALSE(outcome.stopped);
        EXPECT_TRUE(outcome.failed());
        EXPECT_EQ(outcome.kind, ErrorKind::input_missing);
        // A retag lists files of several folders: it names the whole path.
        const std::string expected = named.name == "retag"
                                         ? "File not found: " + path_to_utf8(gone)
                                         : "File not found (it may have been moved or deleted): gone.wav";
        EXPECT_EQ(outcome.message, expected);
        // With no converter run there is no longer text to sum up, so the one-line reason and the
        // full message are the same.
        EXPECT_EQ(outcome.reason, expected);
        EXPECT_TRUE(outcome.command.empty()) << "no converter was started";
        EXPECT_TRUE(named.task->last_command().empty());
    }
    // The one entry left is other.wav, made above; gone.wav was never created.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "nothing was written";
}

TEST(LongTask, AStopBeforeTheRunEndsItAsStoppedAndLeavesTheSourceAlone) {
    test::TempFolder folder;
    // Both inputs really exist, so it is the stop and not a missing file that ends each run.
    const fs::path input = folder.path() / "input.wav";
    const fs::path other = folder.path() / "other.wav";
    test::make_tone(input, 1);
    test::make_tone(other, 1);
    const auto size_before = fs::file_size(input);
    for (NamedTask& named : tasks_reading(input, other, folder.path())) {
        SCOPED_TRACE(named.name);
        // The stop comes before the run starts, so a task has to remember it: clearing the request
        // on entry would let the work go ahead.
        named.task->stop();
        const TaskOutcome outcome = named.task->run_to_outcome();
        EXPECT_TRUE(outcome.stopped);
        // A stopped run is not successful either, yet it must not count as failed.
        EXPECT_FALSE(outcome.failed());
        EXPECT_EQ(outcome.kind, ErrorKind::stopped);
        EXPECT_EQ(outcome.message, STOPPED_BY_USER_MESSAGE);
    }
    EXPECT_EQ(fs::file_size(input), size_before);
}

TEST(LongTask, AConverterFailureCarriesItsReasonCommandAndLines) {
    test::TempFolder folder;
    // The file exists but holds plain text, so the check for a missing input passes and the
    // failure comes from the converter itself.
    const fs::path input = folder.path() / "not_media.wav";
    {
        // The inner block closes the stream, so the text is on disk before the task reads it.
        std::ofstream text(input);
        text << "this is no sound file\n";
    }
    ConversionOptions options;
    options.output_path = folder.path() / "out.mp3";
    ConversionTask task(item_at(input), "mp3", test::job_settings("mp3"), options);
    const TaskOutcome outcome = static_cast<LongTask&>(task).run_to_outcome();
    ASSERT_TRUE(outcome.failed());
    EXPECT_EQ(outcome.kind, ErrorKind::failed);
    EXPECT_FALSE(outcome.reason.empty());
    EXPECT_EQ(outcome.reason.find('\n'), std::string::npos) << "one line for a list";
    // The message may say more than the reason but has to contain it word for word.
    EXPECT_NE(outcome.message.find(outcome.reason), std::string::npos) << outcome.message;
    ASSERT_FALSE(outcome.command.empty());
    // The outcome carries the same command the task reports; for a missing input both are empty.
    EXPECT_EQ(outcome.command, task.last_command());
    EXPECT_FALSE(outcome.error_lines.empty());
}

// What an error report sends of a failed run: its newest 50 lines, oldest first.
TEST(LongTask, TheOutcomesErrorTailIsItsNewestFiftyLines) {
    TaskOutcome outcome;
    EXPECT_EQ(outcome.error_tail(), "");
    for (int i = 1; i <= 60; ++i) outcome.error_lines.push_back("line " + std::to_string(i));
    std::string expected = "line 11";
    for (int i = 12; i <= 60; ++i) expected += "\nline " + std::to_string(i);
    EXPECT_EQ(outcome.error_tail(), expected);
    EXPECT_EQ(outcome.error_tail(2), "line 59\nline 60");
    outcome.error_lines.resize(3);
    EXPECT_EQ(outcome.error_tail(), "line 1\nline 2\nline 3");
}

}  // namespace
}  // namespace tovrelle
