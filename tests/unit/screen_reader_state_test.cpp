/*
 * Checks how ScreenReaderState decides whether a screen reader is active. A desktop flag that is
 * on settles the question; otherwise it looks through the processes and keeps that answer for an
 * interval. The scenarios replace the process look with a counter and pass in the time, so they
 * need neither a real reader nor any waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/app/screen_reader_state.h"

namespace tovrelle {
namespace {

using namespace std::chrono_literals;
using Clock = ScreenReaderState::Clock;

// One step of a scenario: an optional desktop flag change, then an
// announcement at `at` seconds after the start.
struct Step {
    // If the outer optional is empty, the step makes no set_desktop_flag call; otherwise the value
    // it holds is passed on.
    std::optional<std::optional<bool>> desktop_flag;  // set before asking
    bool reader_process = false;                      // what a look through the processes finds
    int at_seconds = 0;
    bool expect_active = false;
    int expect_looks = 0;  // process looks so far
};

struct Scenario {
    std::string name;
    std::vector<Step> steps;
};

class ScreenReaderStateTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(ScreenReaderStateTest, FollowsTheFlagAndLooksThroughProcessesRarely) {
    int looks = 0;
    bool reader_process = false;
    ScreenReaderState state([&] {
        ++looks;
        return reader_process;
    }, 5s);
    // Steps are offsets from this single instant, so the 60-second step takes no real time.
    const auto start = Clock::now();
    int number = 0;
    for (const auto& step : GetParam().steps) {
        ++number;
        reader_process = step.reader_process;
        if (step.desktop_flag) state.set_desktop_flag(*step.desktop_flag);
        EXPECT_EQ(state.is_active(start + std::chrono::seconds(step.at_seconds)), step.expect_active)
            << "step " << number;
        EXPECT_EQ(looks, step.expect_looks) << "step " << number;
    }
}

// An answer is reused until it is a full 5 s old: a look at 0 still counts at 4 and is repeated at
// 5. A changed flag drops it sooner: turned off at 4, the flag causes a new look although the last
// was at 1.
const Scenario SCENARIOS[] = {
    {"FlagOnNeverLooksAtProcesses",
     {{{true}, false, 0, true, 0}, {{}, false, 1, true, 0}, {{}, false, 60, true, 0}}},
    {"FlagOffLooksOncePerInterval",
     {{{false}, false, 0, false, 1},
      {{}, true, 1, false, 1},   // cached: a reader started by hand is seen at the next look
      {{}, true, 4, false, 1},
      {{}, true, 5, true, 2},
      {{}, true, 6, true, 2}}},
    {"NoDesktopAnswerFallsBackToProcesses",
     {{{std::nullopt}, true, 0, true, 1}, {{}, false, 2, true, 1}, {{}, false, 7, false, 2}}},
    {"SignalTurningTheFlagOnSpeaksAtOnce",
     {{{false}, false, 0, false, 1}, {{true}, false, 1, true, 1}, {{}, false, 2, true, 1}}},
    {"SignalTurningTheFlagOffLooksAgainAtOnce",
     {{{true}, false, 0, true, 0},
      {{false}, false, 1, false, 1},
      {{}, false, 2, false, 1},
      {{true}, false, 3, true, 1},
      {{false}, true, 4, true, 2}}},
    {"RepeatedSameFlagKeepsTheCachedLook",
     {{{false}, true, 0, true, 1}, {{false}, false, 1, true, 1}, {{false}, false, 5, false, 2}}},
    {"ReaderStoppedByHandIsNoticedAtTheNextLook",
     {{{false}, true, 0, true, 1}, {{}, false, 3, true, 1}, {{}, false, 5, false, 2}}},
};

// GoogleTest needs these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, ScreenReaderStateTest, ::testing::ValuesIn(SCENARIOS),
                         [](const auto& info) { return info.param.name; });

TEST(ScreenReaderState, WithoutProcessCheckOnlyTheFlagCounts) {
    // With no process check to fall back on, an unset flag means inactive.
    ScreenReaderState state(nullptr);
    EXPECT_FALSE(state.is_active());
    state.set_desktop_flag(true);
    EXPECT_TRUE(state.is_active());
}

}  // namespace
}  // namespace tovrelle
