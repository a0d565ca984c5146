/*
 * Checks how converter output becomes progress and error text: a time is read from a line, turned
 * into a whole percentage of the duration, and recent lines are kept for diagnostics. The cases
 * are plain strings and numbers, so no process is started.
 */
#include "core/convert/conversion_progress.h"

#include <gtest/gtest.h>

using namespace tovrelle;

namespace {

TEST(ProgressParsing, ReadsTheTimeOfProgressLines) {
    const std::vector<std::pair<std::string, std::optional<double>>> cases = {
        {"frame=  42 fps=0.0 q=28.0 size=256kB time=00:01:23.45 bitrate=25.3kbits/s speed=2x", 83.45},
        {"size=     512kB time=01:00:00.5 bitrate= 128.0kbits/s", 3600.5},
        {"time=00:00:30.00", 30.0},
        {"size=N/A time=N/A bitrate=N/A speed=N/A", std::nullopt},
        {"time=N/A then time=00:00:02.50", 2.5},
        {"time=00:00:30", std::nullopt},       // no fraction
        {"time=0:00:30.00", std::nullopt},     // one-digit hours
        {"time=100:00:00.00", std::nullopt},   // hours beyond two digits
        {"Duration: 00:02:00.00, start: 0.000000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [line, expected] : cases) {
        const auto seconds = parse_progress_seconds(line);
        // A mismatch ends the test here, so the dereference below cannot reach an empty optional.
        ASSERT_EQ(seconds.has_value(), expected.has_value()) << line;
        if (expected) {
            EXPECT_NEAR(*seconds, *expected, 1e-9) << line;
        }
    }
}

TEST(ProgressParsing, PercentIsWholeAndClamped) {
    EXPECT_EQ(progress_percent(30.0, 120.0), 25);
    EXPECT_EQ(progress_percent(150.0, 120.0), 100);
    // 59.9 of 120 is 49.9 percent, which is cut to 49 and not rounded to 50.
    EXPECT_EQ(progress_percent(59.9, 120.0), 49);
    EXPECT_EQ(progress_percent(10.0, 0.0), 0);
    EXPECT_EQ(progress_percent(-1.0, 10.0), 0);
}

// Of 250 lines the newest 200 stay, so the first is 51. The tail joins 201 to 250 with 49 newlines
// and none at the end.
TEST(DiagnosticLines, KeepsTheNewestTwoHundredTrimmedAndATailOfFifty) {
    DiagnosticLines lines;
    for (int i = 1; i <= 250; ++i) lines.add("  line " + std::to_string(i) + "\t");
    const auto kept = lines.lines();
    ASSERT_EQ(kept.size(), 200u);
    EXPECT_EQ(kept.front(), "line 51");
    EXPECT_EQ(kept.back(), "line 250");
    const std::string tail = lines.tail();
    EXPECT_EQ(tail.substr(0, 9), "line 201\n");
    EXPECT_EQ(tail.substr(tail.size() - 8), "line 250");
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 49);
    EXPECT_EQ(DiagnosticLines().tail(), "");
}

}  // namespace
