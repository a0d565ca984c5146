/*
 * Wraps a start attempt so that a refusal is both logged and shown, and the caller gets a plain
 * yes or no.
 */
#include "ui/main_window/start_or_report.h"

#include <wx/msgdlg.h>

#include "core/base/logger.h"
#include "ui/models/task_start.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

bool start_or_report(wxWindow* parent, const char* what, const std::function<void()>& start,
                     const std::function<void()>& undo) {
    const StartAttempt attempt = attempt_start(start, undo);
    if (attempt.started) return true;
    LOG_ERROR("Impossible de démarrer {} : {}", what, attempt.refusal);
    // The user sees only the refusal's words; `what` goes to the log alone.
    wxMessageBox(wxString::FromUTF8(attempt.refusal), tr("Error"), wxOK | wxICON_ERROR, parent);
    return false;
}

}  // namespace tovrelle::ui
