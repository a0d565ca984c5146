#pragma once
// The window-system application: keeps the start-up paths, enforces one
// running instance per user, opens the main window.
#include <wx/app.h>
#include <wx/snglinst.h>

#include <memory>
#include <string>
#include <vector>

namespace tovrelle::ui {

class TovrelleApp final : public wxApp {
public:
    // The process's own arguments, kept apart from the toolkit's so that no
    // file name is ever read as a toolkit option.
    static void set_command_line(std::vector<std::string> arguments);
    // Those arguments, as this process received them (the program's name excluded).
    static const std::vector<std::string>& command_line_arguments();

    // A restart hands the one-instance lock to the new process: released just
    // before it starts, taken back when it could not start.
    void release_instance_lock();
    void reclaim_instance_lock();

    bool OnInit() override;
    int OnRun() override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

private:
    // True when the lock could be created (whoever holds it).
    bool _create_instance_lock();

    std::unique_ptr<wxSingleInstanceChecker> instance_checker_;
    bool relayed_to_running_instance_ = false;
};

}  // namespace tovrelle::ui
