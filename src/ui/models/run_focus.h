#pragma once
// Where the keyboard focus goes around a long run (a conversion, a merge, a
// cut export). The busy state hides Start Conversion and Merge Files and
// disables the format controls; a control that loses the focus that way
// leaves the user nowhere, and a screen reader then names only the window.
// Window-free: the window says where the focus was when the user asked for
// the run, and carries out what this answers.
namespace tovrelle::ui {

// Where the focus was when the user asked for the run.
enum class FocusOrigin {
    media_list,       // a row of a media list
    run_button,       // Start Conversion or Merge Files: hidden while busy
    locked_control,   // a control the busy state disables (format, settings, presets)
    usable_control,   // another control of the main window, still usable while busy
    other_window,     // another window asked for the run (the "Cut / Split" editor)
    unknown,          // nothing the window can name
};

enum class FocusTarget {
    keep,           // leave the focus where it is
    stop_button,    // the one control of the busy state
    list_row,       // the list the run started from, on the row the user was on (the first one if none)
    origin,         // the very control the user was on
    asking_window,  // back into the window that asked, on the control that had its focus there
};

struct RunFocus {
    FocusTarget during;  // as the busy state begins
    FocusTarget after;   // once the run has ended and its messages are closed
};

inline RunFocus run_focus(FocusOrigin origin) {
    switch (origin) {
        case FocusOrigin::media_list: return {FocusTarget::keep, FocusTarget::list_row};
        // The button comes back after the run, but the user pressed it to work
        // on the list: the row tells them how their file went.
        case FocusOrigin::run_button: return {FocusTarget::stop_button, FocusTarget::list_row};
        case FocusOrigin::locked_control: return {FocusTarget::stop_button, FocusTarget::origin};
        case FocusOrigin::usable_control: return {FocusTarget::keep, FocusTarget::origin};
        // The editor stays open and usable during its export; the user goes on there.
        case FocusOrigin::other_window: return {FocusTarget::keep, FocusTarget::asking_window};
        case FocusOrigin::unknown: break;
    }
    return {FocusTarget::stop_button, FocusTarget::list_row};
}

// Stop disables itself once pressed, which takes the focus from it: the
// user waits for the end on the list the run follows.
inline FocusTarget focus_after_stop_pressed(bool stop_had_focus) {
    return stop_had_focus ? FocusTarget::list_row : FocusTarget::keep;
}

}  // namespace tovrelle::ui
