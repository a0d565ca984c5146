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

    bool OnInit() override;
    int OnRun() override;
    bool OnExceptionInMainLoop() override;
    void OnUnhandledException() override;

private:
    std::unique_ptr<wxSingleInstanceChecker> instance_checker_;
    bool relayed_to_running_instance_ = false;
};

}  // namespace tovrelle::ui
