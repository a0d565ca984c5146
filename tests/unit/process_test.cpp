/*
 * Checks the cleaning of UTF-8, the splitting of output into lines, and the starting, reading,
 * ending and reaping of child processes. The text rules run as tables of cases; most of the
 * process tests start one small test program whose first argument selects what it does, then
 * compare its output, its exit status and what /proc says about it. Each test makes its own child
 * and, where it needs one, its own folder, so the tests do not depend on their order. Where a
 * child is ended, timing bounds far below its sleep time show that it was stopped and did not
 * finish by itself. Checks based on process groups, niceness or /proc are left out on Windows.
 */
#include "core/base/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_processes.h"
#include "temp_folder.h"

using namespace tovrelle;
using namespace std::chrono_literals;

namespace {

// The child these tests run (see tests/helpers/test_child.cpp).
const std::filesystem::path TEST_CHILD = TOVRELLE_TEST_CHILD;

#ifndef _WIN32
bool process_exists(std::int64_t pid) {
    // A zombie still has its /proc entry, so this turns false only after the child has been
    // reaped, not as soon as it is dead.
    return std::filesystem::exists("/proc/" + std::to_string(pid));
}

// What wait() gives for a child ended by kill().
const int KILLED_STATUS = -SIGKILL;
#else
const int KILLED_STATUS = 1;  // the exit code the runner gives TerminateProcess
#endif

// `name` becomes part of the test's name, so it may hold only letters, digits and underscores and
// must be unique within its table.
struct Utf8Case {
    const char* name;
    std::string input;
    std::string expected;
};

class DropInvalidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(DropInvalidUtf8, KeepsOnlyWellFormedSequences) {
    EXPECT_EQ(drop_invalid_utf8(GetParam().input), GetParam().expected);
}

// The check and the cleaning are one rule: text is valid exactly when
// cleaning leaves it as it is.
TEST_P(DropInvalidUtf8, ValidExactlyWhenNothingIsDropped) {
    // Uses the same table as the test above: a case whose input equals its expected text must be
    // reported valid, any other invalid.
    EXPECT_EQ(is_valid_utf8(GetParam().input), GetParam().expected == GetParam().input);
}

// Some literals are split, as in "a\xFF" "b", because a hex escape would swallow a following b or
// c as further digits. In latin1_e_acute, E9 announces a three-byte sequence but a space follows,
// so only E9 is dropped. F4 8F BF BF is U+10FFFF, the last code point, and stays; F4 90 80 80
// would be U+110000 and goes as a whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropInvalidUtf8,
    ::testing::Values(
        Utf8Case{"ascii", "time=00:00:01.00", "time=00:00:01.00"},
        Utf8Case{"multibyte", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        Utf8Case{"stray_bytes", "a\xFF" "b\x80" "c", "abc"},
        Utf8Case{"latin1_e_acute", "caf\xE9 ok", "caf ok"},
        Utf8Case{"truncated_at_end", "ab\xE2\x82", "ab"},
        Utf8Case{"truncated_then_ascii", "\xE2\x82z", "z"},
        Utf8Case{"overlong_nul", "a\xC0\x80z", "az"},
        Utf8Case{"overlong_three_bytes", "a\xE0\x80\xAFz", "az"},
        Utf8Case{"surrogate", "a\xED\xA0\x80z", "az"},
        Utf8Case{"above_max_code_point", "a\xF4\x90\x80\x80z", "az"},
        Utf8Case{"max_code_point_kept", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"}),
    [](const auto& info) { return std::string(info.param.name); });

// `chunks` are the pieces in which the text arrives, as reads from a pipe may cut it anywhere;
// `expected` must not depend on where the cuts fall.
struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> expected;
};

class LineSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitting, SplitsAtCrLfAndCrLfAcrossChunks) {
    LineSplitter splitter;
    for (const auto& chunk : GetParam().chunks) splitter.feed(chunk);
    // Says that no more text will come, which lets a last line without a line end be handed out:
    // "a\nb" gives "a" and "b".
    splitter.finish();
    std::vector<std::string> lines;
    while (auto line = splitter.next_line()) lines.push_back(*line);
    EXPECT_EQ(lines, GetParam().expected);
}

// In crlf_split_between_chunks the LF opening the second chunk belongs to the CR before it, so no
// empty line appears, while LF then CR are two line ends and give one.
// multibyte_split_between_chunks shows that invalid bytes must be judged on whole lines: C3 alone
// at the end of a chunk would look cut off and be dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSplitting,
    ::testing::Values(
        SplitCase{"lf", {"a\nb\n"}, {"a", "b"}},
        SplitCase{"crlf", {"a\r\nb\r\n"}, {"a", "b"}},
        SplitCase{"bare_cr_progress", {"frame=1 time=00:00:01.00\rframe=2 time=00:00:02.00\r"},
                  {"frame=1 time=00:00:01.00", "frame=2 time=00:00:02.00"}},
        SplitCase{"crlf_split_between_chunks", {"a\r", "\nb"}, {"a", "b"}},
        SplitCase{"cr_cr_gives_empty_line", {"a\r\rb"}, {"a", "", "b"}},
        SplitCase{"lf_cr_gives_empty_line", {"a\n\rb"}, {"a", "", "b"}},
        SplitCase{"last_line_unterminated", {"a\nb"}, {"a", "b"}},
        SplitCase{"line_split_in_three_chunks", {"ti", "me=", "1\n"}, {"time=1"}},
        SplitCase{"multibyte_split_between_chunks", {"\xC3", "\xA9\n"}, {"\xC3\xA9"}},
        SplitCase{"invalid_bytes_dropped", {"a\xFFz\n"}, {"az"}},
        SplitCase{"nothing", {""}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunAndCapture, ArgumentsReachTheChildUnchangedWithoutAShell) {
    // The first argument selects the child's mode; the child prints the others, each followed by a
    // bar. The empty argument therefore shows up as two bars in a row.
    const std::vector<std::string> args = {"args", "two words", "$(touch /tmp/tovrelle_no_shell)", "*", "",
                                           "quote\"d", "semi;colon", "line\nbreak"};
    const auto run = run_and_capture(TEST_CHILD, args, 10s);
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.stdout_text, "two words|$(touch /tmp/tovrelle_no_shell)|*||quote\"d|semi;colon|line\nbreak|");
    // A shell would have run the touch command and created this file.
    EXPECT_FALSE(std::filesystem::exists("/tmp/tovrelle_no_shell"));
}

TEST(RunAndCapture, ReportsExitStatusAndBothStreams) {
    const auto run = run_and_capture(TEST_CHILD, {"streams", "out", "e1\re2\n", "3"}, 10s);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.stdout_text, "out");
    // The captured error text is put together from split lines, so the bare CR after e1 comes back
    // as LF.
    EXPECT_EQ(run.stderr_text, "e1\ne2\n");
}

TEST(RunAndCapture, LargeOutputOnBothStreamsDoesNotStall) {
    // Each stream is far larger than a pipe buffer: reading one at a time would deadlock.
    const auto run = run_and_capture(TEST_CHILD, {"large"}, 30s);
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.stdout_text.size(), 500000u);
    EXPECT_EQ(run.stderr_text.size(), 600001u);
}

TEST(RunAndCapture, TimeOutKillsTheChild) {
    const auto begin = std::chrono::steady_clock::now();
    // The 300 ms limit is far below the child's 30 seconds of sleep, and the 5-second bound below
    // leaves room for a slow machine.
    const auto run = run_and_capture(TEST_CHILD, {"sleep", "30"}, 300ms);
    EXPECT_TRUE(run.timed_out);
    // A timed-out run has no exit code although its child was killed. A run ended through a
    // ChildStopper reports KILLED_STATUS, so callers can tell the two apart.
    EXPECT_FALSE(run.exit_code.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
}

TEST(RunAndCapture, InvalidUtf8IsDroppedFromStandardOutput) {
    const auto run = run_and_capture(TEST_CHILD, {"bytes"}, 10s);
    EXPECT_EQ(run.stdout_text, "caf \xC3\xA9");
}

TEST(ChildProcessStart, FailsWithTheProgramNamedInTheMessage) {
    const tovrelle::testing::TempFolder temporary("tovrelle_process_test");
    const auto folder = temporary.path();
    const auto not_executable = folder / "not_executable";
    // Written without execute permission, so the file is found but cannot be run, which is a
    // different failure from a missing file.
    std::ofstream(not_executable) << "#!/bin/sh\n";
    const std::vector<std::filesystem::path> programs = {"tovrelle-no-such-tool", folder / "missing",
                                                         not_executable};
    // Three ways to fail: a bare name that no search finds, a path that does not exist, and a file
    // that may not be executed.
    for (const auto& program : programs) {
        ChildProcess child;
        try {
            child.start(program, {});
            ADD_FAILURE() << "started " << program;
        } catch (const ProcessStartError& e) {
            EXPECT_NE(std::string(e.what()).find(program.string()), std::string::npos) << e.what();
        }
        // After a failed start the object must behave as if start() had not been called: kill()
        // has nothing to end and says so.
        EXPECT_FALSE(child.started());
        EXPECT_FALSE(child.kill());
    }
}

TEST(ChildProcess, KillFromAnotherThreadEndsABlockedReadAndReapsTheChild) {
    ChildProcess child;
    child.start(TEST_CHILD, {"sleep", "30"});
    // Kept because it is needed after the child has been reaped, to look the process up in /proc.
    const auto pid = child.pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(child.is_running());
    // The pause gives the main thread time to block in read_stderr_line(). Should the kill come
    // first after all, the read still meets the end of the stream.
    std::thread killer([&] {
        std::this_thread::sleep_for(100ms);
        child.kill();
    });
    const auto begin = std::chrono::steady_clock::now();
    const LineRead read = child.read_stderr_line();  // blocks until the kill closes the pipe
    killer.join();
    EXPECT_EQ(read.kind, LineRead::Kind::end);
    EXPECT_EQ(child.wait(), KILLED_STATUS);
    // Far below the child's 30 seconds, so the kill ended the read and not the child's own exit.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
    EXPECT_FALSE(child.is_running());
#ifndef _WIN32
    EXPECT_FALSE(process_exists(pid));  // reaped: not even a zombie
#endif
    EXPECT_FALSE(child.kill());         // after the end: harmless
}

// Reaping: a POSIX matter.
#ifndef _WIN32
TEST(ChildProcess, DestructorKillsAndReapsARunningChild) {
    // Declared outside the block so that it survives the ChildProcess, whose destructor runs at
    // the closing brace.
    std::int64_t pid = 0;
    {
        ChildProcess child;
        child.start(TEST_CHILD, {"sleep", "30"});
        pid = child.pid();
    }
    EXPECT_FALSE(process_exists(pid));
    // waitpid() gives -1 because the child is no longer there to wait for: the destructor has
    // already collected its status.
    EXPECT_EQ(::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG), -1);
}
#endif

// A child tied to the program is not ended with the thread that started it
// (a probe helper serves many short-lived probe threads); one tied to its
// starting thread is. Both are ended with the program (shown end to end).
// Windows ties every child to the program only: the thread's part is Linux's.
#ifndef _WIN32
TEST(ChildProcess, ChildTiedToTheProgramOutlivesTheThreadThatStartedIt) {
    // Both objects belong to the test and not to the thread, so the end of the thread destroys
    // neither. What happens to the children then comes from `ends_with` alone.
    ChildProcess for_program;
    ChildProcess for_thread;
    std::thread([&] {
        ProcessOptions options;
        options.ends_with = ProcessOptions::EndsWith::program;
        for_program.start(TEST_CHILD, {"sleep", "600"}, options);
        options.ends_with = ProcessOptions::EndsWith::starting_thread;
        for_thread.start(TEST_CHILD, {"sleep", "600"}, options);
    }).join();
    // The thread's end has been acted on once its own child is gone.
    EXPECT_EQ(for_thread.wait(60s), KILLED_STATUS);
    // Must follow the wait for the other child: checked right after the join, it could pass before
    // the thread's end had taken effect.
    EXPECT_TRUE(for_program.is_running());
    EXPECT_TRUE(for_program.kill());
    EXPECT_EQ(for_program.wait(60s), KILLED_STATUS);
}
#endif

// Ending a stopper ends a run under way from another thread, and every run
// started under it afterwards.
TEST(RunAndCapture, EndedStopperEndsTheRunAtOnceAndEveryLaterOne) {
    ChildStopper stopper;
    std::thread ender([&] {
        // Once the run's child exists, it is ended from here.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Linux keeps 15 characters of a process name, so the program's name is cut to that
            // length before the search.
            const auto children = test::child_processes(TEST_CHILD.stem().string().substr(0, 15));
            if (std::any_of(children.begin(), children.end(), [](const auto& c) { return c.state != 'Z'; })) break;
            std::this_thread::sleep_for(10ms);
        }
        // Also reached when the deadline passes without a child being seen, so the run on the main
        // thread does not last its full 600 seconds.
        stopper.end_all();
    });
    const CapturedRun run = run_and_capture(TEST_CHILD, {"sleep", "600"}, 600s, &stopper);
    ender.join();
    EXPECT_TRUE(stopper.ended());
    EXPECT_EQ(run.exit_code, KILLED_STATUS);
    // A stopper stays ended. This run is given the same 600-second sleep but must come back with
    // the killed status as well.
    const CapturedRun later = run_and_capture(TEST_CHILD, {"sleep", "600"}, 600s, &stopper);
    EXPECT_EQ(later.exit_code, KILLED_STATUS);
}

TEST(ChildProcess, TimedWaitAndTimedLineReadReturnWhileTheChildRuns) {
    ChildProcess child;
    child.start(TEST_CHILD, {"lines-then-sleep"});
    EXPECT_EQ(child.read_stderr_line(5s).text, "one");
    EXPECT_EQ(child.read_stderr_line(5s).text, "two");
    // The child has written its two lines and now sleeps with the stream open, so the read must
    // report `timeout` and not `end`.
    EXPECT_EQ(child.read_stderr_line(100ms).kind, LineRead::Kind::timeout);
    // An empty result means still running. The timed wait must leave the child untouched, as the
    // kill in the next line has to find it alive.
    EXPECT_EQ(child.wait(100ms), std::nullopt);
    EXPECT_TRUE(child.kill());
    EXPECT_EQ(child.wait(5s), KILLED_STATUS);
}

TEST(ChildProcess, StandardInputReachesTheChild) {
    ChildProcess child;
    child.start(TEST_CHILD, {"cat"});
    ASSERT_TRUE(child.write_stdin("first\nsecond"));
    // The child copies its input until that input ends, so without this it would go on waiting.
    // "second" has no line end and is read as a line because the stream ends after it.
    child.close_stdin();
    EXPECT_EQ(child.read_stdout_line(5s).text, "first");
    EXPECT_EQ(child.read_stdout_line(5s).text, "second");
    EXPECT_EQ(child.read_stdout_line(5s).kind, LineRead::Kind::end);
    EXPECT_EQ(child.wait(), 0);
}

// Niceness: the Windows runner lowers the priority class instead.
#ifndef _WIN32
TEST(ChildProcess, LowerPriorityRunsTheChildTenNiceStepsBelowTheParent) {
    // -1 is a valid niceness as well as getpriority()'s error value, so only errno, cleared
    // beforehand, tells them apart.
    errno = 0;
    const int parent = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    for (const bool lower : {false, true}) {
        ChildProcess child;
        ProcessOptions options;
        options.lower_priority = lower;
        child.start("nice", {}, options);  // without arguments it prints its own niceness
        // 19 is the highest niceness. A parent at 0 gives a child at 10; a parent at 12 gives 19
        // and not 22.
        EXPECT_EQ(child.read_stdout_line(5s).text, std::to_string(lower ? std::min(parent + 10, 19) : parent))
            << (lower ? "lowered" : "normal");
        EXPECT_EQ(child.wait(), 0);
    }
}
#endif

TEST(ChildProcess, DiscardedStreamsReadAsEnded) {
    ChildProcess child;
    ProcessOptions options;
    options.stdout_mode = StreamMode::discard;
    options.stderr_mode = StreamMode::discard;
    child.start(TEST_CHILD, {"streams", "out\n", "err\n", "0"}, options);
    // Read without a time limit: a discarded stream must report its end at once and not block,
    // even though the child does write to it.
    EXPECT_EQ(child.read_stderr_line().kind, LineRead::Kind::end);
    EXPECT_EQ(child.read_stdout_all(), "");
    EXPECT_EQ(child.wait(), 0);
}

}  // namespace

namespace {

// A wrapped or stand-in tool that times out must not leave its own children
// running: the whole process group is ended (a process group and /proc: POSIX).
#ifndef _WIN32
TEST(RunAndCapture, TimeOutEndsTheChildsOwnChildrenToo) {
    const tovrelle::testing::TempFolder temporary("tovrelle_group");
    const auto folder = temporary.path();
    const auto pid_file = folder / "grandchild.pid";
    // The shell puts a long sleep in the background, records its process id and waits for it, so
    // the shell is still alive when the one-second limit strikes. The sleep's output goes to
    // /dev/null, so it does not hold the captured pipes open.
    const auto run = run_and_capture(
        "/bin/sh", {"-c", "sleep 300 >/dev/null 2>&1 & echo $! > '" + pid_file.string() + "'; wait"}, 1s);
    EXPECT_TRUE(run.timed_out);
    std::string pid_text;
    std::ifstream(pid_file) >> pid_text;
    ASSERT_FALSE(pid_text.empty());
    const std::int64_t grandchild = std::stoll(pid_text);
    // SIGKILL is immediate; the orphan only needs reaping by init.
    const auto running = [&] {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        // The stat line reads "pid (name) state ...". The name may itself contain brackets, so the
        // last ')' is searched for, and the state letter stands two characters after it.
        const auto close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
    };
    // Polls for up to ten seconds, 100 times 100 ms, and stops as soon as the process is gone or a
    // zombie.
    for (int i = 0; i < 100 && running(); ++i) std::this_thread::sleep_for(100ms);
    const bool left_running = running();
    // The state is recorded first and the leftover process ended before the check, so a failing
    // test does not leave a five-minute sleep behind.
    if (left_running) ::kill(static_cast<pid_t>(grandchild), SIGKILL);
    EXPECT_FALSE(left_running);
}
#endif

}  // namespace

#ifndef _WIN32
namespace {

// Waits for a file the detached program writes last (it renames it into
// place, so a file that exists is complete).
std::string wait_for_file(const std::filesystem::path& path) {
    // Gives up after about 20 seconds, 1000 times 20 ms. The result is then an empty text, which
    // the caller notices by the number of lines.
    for (int attempt = 0; attempt < 1000 && !std::filesystem::exists(path); ++attempt)
        std::this_thread::sleep_for(20ms);
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keeps empty lines, which stand for empty values in the report, and a last line without a line
// end. A final LF does not add an empty line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

// Sessions, process groups and inherited descriptors, read through /proc.
TEST(StartDetached, TheProgramRunsApartWithItsArgumentsAndNothingInherited) {
    const tovrelle::testing::TempFolder temporary("tovrelle_detached_test");
    const auto report = temporary.path() / "report";
    // A descriptor this process left open to children: the program must not get it.
    const auto marker = temporary.path() / "left_open_by_the_parent";
    std::ofstream(marker) << "x";
    // Opened without the close-on-exec flag, so a plainly started child would inherit it. The
    // file's name is what the script searches for among its own descriptors.
    const int leaked = ::open(marker.c_str(), O_RDONLY);
    ASSERT_GE(leaked, 0);
    // Fields 4, 5 and 6 of the stat line are the parent, the process group and the session. The
    // report is written under a temporary name and then renamed, since wait_for_file() takes a
    // file that exists to be complete.
    const std::string script =
        "out=\"$1\"; shift\n"
        // Read before any redirection of this script's own.
        "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
        "leaked=$(for f in /proc/$$/fd/*; do readlink \"$f\"; done | grep -c left_open_by_the_parent)\n"
        "{ echo \"$$\"; awk '{print $4; print $5; print $6}' /proc/$$/stat;"
        "  echo \"$streams\"; echo \"$leaked\";"
        "  for a in \"$@\"; do echo \"[$a]\"; done; } > \"$out.tmp\"\n"
        "mv \"$out.tmp\" \"$out\"\n";
    // After -c and the script, "sh" becomes $0 and the report path $1. The script shifts the path
    // away, so the last four values are the arguments it prints.
    const std::int64_t pid = start_detached(
        "/bin/sh", {"-c", script, "sh", report.string(), "two words", "--display", "\"quoted\"", ""});
    ::close(leaked);
    const auto lines = lines_of(wait_for_file(report));
    // Twelve lines: the process id, three numbers from stat, three streams, the count of leaked
    // descriptors and four arguments. The checks below index into them, so a shorter report must
    // stop the test here.
    ASSERT_EQ(lines.size(), 12u) << wait_for_file(report);
    EXPECT_EQ(lines[0], std::to_string(pid));
    EXPECT_NE(lines[1], std::to_string(::getpid())) << "not this process's child";
    EXPECT_NE(lines[2], std::to_string(::getpgrp())) << "a process group of its own";
    EXPECT_NE(lines[3], std::to_string(::getsid(0))) << "a session of its own";
    EXPECT_EQ(lines[4], "/dev/null");
    EXPECT_EQ(lines[5], "/dev/null");
    EXPECT_EQ(lines[6], "/dev/null");
    EXPECT_EQ(lines[7], "0") << "a descriptor of this process reached the program";
    EXPECT_EQ(lines[8], "[two words]");
    EXPECT_EQ(lines[9], "[--display]");
    EXPECT_EQ(lines[10], "[\"quoted\"]");
    EXPECT_EQ(lines[11], "[]");
    // Never this process's child: there is nothing for it to reap.
    int status = 0;
    EXPECT_EQ(::waitpid(static_cast<pid_t>(pid), &status, WNOHANG), -1);
}
#endif

TEST(StartDetached, AProgramThatCannotStartFailsWithItsName) {
    const tovrelle::testing::TempFolder temporary("tovrelle_detached_test");
    const auto not_executable = temporary.path() / "not_executable";
    std::ofstream(not_executable) << "#!/bin/sh\n";
    // "sh" can be found through PATH and is still expected to fail: start_detached() does not
    // accept a bare name, whereas ChildProcess::start() does for "nice".
    const std::vector<std::filesystem::path> programs = {temporary.path() / "missing", not_executable, "sh"};
    for (const auto& program : programs) {
        SCOPED_TRACE(program.string());
        try {
            start_detached(program, {});
            ADD_FAILURE() << "started " << program;
        } catch (const ProcessStartError& e) {
            EXPECT_NE(std::string(e.what()).find(program.string()), std::string::npos) << e.what();
        }
    }
}
