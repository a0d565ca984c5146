#pragma once
// The update gate every problem report passes first: a report about a
// problem a newer release may already fix is turned into an invitation to
// update. These are its window-free decisions; the main window carries them
// out.
#include <string>

#include "core/app/app_info.h"
#include "core/online/update_jobs.h"

namespace tovrelle {

enum class ReportGateStart {
    drop,     // a gate lookup is already under way: this request is dropped
    run_now,  // a run is going on: no lookup, the report goes ahead
    look_up,  // look for a newer release first
};

ReportGateStart start_report_gate(bool gate_in_progress, bool run_active);

enum class ReportGateOutcome {
    ask_to_update,  // a newer release exists: the report waits for the update
    run_action,     // up to date, or the lookup could not tell: the report goes ahead
};

// A failed lookup lets the report through: nobody should be kept from
// reporting a problem because the release server is out of reach.
ReportGateOutcome report_gate_outcome(const UpdateCheckResult& result,
                                      const std::string& running_version = APP_VERSION);

}  // namespace tovrelle
