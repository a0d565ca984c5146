/*
 * Two side-effect-free decisions around the release lookup: whether one starts, and whether what
 * it found holds the report back.
 */
#include "core/online/report_gate.h"

#include "core/online/updater_release.h"

namespace tovrelle {

ReportGateStart start_report_gate(bool gate_in_progress, bool run_active) {
    if (gate_in_progress) return ReportGateStart::drop;
    if (run_active) return ReportGateStart::run_now;
    return ReportGateStart::look_up;
}

ReportGateOutcome report_gate_outcome(const UpdateCheckResult& result, const std::string& running_version) {
    // This test also guards the dereference below; a result with both a message and a release lets
    // the report through.
    if (!result.message.empty() || !result.release) return ReportGateOutcome::run_action;
    return is_release_newer(result.release->version, running_version) ? ReportGateOutcome::ask_to_update
                                                                       : ReportGateOutcome::run_action;
}

}  // namespace tovrelle
