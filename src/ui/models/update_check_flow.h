#pragma once
// Whether an update check starts: one lookup at a time, and none while a
// long run holds the window (an update would have to close it). The user
// who asked from the Help menu is told why; the check after start-up just
// gives up.
namespace tovrelle::ui {

enum class UpdateCheckStart {
    look_up,
    ignore,       // a lookup is under way, or the automatic check meets a run
    refuse_busy,  // the user asked during a run: say it must be stopped first
};

inline UpdateCheckStart update_check_start(bool interactive, bool lookup_under_way, bool run_busy) {
    if (lookup_under_way) return UpdateCheckStart::ignore;
    if (run_busy) return interactive ? UpdateCheckStart::refuse_busy : UpdateCheckStart::ignore;
    return UpdateCheckStart::look_up;
}

}  // namespace tovrelle::ui
