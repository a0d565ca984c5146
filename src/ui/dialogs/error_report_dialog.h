#pragma once
// The small modeless window offered after a conversion failed: asks whether
// to send an error report and, on Yes, re-runs the failed command with a
// verbose log and sends the report with that log.
#include <wx/dialog.h>

#include <functional>
#include <memory>

#include "core/base/json.h"
#include "core/batch/batch_records.h"

namespace tovrelle {
class SettingsStore;
}

namespace tovrelle::ui {

class ErrorReportDialog final : public wxDialog {
public:
    // Shows itself at once (modeless) and destroys itself when declined,
    // closed, or shortly after a successful send. `collect_context` is called
    // on the window thread when the user sends.
    ErrorReportDialog(wxWindow* parent, JobUpdate job_payload, SettingsStore& settings,
                      std::function<Json()> collect_context);
    ~ErrorReportDialog() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovrelle::ui
