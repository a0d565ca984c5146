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

// A dialog keeps its native name (its title); its description is served
// here, after it.
class DescribedDialogAccessible final : public wxAccessible {
public:
    DescribedDialogAccessible(wxWindow* window, const wxString& description)
        : wxAccessible(window), description_(description) {}
    wxAccStatus GetDescription(int child_id, wxString* description) override {
        if (child_id != wxACC_SELF || description_.empty()) return wxACC_NOT_IMPLEMENTED;
        *description = description_;
        return wxACC_OK;
    }

private:
    wxString description_;
};

}  // namespace

void set_accessible_name(wxWindow* window, const wxString& name) {
    if (!window) return;
    window->SetName(name);
    window->SetAccessible(new NamedAccessible(window, name));
}

void set_accessible_description(wxWindow* window, const wxString& description) {
    if (!window) return;
    // A dialog's description is served by its accessible, not as a tooltip
    // over the whole window.
    if (window->IsTopLevel()) {
        window->SetAccessible(new DescribedDialogAccessible(window, description));
        return;
    }
    // MSAA reads a control's help text from its tooltip.
    if (!description.empty() && !window->GetToolTip()) window->SetToolTip(description);
}

void drop_guessed_labels(wxWindow*) {
    // Windows takes a control's name from the program, not from its neighbours.
}

void describe_by_text(wxWindow* control, wxWindow*, const wxString& description) {
    // Windows takes no label from a neighbouring text; the description is
    // served as the control's help text.
    set_accessible_description(control, description);
}

void give_dialog_role(wxWindow* dialog, const wxString& description) {
    // A native dialog window already has the dialog role and its title as
    // name on Windows.
    set_accessible_description(dialog, description);
}

void relate_text_to_dialog(wxWindow*, wxWindow*) {
    // Nothing to relate: the description is served by the dialog's accessible.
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
