#include "ui/widgets/accessibility.h"

#include "ui/models/dialog_description.h"

namespace tovrelle::ui {

void set_accessible(wxWindow* window, const wxString& name, const wxString& tooltip) {
    if (!window) return;
    set_accessible_name(window, name);
    if (tooltip.empty()) return;
    window->SetToolTip(tooltip);
    set_accessible_description(window, tooltip);
}

void expose_as_dialog(wxWindow* dialog, const wxString& kind, const std::vector<wxString>& intro) {
    if (!dialog) return;
    std::vector<std::string> texts;
    for (const auto& text : intro) texts.push_back(text.utf8_string());
    // A window's label is its title.
    give_dialog_role(dialog, wxString::FromUTF8(dialog_description(dialog->GetLabel().utf8_string(),
                                                                   kind.utf8_string(), texts)));
}

}  // namespace tovrelle::ui
