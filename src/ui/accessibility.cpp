/*
 * Gives a control its accessible name and, when one is passed, its tooltip; a null window is
 * ignored.
 */
#include "ui/accessibility.h"

namespace tovrelle::ui {

void set_accessible(wxWindow* window, const wxString& name, const wxString& tooltip) {
    if (!window) return;
    set_accessible_name(window, name);
    if (!tooltip.empty()) window->SetToolTip(tooltip);
}

}  // namespace tovrelle::ui
