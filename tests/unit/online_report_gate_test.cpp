// The update gate before a problem report: when it looks a release up and
// what it makes of the answer.
#include <gtest/gtest.h>

#include "core/online/report_gate.h"

namespace tovrelle {
namespace {

TEST(ReportGate, OneLookupAtATimeAndNoneDuringARun) {
    const struct {
        bool gate_in_progress;
        bool run_active;
        ReportGateStart start;
    } cases[] = {
        {false, false, ReportGateStart::look_up},
        {false, true, ReportGateStart::run_now},
        {true, false, ReportGateStart::drop},
        // A second request is dropped even when a run has started meanwhile:
        // the first one's action is still to come.
        {true, true, ReportGateStart::drop},
    };
    for (const auto& c : cases)
        EXPECT_EQ(start_report_gate(c.gate_in_progress, c.run_active), c.start)
            << "in progress=" << c.gate_in_progress << " run=" << c.run_active;
}

UpdateCheckResult release_of(const std::string& version) {
    UpdateCheckResult result;
    ReleaseInfo release;
    release.tag_name = "v" + version;
    release.version = version;
    result.release = release;
    return result;
}

TEST(ReportGate, OnlyANewerReleaseHoldsTheReportBack) {
    UpdateCheckResult failed;
    failed.message = "Unable to contact GitHub to check for updates.";
    UpdateCheckResult failed_with_release = release_of("9.0.0");
    failed_with_release.message = "The update check timed out.";
    const struct {
        const char* what;
        UpdateCheckResult result;
        ReportGateOutcome outcome;
    } cases[] = {
        {"newer", release_of("1.3.0"), ReportGateOutcome::ask_to_update},
        {"newer patch", release_of("1.2.1"), ReportGateOutcome::ask_to_update},
        {"same", release_of("1.2.0"), ReportGateOutcome::run_action},
        {"same, written longer", release_of("1.2.0.0"), ReportGateOutcome::run_action},
        {"older", release_of("1.1.9"), ReportGateOutcome::run_action},
        {"no release", UpdateCheckResult{}, ReportGateOutcome::run_action},
        {"lookup failed", failed, ReportGateOutcome::run_action},
        {"failed, whatever came with it", failed_with_release, ReportGateOutcome::run_action},
    };
    for (const auto& c : cases) EXPECT_EQ(report_gate_outcome(c.result, "1.2.0"), c.outcome) << c.what;
}

}  // namespace
}  // namespace tovrelle
