#pragma once
// The contact form of Help > Contact Support: address, issue type and
// description, the technical details that go with them, and, when sending
// fails (or no backend is set up), everything needed to write to support by
// e-mail instead.
#include <wx/dialog.h>

#include <functional>
#include <memory>

#include "core/base/json.h"

namespace tovrelle {
class SettingsStore;
}

namespace tovrelle::ui {

class SupportContactDialog final : public wxDialog {
public:
    // `settings` is the main window's live store; `save_settings` writes the
    // configuration file (called when a new valid address is remembered).
    // `context` is the support context collected when the dialog opens.
    SupportContactDialog(wxWindow* parent, SettingsStore& settings, std::function<void()> save_settings,
                         Json context);
    ~SupportContactDialog() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovrelle::ui
