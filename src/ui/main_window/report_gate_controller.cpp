/*
 * Holds a problem report back until a lookup has told whether a newer release should be offered
 * first. check_then drops the request, runs it at once or starts a job, whose posted result
 * reaches on_result; that either runs the action or puts the update question in its place. check_
 * marks a lookup under way and is cleared when its result arrives.
 */
#include "ui/main_window/report_gate_controller.h"

#include <wx/frame.h>
#include <wx/msgdlg.h>

#include <utility>

#include "core/base/logger.h"
#include "core/online/report_gate.h"
#include "ui/main_window/controller_host.h"
#include "ui/main_window/update_check_controller.h"
#include "ui/widgets/post_to_window.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

ReportGateController::ReportGateController(ControllerHost& host, UpdateCheckController& updates)
    : host_(host), updates_(updates) {}

ReportGateController::~ReportGateController() = default;

void ReportGateController::check_then(std::function<void()> action) {
    switch (start_report_gate(check_ != nullptr, host_.run_busy())) {
        case ReportGateStart::drop: return;
        // Here the action runs before check_then returns; after a lookup it runs later, so what it
        // captures must live until then.
        case ReportGateStart::run_now: action(); return;
        case ReportGateStart::look_up: break;
    }
    host_.show_status(tr("Checking for updates..."));
    // Kept in a member because the busy cursor has to outlast this function: it ends when the
    // object is destroyed.
    busy_ = std::make_unique<wxBusyCursor>();
    const WindowPoster post(&host_.frame());
    check_ = std::make_unique<UpdateCheckJob>(
        updates_.request(), [post, this, action = std::move(action)](UpdateCheckResult result) {
            // The outer lambda is not mutable, so action is const there and is copied, while the
            // result can be moved.
            post([this, action, result = std::move(result)]() mutable { on_result(std::move(result), action); });
        });
    check_->start();
}

void ReportGateController::on_result(UpdateCheckResult result, const std::function<void()>& action) {
    check_.reset();  // the worker has told its result: joined at once
    // The cursor is restored before the action or the question opens a dialog.
    busy_.reset();
    if (!result.message.empty())
        LOG_WARNING("Contrôle de version avant rapport : vérification des mises à jour impossible ({}) ; le rapport "
                    "est autorisé.",
                    result.message);
    if (report_gate_outcome(result) == ReportGateOutcome::run_action) {
        host_.show_status(tr("Ready. Add files to begin."));
        action();
        return;
    }
    // Reads the release untested: any outcome but run_action must come with one.
    const Placeholders version = {{"version", result.release->version}};
    host_.show_status(trf("Update available: {version}", version));
    wxMessageDialog question(&host_.frame(),
                             trf("A new version ({version}) is available. Your problem may already be fixed in it, "
                                 "so please update before sending a report.",
                                 version),
                             tr("Update required"), wxYES_NO | wxICON_INFORMATION);
    question.SetYesNoLabels(tr("Update now"), tr("Cancel"));
    // Neither answer runs the action: the report has to be asked for again.
    if (question.ShowModal() == wxID_YES) {
        updates_.show_update_dialog(*result.release);
        return;
    }
    host_.announce_status(tr("Please update before reporting a problem."));
}

}  // namespace tovrelle::ui
