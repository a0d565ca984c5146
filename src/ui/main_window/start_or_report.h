#pragma once
// The one way the main window starts a long run (a conversion, a merge, a
// cut export, an in-place retag): started, or put back and told why.
#include <functional>

class wxWindow;

namespace tovrelle::ui {

// Runs `start`; when it throws, runs `undo`, logs the failure once and
// shows its words in an error box over `parent`. True when it started.
bool start_or_report(wxWindow* parent, const char* what, const std::function<void()>& start,
                     const std::function<void()>& undo);

}  // namespace tovrelle::ui
