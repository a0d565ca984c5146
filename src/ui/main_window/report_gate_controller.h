#pragma once
// The update gate every problem report passes first (Contact Support, the
// offer to report a failed conversion): the report goes ahead when no newer
// release exists or none can be found; a newer one is offered instead and
// the report dropped. One gate at a time.
#include <wx/utils.h>

#include <functional>
#include <memory>

#include "core/online/update_jobs.h"
#include "ui/main_window/window_part.h"

namespace tovrelle::ui {

class ControllerHost;
class UpdateCheckController;

class ReportGateController : WindowPart {
public:
    ReportGateController(ControllerHost& host, UpdateCheckController& updates);
    ~ReportGateController();

    // Runs `action` once the gate lets the report through.
    void check_then(std::function<void()> action);

private:
    void on_result(UpdateCheckResult result, const std::function<void()>& action);

    ControllerHost& host_;
    UpdateCheckController& updates_;
    std::unique_ptr<UpdateCheckJob> check_;     // the gate's lookup under way
    std::unique_ptr<wxBusyCursor> busy_;        // held from the lookup to its result
};

}  // namespace tovrelle::ui
