#pragma once
// The one task a merge or a re-joined cut holds the window busy with: its
// worker, its progress in the window, and what its end shows.
#include <memory>

#include "core/convert/long_task.h"
#include "core/convert/task_run.h"
#include "ui/main_window/window_part.h"
#include "ui/models/long_run_flow.h"

class wxString;
class wxWindow;

namespace tovrelle::ui {

class RunController;

// What the window lends the long run: its busy layout and the focus around it.
class LongRunHost {
public:
    virtual RunController& run_state() = 0;
    // The busy layout for a run `asker` asked for: its end is told over it.
    virtual void enter_task_busy(wxWindow* asker, const wxString& text) = 0;
    virtual void leave_busy() = 0;
    virtual void show_task_progress(int percent, const wxString& text) = 0;
    virtual void return_focus_after_run() = 0;
    virtual void close_after_run() = 0;
    virtual wxWindow* run_message_parent() const = 0;
    virtual void announce_status(const wxString& text) = 0;

protected:
    ~LongRunHost() = default;
};

class LongRunController : WindowPart {
public:
    LongRunController(wxWindow& window, LongRunHost& host);
    // A task still going is stopped and its worker joined.
    ~LongRunController();

    // Enters the busy state and starts `task`; false (with the error shown
    // over `parent`, the window put back) when it could not start.
    bool start(wxWindow* parent, LongRunKind kind, std::unique_ptr<LongTask> task);

private:
    void on_progress(int percent);
    void on_complete(const TaskOutcome& outcome);

    wxWindow& window_;
    LongRunHost& host_;
    std::unique_ptr<TaskRun> run_;
    LongRunKind kind_ = LongRunKind::merge;
};

}  // namespace tovrelle::ui
