#include <gtest/gtest.h>

#include "core/base/update_throttle.h"

namespace tovrelle {
namespace {

using std::chrono::milliseconds;

struct Step {
    int at_ms;
    const char* key;
    const char* text;
    bool urgent;
    bool shown;
};

TEST(UpdateThrottle, ShowsChangedTextsAtMostTwiceASecondButNeverHoldsAStateChange) {
    const Step steps[] = {
        {0, "row0", "Converting... 1%", false, true},     // first text of a place
        {100, "row0", "Converting... 2%", false, false},  // too soon
        {100, "row1", "Converting... 1%", false, true},   // places are independent
        {499, "row0", "Converting... 3%", false, false},
        {500, "row0", "Converting... 4%", false, true},   // interval over
        {900, "row0", "Converting... 4%", false, false},  // unchanged
        {950, "row0", "Done", true, true},                // state change at once
        {2000, "row0", "Done", true, false},              // unchanged, even when urgent
        {2000, "label", "1 / 2 done", false, true},
    };
    UpdateThrottle throttle(milliseconds(500));
    const auto start = UpdateThrottle::Clock::time_point{};
    for (const auto& step : steps) {
        EXPECT_EQ(throttle.admit(step.key, step.text, step.urgent, start + milliseconds(step.at_ms)), step.shown)
            << step.at_ms << " ms " << step.key << " " << step.text;
    }
}

TEST(UpdateThrottle, ResetShowsTheNextTextOfEveryPlace) {
    UpdateThrottle throttle(milliseconds(500));
    const auto start = UpdateThrottle::Clock::time_point{};
    ASSERT_TRUE(throttle.admit("row0", "Done", false, start));
    throttle.reset();
    EXPECT_TRUE(throttle.admit("row0", "Done", false, start + milliseconds(1)));
}

}  // namespace
}  // namespace tovrelle
