// Silence detection: reading ffmpeg's silencedetect report, the jump targets
// of the editor's silence commands, a real run on generated audio, and a
// stop that leaves no ffmpeg behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "core/convert/ffmpeg_helpers.h"
#include "core/edit/silence.h"
#include "child_processes.h"
#include "test_media.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One parser takes all the lines, because a silence is spread over two of them: the start has to
// be remembered until a later line brings its end.
std::vector<Silence> parse(const std::vector<std::string>& lines) {
    SilenceReportParser parser;
    for (const auto& line : lines) parser.feed(line);
    return parser.silences();
}

TEST(SilenceReport, LinesGiveSilences) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<Silence> expected;
    };
    // Times are reported in seconds and kept in milliseconds: 1.0004 s is 1000.4 and becomes 1000,
    // 2.0006 s is 2000.6 and becomes 2001. In the case that runs from 5 to 5 the empty silence is
    // discarded together with its start, so the later end at 6 finds nothing open.
    // "silence_start:x" has the keyword but no number, and is passed over.
    const std::vector<Case> cases = {
        {"start then end with duration",
         {"[silencedetect @ 0x5581c0] silence_start: 12.5",
          "[silencedetect @ 0x5581c0] silence_end: 14.25 | silence_duration: 1.75"},
         {{12500, 14250}}},
        {"a start just before 0 is held at 0",
         {"[silencedetect @ 0x1] silence_start: -0.01", "[silencedetect @ 0x1] silence_end: 1.2 | silence_duration: 1.21"},
         {{0, 1200}}},
        {"two starts in a row keep the second",
         {"silence_start: 1", "silence_start: 2.5", "silence_end: 3 | silence_duration: 0.5"},
         {{2500, 3000}}},
        {"an end without a start adds nothing",
         {"silence_end: 3 | silence_duration: 3", "silence_start: 4", "silence_end: 5"},
         {{4000, 5000}}},
        {"an end not after its start adds nothing and closes it",
         {"silence_start: 5", "silence_end: 5", "silence_end: 6"},
         {}},
        {"a start that never ends is dropped", {"silence_start: 7.000", "size=N/A time=00:00:09.00"}, {}},
        {"milliseconds rounded to the nearest", {"silence_start: 1.0004", "silence_end: 2.0006"}, {{1000, 2001}}},
        {"unrelated lines ignored",
         {"Input #0, wav, from '/tmp/a.wav':", "  Duration: 00:00:11.50, bitrate: 705 kb/s",
          "Stream #0:0: Audio: pcm_s16le", "silence_start:x"},
         {}},
        {"several in time order",
         {"silence_start: 3", "silence_end: 5 | silence_duration: 2", "silence_start: 8",
          "silence_end: 9.5 | silence_duration: 1.5"},
         {{3000, 5000}, {8000, 9500}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse(c.lines), c.expected) << c.name;
}

TEST(SilenceReport, PointsAreSortedMidpointsRoundedDown) {
    // The sum 12500 + 14250 is 26750, and half of that is 13375.
    EXPECT_EQ(silence_points({{12500, 14250}}), (std::vector<long long>{13375}));
    // The input is out of order on purpose. The midpoints 41000.5, 1.5 and 20000 become 41000, 1
    // and 20000 and are then expected in ascending order.
    EXPECT_EQ(silence_points({{40000, 42001}, {0, 3}, {10000, 30000}}), (std::vector<long long>{1, 20000, 41000}));
    EXPECT_TRUE(silence_points({}).empty());
}

TEST(SilenceReport, JumpsAndWhatIsSaidInstead) {
    // A jump looks strictly past the position: standing on 20000, next gives 41000 and previous
    // gives 5000. If the point under the cursor counted, repeated jumps would stay where they are.
    const std::vector<long long> points = {5000, 20000, 41000};
    struct Case {
        const char* name;
        std::vector<long long> points;
        bool finished;
        long long position;
        bool forward;
        std::optional<long long> target;
        std::string message;
    };
    // The unfinished case has points, and 5000 would be a valid target from 0, yet the answer is
    // to wait: an unfinished detection is reported before any point is looked at. Without points,
    // a finished detection has a message of its own, distinct from running out of them in one
    // direction.
    const std::vector<Case> cases = {
        {"next from a point", points, true, 20000, true, 41000, ""},
        {"previous from a point", points, true, 20000, false, 5000, ""},
        {"next from the last point", points, true, 41000, true, std::nullopt, "No more silence"},
        {"previous from the first point", points, true, 5000, false, std::nullopt, "No more silence"},
        {"next from the start", points, true, 0, true, 5000, ""},
        {"previous from the end", points, true, 90000, false, 41000, ""},
        {"not finished", points, false, 0, true, std::nullopt, "Detecting silences, please wait"},
        {"finished without silences", {}, true, 0, true, std::nullopt, "No silence detected"},
    };
    for (const auto& c : cases) {
        const SilenceJump jump = silence_jump(c.points, c.finished, c.position, c.forward);
        EXPECT_EQ(jump.target_ms, c.target) << c.name;
        // The message is a null pointer when there is nothing to say. Building a std::string from
        // null is undefined, so null is turned into an empty text before the comparison.
        EXPECT_EQ(jump.message ? std::string(jump.message) : std::string(), c.message) << c.name;
    }
}

TEST(SilenceDetectCommand, ExactArgumentsWithAnAbsolutePath) {
    // The name starts with a dash and would look like an option to ffmpeg. Made absolute, the
    // argument starts with the folder instead.
    const auto command = silence_detect_command("-odd name.mp3", "/usr/bin/ffmpeg");
    const std::vector<std::string> expected = {"/usr/bin/ffmpeg", "-hide_banner", "-nostats", "-i",
                                               (fs::current_path() / "-odd name.mp3").string(), "-af",
                                               "silencedetect=noise=-30dB:d=0.35", "-f", "null", "-"};
    EXPECT_EQ(command, expected);
    // Element 6 is the filter, after the program, two flags, -i, the path and -af. The numbers are
    // written without padding: -42.5 and 1, not 1.000000, just as the defaults above give -30 and
    // 0.35.
    EXPECT_EQ(silence_detect_command("/a.wav", "ffmpeg", -42.5, 1)[6], "silencedetect=noise=-42.5dB:d=1");
}

// 3 s tone, 2 s silence, 3 s tone, 1.5 s silence, 2 s tone.
void make_tone_with_gaps(const fs::path& path) {
    // The duration is left open at the end of both strings, so that each segment can add its own
    // length.
    const std::string tone = "sine=frequency=440:sample_rate=44100:duration=";
    // anullsrc has no end of its own, so atrim has to cut it. Its rate and single channel match
    // the sine source, which gives all five segments one format for concat.
    const std::string gap = "anullsrc=r=44100:cl=mono,volume=0,atrim=duration=";
    // The labels fix the order a to e, which puts the gaps at 3 to 5 s and 8 to 9.5 s in a file of
    // 11.5 s. These are the figures the tests below expect.
    test::run_ffmpeg({"-filter_complex",
                      tone + "3[a];" + gap + "2[b];" + tone + "3[c];" + gap + "1.5[d];" + tone +
                          "2[e];[a][b][c][d][e]concat=n=5:v=0:a=1",
                      path.string()});
}

void expect_near(const std::vector<Silence>& found, const std::vector<Silence>& expected) {
    // The sizes are checked with ASSERT because the loop indexes both lists by the size of the
    // first. A failure leaves this helper but not the test that called it.
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
        // Detected edges do not fall exactly on the joins between segments, so each may be up to
        // 30 ms off in either direction.
        EXPECT_NEAR(found[i].start_ms, expected[i].start_ms, 30) << i;
        EXPECT_NEAR(found[i].end_ms, expected[i].end_ms, 30) << i;
    }
}

TEST(SilenceDetection, FindsTheGapsOfAGeneratedFile) {
    const test::TempFolder folder("tovrelle_silence");
    const fs::path media = folder / "gaps.wav";
    make_tone_with_gaps(media);
    expect_near(detect_silences(media, get_ffmpeg_path()), {{3000, 5000}, {8000, 9500}});
    // With a minimum of 1.8 s the 2 s gap still counts and the 1.5 s one does not, so the duration
    // argument must reach ffmpeg.
    EXPECT_TRUE(detect_silences(media, get_ffmpeg_path(), -30, 1.8).size() == 1) << "only the 2 s gap is long enough";
}

TEST(SilenceDetection, WorkerReportsOnceWithPoints) {
    const test::TempFolder folder("tovrelle_silence");
    const fs::path media = folder / "gaps.wav";
    make_tone_with_gaps(media);
    // The promise and the counter are declared outside the block below because the callback refers
    // to them from the worker's thread, and so they have to outlive the detection.
    std::promise<SilenceDetectionResult> reported;
    std::atomic<int> calls{0};
    {
        SilenceDetection detection(
            media, [&](SilenceDetectionResult result) {
                // A promise can be set once and throws the second time. The counter lets the first
                // report through and still counts further ones, so a double report shows up as a
                // failed check below.
                if (calls++ == 0) reported.set_value(std::move(result));
            },
            get_ffmpeg_path());
        detection.start();
        // The second start must have no effect: another run would bring another report and raise
        // the count to 2.
        detection.start();
        const SilenceDetectionResult result = reported.get_future().get();
        expect_near(result.silences, {{3000, 5000}, {8000, 9500}});
        EXPECT_EQ(result.points, silence_points(result.silences));
    }
    // Checked after the block, when the detection has been destroyed and its worker joined, so a
    // late report would already be counted.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(test::child_pids("ffmpeg").empty());
}

TEST(SilenceDetection, NeverThrowsWhenNothingCanBeRead) {
    const test::TempFolder folder("tovrelle_silence");
    // Two different failures: here ffmpeg starts but finds no input, and on the next line the
    // program itself cannot be started. Both give an empty list.
    EXPECT_TRUE(detect_silences(folder / "missing.wav", get_ffmpeg_path()).empty());
    EXPECT_TRUE(detect_silences(folder / "missing.wav", folder / "no-such-ffmpeg").empty());
    const fs::path image = folder / "still.png";
    test::make_image(image, 32, 32);
    EXPECT_TRUE(detect_silences(image, get_ffmpeg_path()).empty()) << "no audio, no silence";

    std::promise<size_t> reported;
    SilenceDetection detection(folder / "missing.wav",
                               [&](SilenceDetectionResult result) { reported.set_value(result.silences.size()); },
                               folder / "no-such-ffmpeg");
    detection.start();
    // get() waits for the callback without a time limit, so a detection that ended silently would
    // hang here instead of failing the check.
    EXPECT_EQ(reported.get_future().get(), 0u) << "a detection that cannot run still reports its end";
}

// ffmpeg reading from a named pipe runs as long as the pipe stays open: a
// detection that is surely under way when it is stopped, without timing.
// Windows has no named pipes in the file system.
#ifndef _WIN32
TEST(SilenceDetection, StopEndsFfmpegAndTheWorkerWithoutReporting) {
    ::signal(SIGPIPE, SIG_IGN);
    const test::TempFolder folder("tovrelle_silence");
    const fs::path media = folder / "gaps.wav";
    make_tone_with_gaps(media);
    const fs::path fifo = folder / "live.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    std::atomic<bool> called{false};
    // Held by pointer so that the test can destroy it, and so join the worker, at a chosen moment
    // before the final checks.
    auto detection = std::make_unique<SilenceDetection>(
        fifo, [&](SilenceDetectionResult) { called = true; }, get_ffmpeg_path());
    detection->start();
    // Opening blocks until ffmpeg has opened the other end.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    std::ifstream source(media, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    // The WAV holds about 1 MB (11.5 s × 44100 samples × 2 bytes), far more than a pipe normally
    // buffers, so the write returns only once ffmpeg has read most of it. With SIGPIPE ignored, an
    // ffmpeg that quit early makes the write fail here instead of ending the test program.
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));

    // The process number is taken before the stop, as it is needed afterwards to look for that
    // very process in /proc.
    const auto children = test::child_pids("ffmpeg");
    ASSERT_EQ(children.size(), 1u) << "ffmpeg is running";
    // stop() is called from a thread that is neither the creator nor the worker. It is joined
    // before the reset below, since it still uses the detection.
    std::thread stopper([&] { detection->stop(); });
    stopper.join();
    // This comes before the writer is closed: closing the pipe first would give ffmpeg the end of
    // its input, and it would finish by itself even if stop() did nothing.
    detection.reset();  // joins the worker
    ::close(writer);

    EXPECT_FALSE(called) << "a stopped detection reports nothing";
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(children[0])));
    EXPECT_TRUE(test::child_pids("ffmpeg").empty());  // zombies count: not even one left to reap
}
#endif

TEST(SilenceDetection, StopBeforeStartNeverRunsFfmpeg) {
    std::atomic<bool> called{false};
    {
        // A detection that runs reports even when its file is missing, so the flag staying false
        // shows that start() after stop() did not run at all.
        SilenceDetection detection("/nonexistent.wav", [&](SilenceDetectionResult) { called = true; },
                                   get_ffmpeg_path());
        detection.stop();
        detection.start();
    }
    EXPECT_FALSE(called);
    EXPECT_TRUE(test::child_pids("ffmpeg").empty());
}

#ifndef _WIN32
TEST(SilenceDetection, StopCheckEndsAPlainDetection) {
    ::signal(SIGPIPE, SIG_IGN);
    const test::TempFolder folder("tovrelle_silence");
    const fs::path fifo = folder / "live.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> stop{false};
    // Starts with a made-up silence, so that an empty list at the end must come from
    // detect_silences and not from the initial value.
    std::vector<Silence> found = {{1, 2}};
    // The last argument is asked repeatedly whether to stop. The flag behind it is atomic because
    // the test thread sets it while the worker reads it.
    std::thread worker([&] { found = detect_silences(fifo, get_ffmpeg_path(), -30, 0.35, [&] { return stop.load(); }); });
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    // Nothing has been written and the pipe is still open, so ffmpeg is waiting for input. The
    // stop must therefore be noticed while no output arrives, and the join has to come before the
    // close for the same reason.
    stop = true;
    worker.join();
    ::close(writer);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(test::child_pids("ffmpeg").empty());
}
#endif

}  // namespace
}  // namespace tovrelle
