#include "ui/app.h"

#include <filesystem>
#include <system_error>

#include "core/settings/config_file.h"
#include "core/base/logger.h"
#include "core/app/single_instance.h"
#include "ui/widgets/accessibility.h"
#include "ui/main_window/main_window.h"

namespace tovrelle::ui {
namespace {

std::vector<std::string>& command_line() {
    static std::vector<std::string> arguments;
    return arguments;
}

std::vector<std::string> existing_paths(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (const auto& argument : arguments) {
        std::error_code ec;
        if (!argument.empty() && std::filesystem::exists(argument, ec)) kept.push_back(argument);
    }
    return kept;
}

std::string current_exception_text() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "exception inconnue";
    }
}

}  // namespace

void TovrelleApp::set_command_line(std::vector<std::string> arguments) {
    command_line() = std::move(arguments);
}

const std::vector<std::string>& TovrelleApp::command_line_arguments() { return command_line(); }

bool TovrelleApp::_create_instance_lock() {
    // The lock lives in the per-user configuration folder, so each user (and
    // each isolated configuration) has its own running instance.
    std::error_code ec;
    std::filesystem::path lock_dir = get_config_dir();
    std::filesystem::create_directories(lock_dir, ec);
    instance_checker_ = std::make_unique<wxSingleInstanceChecker>();
    return ec ? instance_checker_->Create(APP_DIR_NAME)
              : instance_checker_->Create(APP_DIR_NAME, wxString::FromUTF8(lock_dir.string()));
}

void TovrelleApp::release_instance_lock() {
    // Deleting the checker removes its lock file.
    instance_checker_.reset();
}

void TovrelleApp::reclaim_instance_lock() {
    if (instance_checker_) return;
    if (!_create_instance_lock() || instance_checker_->IsAnotherRunning())
        LOG_WARNING("Verrou d'instance unique non repris : une autre instance peut démarrer.");
}

bool TovrelleApp::OnInit() {
    // No wxApp::OnInit: the program takes no options, only paths.
    const std::vector<std::string> paths = existing_paths(command_line());

    const bool created = _create_instance_lock();
    if (created && instance_checker_->IsAnotherRunning()) {
        if (!paths.empty()) push_paths(paths);
        LOG_INFO("Instance déjà en cours : {} chemin(s) relayé(s), sortie.", paths.size());
        relayed_to_running_instance_ = true;
        return true;
    }

    announce_message_boxes_by_title();
    auto* window = new MainWindow();
    window->Show();
    // The automatic update check follows the announcement, so the two never
    // compete for the screen.
    window->check_announcement_at_startup();
    window->start_external_paths_watcher();
    if (!paths.empty()) {
        // Added once the loop runs, so the window is shown and reachable first.
        window->CallAfter([window, paths] { window->add_external_paths(paths); });
    }
    return true;
}

int TovrelleApp::OnRun() {
    if (relayed_to_running_instance_) return 0;
    const int status = wxApp::OnRun();
    LOG_INFO("=== APPLICATION FERMÉE PROPREMENT ===");
    return status;
}

bool TovrelleApp::OnExceptionInMainLoop() {
    handle_exception(current_exception_text());
    return true;  // one failed command must not end the user's session
}

void TovrelleApp::OnUnhandledException() { handle_exception(current_exception_text()); }

}  // namespace tovrelle::ui
