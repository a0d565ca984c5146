// The verbose re-run of a failed conversion: the converter's verbose output,
// the time limit with nothing left running, and no file of the user's
// touched or anything left behind.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <filesystem>

#include "core/convert/ffmpeg_helpers.h"
#include "core/online/support_report.h"
#include "online_test_support.h"
#include "stand_in.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted to let tests compare them
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// An encoder refusing its sample rate: ffmpeg fails after it created the output.
std::vector<std::string> failing_command(const fs::path& output) {
    return {path_to_utf8(get_ffmpeg_path()), "-hide_banner", "-y", "-f", "lavfi", "-i", "sine=duration=1",
            "-c:a", "libmp3lame", "-ar", "1000", output.string()};
}

#ifndef _WIN32
// A shell script: the hanging case needs a background child of its own.
fs::path write_script(const fs::path& folder, const std::string& name, const std::string& body) {
    const fs::path script = folder / name;
    test::write_text(script, "#!/bin/sh\n" + body);
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

// Running means alive and not a zombie waiting for its parent.
bool is_running(const std::string& pid_text) {
    const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
    if (kill(pid, 0) != 0) return false;
    const std::string stat = test::read_text("/proc/" + std::to_string(pid) + "/stat");
    const auto state_at = stat.rfind(')');
    return state_at != std::string::npos && state_at + 2 < stat.size() && stat[state_at + 2] != 'Z';
}
#endif

TEST(SupportRerun, AFailedConversionGivesItsVerboseOutputAndLeavesNoOutput) {
    testing::TempFolder folder("tovrelle-rerun");
    const std::string text = rerun_ffmpeg_verbose(failing_command(folder.path() / "song.mp3"));
    EXPECT_NE(text.find("Specified sample rate 1000 is not supported"), std::string::npos) << text;
    // Lines ffmpeg only writes at the verbose level.
    EXPECT_NE(text.find("auto-inserting filter"), std::string::npos) << text;
    // ffmpeg may have created song.mp3 before it failed, so an empty folder shows that the re-run
    // cleaned up after it.
    EXPECT_TRUE(names_in(folder.path()).empty());
}

TEST(SupportRerun, AFileAtTheOutputPathStaysByteIdentical) {
    testing::TempFolder folder("tovrelle-rerun");
    const fs::path existing = folder.path() / "song.mp3";
    // The text has 24 characters, followed by a zero byte and 0xff, which makes 26. The explicit
    // length keeps both, so a copy that treated the file as text would show up.
    const std::string content("ID3 the user's own song \0\xff", 26);
    test::write_text(existing, content);
    const std::string text = rerun_ffmpeg_verbose(failing_command(existing));
    EXPECT_NE(text.find("auto-inserting filter"), std::string::npos) << text;
    EXPECT_EQ(test::read_text(existing), content);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"song.mp3"});
}

TEST(SupportRerun, TheVerboseLevelComesRightAfterTheProgramAndTheOutputMovesAsideOnlyWhenTaken) {
    testing::TempFolder folder("tovrelle-rerun");
    const std::string script = path_to_utf8(test::write_stand_in(folder.path() / "args", {"args-to-stderr"}));
    const std::string free_output = path_to_utf8(folder.path() / "out.wav");
    EXPECT_EQ(rerun_ffmpeg_verbose({script, "-i", "in.wav", free_output}),
              "-loglevel|verbose|-i|in.wav|" + free_output + "|");
    test::write_text(free_output, "kept");
    const std::string moved = rerun_ffmpeg_verbose({script, "-i", "in.wav", free_output});
    EXPECT_EQ(moved.rfind("-loglevel|verbose|-i|in.wav|" + path_to_utf8(folder.path() / ""), 0), 0u) << moved;
    EXPECT_EQ(moved.find(free_output + "|"), std::string::npos) << moved;
    EXPECT_EQ(moved.substr(moved.size() - 5), ".wav|") << moved;
    EXPECT_EQ(test::read_text(free_output), "kept");
    // Standard output is no file to protect.
    EXPECT_EQ(rerun_ffmpeg_verbose({script, "-f", "null", "-"}), "-loglevel|verbose|-f|null|-|");
}

// A process group and /proc: what "nothing left running" means here.
#ifndef _WIN32
TEST(SupportRerun, AConverterThatHangsIsStoppedAtTheLimitWithNothingLeftRunning) {
    testing::TempFolder folder("tovrelle-rerun");
    const fs::path pids = folder.path() / "pids";
    const fs::path script =
        write_script(folder.path(), "hang.sh",
                     "echo \"$$\" > '" + pids.string() + "'\n"
                     "echo 'opening input' >&2\n"
                     "sleep 120 &\n"
                     "echo \"$!\" >> '" + pids.string() + "'\n"
                     "wait\n");
    const std::string text = rerun_ffmpeg_verbose({script.string(), "-i", "in.wav", "-"}, 2s);
    EXPECT_EQ(text, "opening input\n[Diagnostic timed out after 2 seconds]");
    std::istringstream lines(test::read_text(pids));
    int checked = 0;
    for (std::string pid; std::getline(lines, pid);) {
        ++checked;
        // The killed group is reaped by whoever adopted it: allow it that moment.
        for (int i = 0; i < 50 && is_running(pid); ++i) std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(is_running(pid)) << pid;
    }
    EXPECT_EQ(checked, 2);
}
#endif

TEST(SupportRerun, NoCommandOrAProgramThatCannotStartIsSaidInTheText) {
    EXPECT_EQ(rerun_ffmpeg_verbose({}), "[No FFmpeg command available for diagnostic re-run]");
    const std::string text = rerun_ffmpeg_verbose({"/nonexistent/ffmpeg", "-i", "x", "-"});
    // A program that cannot be started gives a bracketed text and no exception, so the caller can
    // put the result into a report as it is.
    EXPECT_EQ(text.rfind("[Diagnostic re-run failed: ", 0), 0u) << text;
    EXPECT_EQ(text.back(), ']');
}

}  // namespace
}  // namespace tovrelle
