// Where the keyboard focus goes around a long run: never onto a control the
// busy state hides or disables, and after the run back where the user works.
#include <gtest/gtest.h>

#include "ui/models/run_focus.h"

namespace tovrelle::ui {
namespace {

TEST(RunFocus, EveryOriginHasAUsablePlaceDuringAndAfterTheRun) {
    const struct {
        FocusOrigin origin;
        FocusTarget during;
        FocusTarget after;
    } cases[] = {
        // The list stays usable during a run; the user stays on their row.
        {FocusOrigin::media_list, FocusTarget::keep, FocusTarget::list_row},
        // Start Conversion and Merge Files hide themselves: Stop takes over,
        // and the row the user was on tells them how it went.
        {FocusOrigin::run_button, FocusTarget::stop_button, FocusTarget::list_row},
        // The format controls are disabled while busy, usable again after.
        {FocusOrigin::locked_control, FocusTarget::stop_button, FocusTarget::origin},
        {FocusOrigin::usable_control, FocusTarget::keep, FocusTarget::origin},
        // An export from the editor: the user goes on in the editor.
        {FocusOrigin::other_window, FocusTarget::keep, FocusTarget::asking_window},
        // Nothing known: the nearest useful control.
        {FocusOrigin::unknown, FocusTarget::stop_button, FocusTarget::list_row},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.origin));
        const RunFocus focus = run_focus(c.origin);
        EXPECT_EQ(focus.during, c.during);
        EXPECT_EQ(focus.after, c.after);
        // Never back onto a control that the busy state took away.
        EXPECT_NE(focus.after, FocusTarget::stop_button);
        EXPECT_NE(focus.after, FocusTarget::keep);
    }
}

TEST(RunFocus, PressingStopSendsTheFocusToTheListOnlyWhenStopHadIt) {
    EXPECT_EQ(focus_after_stop_pressed(true), FocusTarget::list_row);
    // Stop pressed by its mnemonic from the list: the focus stays on the row.
    EXPECT_EQ(focus_after_stop_pressed(false), FocusTarget::keep);
}

}  // namespace
}  // namespace tovrelle::ui
