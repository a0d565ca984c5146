// ConverterRun on this machine's ffmpeg with lavfi sources: how a run ends
// (finished, failed, stopped from another thread, stopped before it began,
// out of time), its progress and the lines a failure message is made of.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/base/process.h"
#include "core/convert/converter_run.h"
#include "test_media.h"
#include "stand_in.h"

using namespace tovrelle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Puts the caller's arguments after the shared global flags. `-y` lets ffmpeg overwrite an output
// without asking, and `-nostdin` keeps it from reading the terminal, so a run can't hang on a
// prompt.
std::vector<std::string> ffmpeg_command(std::vector<std::string> args) {
    std::vector<std::string> command = {"ffmpeg", "-hide_banner", "-nostdin", "-y"};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// A sine read at its own pace, so the run lasts as long as the tone.
std::vector<std::string> paced_tone_command(const fs::path& output, int seconds) {
    // `-re` does the pacing: without it lavfi generates samples as fast as the machine can, and a
    // 600-second tone would be finished long before a stop or a time limit could hit it.
    return ffmpeg_command({"-re", "-f", "lavfi", "-i", "sine=d=" + std::to_string(seconds), output.string()});
}

// A ten-minute paced tone that says when the converter first reported progress.
struct LongToneRun {
    // Must stay declared before `run`, whose initializer builds the output path from it. Members
    // are destroyed in reverse order, so the folder also outlives the run.
    test::TempFolder folder;
    ConverterRun run{paced_tone_command(folder / "long.wav", 600)};
    // Atomic because the progress callback sets it while the test thread may be polling it.
    std::atomic<bool> progressed{false};

    LongToneRun() {
        // Needed for `progressed` to be set at all, since no percent is sent without a duration;
        // it matches the 600 seconds of the tone.
        run.set_duration(600.0);
        // The callback holds `this`, so the object has to stay where it was built; the atomic
        // member already rules out copying and moving.
        run.on_progress([this](int) { progressed = true; });
    }
};

TEST(ConverterRun, AFinishedRunReportsRisingProgressAndItsExitStatus) {
    test::TempFolder folder;
    const auto output = folder / "tone.wav";
    ConverterRun run(ffmpeg_command({"-f", "lavfi", "-i", "sine=d=4", output.string()}));
    run.set_duration(4.0);
    std::vector<int> percents;
    run.on_progress([&](int percent) { percents.push_back(percent); });
    size_t lines_seen = 0;
    run.on_line([&](const std::string&) { ++lines_seen; });

    const ConverterRunResult result = run.run();

    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.ending, ConverterRunResult::Ending::exited);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(result.write_failed);
    EXPECT_EQ(lines_seen, result.lines.size());
    // An assertion that ends the test here, because `back()` on an empty vector is undefined.
    ASSERT_FALSE(percents.empty());
    // Equal neighbours pass too: 25, 25, 50 counts as sorted, while 50, 25 does not.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    EXPECT_NEAR(test::report_duration(test::ffprobe_report(output)), 4.0, 0.1);
}

TEST(ConverterRun, WithoutADurationNoPercentIsSent) {
    test::TempFolder folder;
    ConverterRun run(ffmpeg_command({"-f", "lavfi", "-i", "sine=d=2", (folder / "tone.wav").string()}));
    bool called = false;
    run.on_progress([&](int) { called = true; });
    EXPECT_TRUE(run.run().succeeded());
    EXPECT_FALSE(called);
}

TEST(ConverterRun, AFailedRunKeepsItsStatusAndTheLinesThatSayWhy) {
    test::TempFolder folder;
    ConverterRun run(ffmpeg_command({"-i", (folder / "missing.wav").string(), (folder / "out.wav").string()}));
    const ConverterRunResult result = run.run();
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.ending, ConverterRunResult::Ending::exited);
    // Stops the test when there is no status, since the next line dereferences it.
    ASSERT_TRUE(result.exit_status);
    EXPECT_NE(*result.exit_status, 0);
    EXPECT_NE(result.tail.find("No such file or directory"), std::string::npos) << result.tail;
    EXPECT_NE(last_meaningful_line(result.lines).find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "out.wav"));
}

// ffmpeg exits with 0 when the output's device is full; only its words tell.
TEST(ConverterRun, AnOutputThatCouldNotBeWrittenIsFlaggedThoughTheExitStatusIsZero) {
    // Every write to `/dev/full` fails with "no space left". The path has no extension to pick a
    // format from, hence the explicit `-f wav`.
    ConverterRun run(ffmpeg_command({"-f", "lavfi", "-i", "sine=d=2", "-f", "wav", "/dev/full"}));
    const ConverterRunResult result = run.run();
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(result.write_failed) << result.tail;
}

TEST(ConverterRun, AStopFromAnotherThreadEndsTheConverter) {
    LongToneRun tone;
    ConverterRun& run = tone.run;
    const std::atomic<bool>& progressed = tone.progressed;
    ConverterRunResult result;
    // `run()` blocks until the converter ends, so it gets its own thread. `result` is written
    // there and read only after `join()`, which is why it needs no lock.
    std::thread worker([&] { result = run.run(); });
    // Event-driven: wait for the converter's first report, however slow the machine.
    for (int i = 0; i < 3000 && !progressed; ++i) std::this_thread::sleep_for(10ms);
    // Reached after at most about 30 seconds (3000 waits of 10 ms). It must not be an ASSERT:
    // returning early would destroy a joinable thread and terminate the whole test program.
    EXPECT_TRUE(progressed);
    run.stop();
    run.stop();  // a second stop is harmless
    worker.join();
    EXPECT_EQ(result.ending, ConverterRunResult::Ending::stopped);
    EXPECT_FALSE(result.succeeded());
    EXPECT_TRUE(run.stop_requested());
}

TEST(ConverterRun, AStopCheckThatSaysYesEndsTheConverter) {
    LongToneRun tone;
    // Says no until the first progress report, so the stop lands on a converter that is already
    // working.
    tone.run.stop_when([&] { return tone.progressed.load(); });
    const ConverterRunResult result = tone.run.run();
    EXPECT_EQ(result.ending, ConverterRunResult::Ending::stopped);
}

TEST(ConverterRun, AStopBeforeTheRunKeepsTheConverterFromStarting) {
    test::TempFolder folder;
    const auto marker = folder / "started";
    // The script's only step creates the marker, so a missing marker afterwards shows that the
    // script never ran.
    const auto script = test::write_stand_in(folder / "converter", {"touch " + test::step_path(marker)});
    ConverterRun run({path_to_utf8(script)});
    run.stop();
    const ConverterRunResult result = run.run();
    EXPECT_EQ(result.ending, ConverterRunResult::Ending::stopped);
    // No process was started, so there is no status to report, not even 0.
    EXPECT_FALSE(result.exit_status);
    EXPECT_FALSE(fs::exists(marker));
}

TEST(ConverterRun, AConverterPastItsTimeLimitIsKilled) {
    test::TempFolder folder;
    ConverterRun run(paced_tone_command(folder / "long.wav", 600));
    // One second against a ten-minute paced tone, so the limit is reached long before the tone
    // could end.
    run.set_time_limit(1s);
    const ConverterRunResult result = run.run();
    EXPECT_EQ(result.ending, ConverterRunResult::Ending::timed_out);
    EXPECT_FALSE(result.succeeded());
}

TEST(ConverterRun, AProgramThatCannotStartThrows) {
    test::TempFolder folder;
    // Construction sits outside EXPECT_THROW: the error is expected from `run()`, when the program
    // is launched. A missing input file, by contrast, gives an ordinary exit with a nonzero
    // status.
    ConverterRun run({(folder / "no-such-converter").string()});
    EXPECT_THROW(run.run(), ProcessStartError);
}

}  // namespace
