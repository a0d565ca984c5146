#pragma once
// The announcement asked for after start-up: shown once or at every start,
// acknowledged, and only then the automatic update check.
#include <wx/timer.h>

#include <memory>
#include <optional>

#include "core/online/announcements.h"
#include "ui/main_window/window_part.h"

namespace tovrelle::ui {

class ControllerHost;
class UpdateCheckController;

class AnnouncementController : WindowPart {
public:
    AnnouncementController(ControllerHost& host, UpdateCheckController& updates);
    ~AnnouncementController();

    // Once, right after the window is shown: makes this installation's id
    // when there is none, then asks for an announcement; the automatic update
    // check is scheduled once that has been handled.
    void check_at_startup();

private:
    void on_received(std::optional<Announcement> announcement);
    void show(const Announcement& announcement, const AnnouncementPlan& plan);

    ControllerHost& host_;
    UpdateCheckController& updates_;
    std::unique_ptr<AnnouncementClient> client_;
    // An answer may come before the window manager has made the window
    // active; shown then, the announcement would open unfocused.
    wxTimer focus_timer_;
};

}  // namespace tovrelle::ui
