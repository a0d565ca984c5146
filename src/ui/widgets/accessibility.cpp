/*
 * Names a control for the screen reader; a null window is ignored, an empty tooltip adds nothing
 * further.
 */
#include "ui/widgets/accessibility.h"

namespace tovrelle::ui {

void set_accessible(wxWindow* window, const wxString& name, const wxString& tooltip) {
    if (!window) return;
    set_accessible_name(window, name);
    if (tooltip.empty()) return;
    window->SetToolTip(tooltip);
    set_accessible_description(window, tooltip);
}

}  // namespace tovrelle::ui
