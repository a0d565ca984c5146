// Windows: the accessible name is served through wxAccessible (MSAA).
#include <wx/access.h>

#include "ui/widgets/accessibility.h"

namespace tovrelle::ui {
namespace {

class NamedAccessible final : public wxAccessible {
public:
    NamedAccessible(wxWindow* window, const wxString& name) : wxAccessible(window), name_(name) {}
    wxAccStatus GetName(int child_id, wxString* name) override {
        if (child_id != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
        *name = name_;
        return wxACC_OK;
    }

private:
    wxString name_;
};

}  // namespace

void set_accessible_name(wxWindow* window, const wxString& name) {
    if (!window) return;
    window->SetName(name);
    window->SetAccessible(new NamedAccessible(window, name));
}

void set_accessible_description(wxWindow* window, const wxString& description) {
    // MSAA reads a control's help text from its tooltip.
    if (window && !description.empty() && !window->GetToolTip()) window->SetToolTip(description);
}

void drop_guessed_labels(wxWindow*) {
    // Windows takes a control's name from the program, not from its neighbours.
}

void expose_as_dialog(wxWindow*, const wxString&) {
    // A native dialog window already has the dialog role and its title as name on Windows.
}

void announce_message_boxes_by_title() {
    // Native message boxes are announced by their title on Windows.
}

void expose_status_text(wxWindow* status_bar, const wxString& text) {
    // The native status bar already exposes its text on Windows.
    if (status_bar) status_bar->SetName(text);
}

void make_text_focusable(wxWindow*) {
    // Static texts are read through the dialog's own focus handling on Windows.
}

void focus_text(wxWindow* text) {
    if (text) text->SetFocus();
}

}  // namespace tovrelle::ui
