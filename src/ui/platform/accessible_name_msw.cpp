// Windows: names and descriptions are served through wxAccessible (MSAA).
// An object the program installs replaces the system's one for that window,
// so it answers everything a screen reader asks first: name, role, state,
// description and value, not the name alone.
#include <wx/access.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/tooltip.h>

#include "ui/widgets/accessibility.h"

namespace tovrelle::ui {
namespace {

// What the program says about a window, kept by whichever object serves it.
struct Spoken {
    wxString name;
    wxString description;  // empty: the window's tooltip
};

wxString description_of(const wxWindow* window, const Spoken& spoken) {
    if (!spoken.description.empty()) return spoken.description;
    const wxToolTip* tip = window->GetToolTip();
    return tip ? tip->GetTip() : wxString();
}

long common_state(const wxWindow* window) {
    long state = 0;
    if (!window->IsEnabled()) state |= wxACC_STATE_SYSTEM_UNAVAILABLE;
    if (!window->IsShownOnScreen()) state |= wxACC_STATE_SYSTEM_INVISIBLE;
    if (window->IsFocusable()) state |= wxACC_STATE_SYSTEM_FOCUSABLE;
    if (wxWindow::FindFocus() == window) state |= wxACC_STATE_SYSTEM_FOCUSED;
    return state;
}

wxAccRole role_of(wxWindow* window) {
    if (window->IsTopLevel()) return wxDynamicCast(window, wxDialog) ? wxROLE_SYSTEM_DIALOG : wxROLE_SYSTEM_CLIENT;
    if (wxDynamicCast(window, wxToggleButton)) return wxROLE_SYSTEM_PUSHBUTTON;
    if (wxDynamicCast(window, wxCheckBox)) return wxROLE_SYSTEM_CHECKBUTTON;
    if (wxDynamicCast(window, wxRadioButton)) return wxROLE_SYSTEM_RADIOBUTTON;
    if (wxDynamicCast(window, wxButton)) return wxROLE_SYSTEM_PUSHBUTTON;
    if (wxDynamicCast(window, wxComboBox) || wxDynamicCast(window, wxChoice)) return wxROLE_SYSTEM_COMBOBOX;
    if (wxDynamicCast(window, wxTextCtrl)) return wxROLE_SYSTEM_TEXT;
    if (wxDynamicCast(window, wxListBox)) return wxROLE_SYSTEM_LIST;
    if (wxDynamicCast(window, wxSpinCtrl) || wxDynamicCast(window, wxSpinCtrlDouble)) return wxROLE_SYSTEM_SPINBUTTON;
    if (wxDynamicCast(window, wxSlider)) return wxROLE_SYSTEM_SLIDER;
    if (wxDynamicCast(window, wxGauge)) return wxROLE_SYSTEM_PROGRESSBAR;
    if (wxDynamicCast(window, wxHyperlinkCtrl)) return wxROLE_SYSTEM_LINK;
    if (wxDynamicCast(window, wxStaticBox)) return wxROLE_SYSTEM_GROUPING;
    if (wxDynamicCast(window, wxStaticText)) return wxROLE_SYSTEM_STATICTEXT;
    if (wxDynamicCast(window, wxNotebook)) return wxROLE_SYSTEM_PAGETABLIST;
    return wxROLE_SYSTEM_PANE;
}

long own_state(wxWindow* window) {
    long state = common_state(window);
    if (auto* toggle = wxDynamicCast(window, wxToggleButton); toggle && toggle->GetValue())
        state |= wxACC_STATE_SYSTEM_PRESSED;
    if (auto* box = wxDynamicCast(window, wxCheckBox)) {
        if (box->Get3StateValue() == wxCHK_CHECKED) state |= wxACC_STATE_SYSTEM_CHECKED;
        if (box->Get3StateValue() == wxCHK_UNDETERMINED) state |= wxACC_STATE_SYSTEM_MIXED;
    }
    if (auto* radio = wxDynamicCast(window, wxRadioButton); radio && radio->GetValue())
        state |= wxACC_STATE_SYSTEM_CHECKED;
    if (auto* text = wxDynamicCast(window, wxTextCtrl)) {
        if (!text->IsEditable()) state |= wxACC_STATE_SYSTEM_READONLY;
        if (text->HasFlag(wxTE_PASSWORD)) state |= wxACC_STATE_SYSTEM_PROTECTED;
    }
    if (wxDynamicCast(window, wxStaticText) || wxDynamicCast(window, wxStaticBox)) state |= wxACC_STATE_SYSTEM_READONLY;
    return state;
}

// What a screen reader reads as the control's value; false when it has none.
bool value_of(wxWindow* window, wxString* value) {
    if (auto* text = wxDynamicCast(window, wxTextCtrl)) {
        if (text->HasFlag(wxTE_PASSWORD)) return false;
        *value = text->GetValue();
        return true;
    }
    if (auto* combo = wxDynamicCast(window, wxComboBox)) {
        *value = combo->GetValue();
        return true;
    }
    if (auto* choice = wxDynamicCast(window, wxChoice)) {
        *value = choice->GetStringSelection();
        return true;
    }
    if (auto* spin = wxDynamicCast(window, wxSpinCtrl)) {
        *value = wxString::Format("%d", spin->GetValue());
        return true;
    }
    if (auto* spin = wxDynamicCast(window, wxSpinCtrlDouble)) {
        *value = spin->GetTextValue();
        return true;
    }
    if (auto* slider = wxDynamicCast(window, wxSlider)) {
        *value = wxString::Format("%d", slider->GetValue());
        return true;
    }
    if (auto* gauge = wxDynamicCast(window, wxGauge)) {
        const int range = gauge->GetRange();
        *value = wxString::Format("%d%%", range > 0 ? gauge->GetValue() * 100 / range : 0);
        return true;
    }
    return false;
}

// Every object of the program's own can be told a new name or description
// in place: replacing it would leave a screen reader holding a dead one.
class ProgramAccessible {
public:
    virtual ~ProgramAccessible() = default;
    Spoken& spoken() { return spoken_; }

private:
    Spoken spoken_;
};

// wx's window object serves the children, parent and places; the program's
// answers what the control is.
class NamedAccessible final : public wxWindowAccessible, public ProgramAccessible {
public:
    explicit NamedAccessible(wxWindow* window) : wxWindowAccessible(window) {}
    // wx hands out a child only when it has a wx object; a child window that
    // has none (a plain text) gets one that passes every question on to the
    // system's object for it, or a screen reader walking the children meets
    // ids that answer nothing.
    wxAccStatus GetChild(int child_id, wxAccessible** child) override {
        const wxWindowList& children = GetWindow()->GetChildren();
        if (child_id > 0 && static_cast<size_t>(child_id) <= children.size()) {
            wxWindow* window = children[static_cast<size_t>(child_id - 1)];
            if (!window->GetOrCreateAccessible()) window->SetAccessible(new wxAccessible(window));
        }
        return wxWindowAccessible::GetChild(child_id, child);
    }
    wxAccStatus GetName(int child_id, wxString* name) override {
        if (child_id != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
        // A dialog is read by its title until the program names it.
        *name = spoken().name.empty() ? GetWindow()->GetLabel() : spoken().name;
        return wxACC_OK;
    }
    wxAccStatus GetRole(int child_id, wxAccRole* role) override {
        if (child_id != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
        *role = role_of(GetWindow());
        return wxACC_OK;
    }
    wxAccStatus GetState(int child_id, long* state) override {
        if (child_id != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
        *state = own_state(GetWindow());
        return wxACC_OK;
    }
    wxAccStatus GetDescription(int child_id, wxString* description) override {
        if (child_id != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
        *description = description_of(GetWindow(), spoken());
        return description->empty() ? wxACC_NOT_IMPLEMENTED : wxACC_OK;
    }
    wxAccStatus GetValue(int child_id, wxString* value) override {
        if (child_id != wxACC_SELF) return wxACC_NOT_IMPLEMENTED;
        return value_of(GetWindow(), value) ? wxACC_OK : wxACC_NOT_IMPLEMENTED;
    }
};

// wx's own list object serves the rows (list items: the first cell as name,
// the others in the description, the focused row as focus child); the list
// itself gets the program's name and description.
class NamedListAccessible final : public wxDataViewCtrlAccessible, public ProgramAccessible {
public:
    explicit NamedListAccessible(wxDataViewCtrl* list) : wxDataViewCtrlAccessible(list) {}
    wxAccStatus GetName(int child_id, wxString* name) override {
        if (child_id != wxACC_SELF || spoken().name.empty()) return wxDataViewCtrlAccessible::GetName(child_id, name);
        *name = spoken().name;
        return wxACC_OK;
    }
    wxAccStatus GetDescription(int child_id, wxString* description) override {
        if (child_id == wxACC_SELF) {
            const wxString own = description_of(GetWindow(), spoken());
            if (!own.empty()) {
                *description = own;
                return wxACC_OK;
            }
        }
        return wxDataViewCtrlAccessible::GetDescription(child_id, description);
    }
};

// The list's inner window is the one that takes the keyboard focus, so it is
// the window a screen reader asks first: it answers as the list does, rows
// included, instead of by its internal window name.
class ListWindowAccessible final : public wxAccessible {
public:
    ListWindowAccessible(wxWindow* inner, wxDataViewCtrl* list) : wxAccessible(inner), list_(list) {}
    wxAccStatus HitTest(const wxPoint& point, int* child_id, wxAccessible** child) override {
        return list()->HitTest(point, child_id, child);
    }
    wxAccStatus GetLocation(wxRect& rect, int element_id) override { return list()->GetLocation(rect, element_id); }
    wxAccStatus Navigate(wxNavDir direction, int from_id, int* to_id, wxAccessible** to_object) override {
        return list()->Navigate(direction, from_id, to_id, to_object);
    }
    wxAccStatus GetName(int child_id, wxString* name) override { return list()->GetName(child_id, name); }
    wxAccStatus GetChildCount(int* count) override { return list()->GetChildCount(count); }
    wxAccStatus GetChild(int child_id, wxAccessible** child) override { return list()->GetChild(child_id, child); }
    wxAccStatus DoDefaultAction(int child_id) override { return list()->DoDefaultAction(child_id); }
    wxAccStatus GetDefaultAction(int child_id, wxString* action) override {
        return list()->GetDefaultAction(child_id, action);
    }
    wxAccStatus GetDescription(int child_id, wxString* description) override {
        return list()->GetDescription(child_id, description);
    }
    wxAccStatus GetHelpText(int child_id, wxString* text) override { return list()->GetHelpText(child_id, text); }
    wxAccStatus GetKeyboardShortcut(int child_id, wxString* shortcut) override {
        return list()->GetKeyboardShortcut(child_id, shortcut);
    }
    wxAccStatus GetRole(int child_id, wxAccRole* role) override { return list()->GetRole(child_id, role); }
    wxAccStatus GetState(int child_id, long* state) override { return list()->GetState(child_id, state); }
    wxAccStatus GetValue(int child_id, wxString* value) override { return list()->GetValue(child_id, value); }
    wxAccStatus Select(int child_id, wxAccSelectionFlags flags) override { return list()->Select(child_id, flags); }
    wxAccStatus GetFocus(int* child_id, wxAccessible** child) override {
        const wxAccStatus status = list()->GetFocus(child_id, child);
        // The list answers "myself" with its own object: here that is this one.
        if (status == wxACC_OK && child && *child == list()) *child = this;
        return status;
    }
    wxAccStatus GetSelections(wxVariant* selections) override { return list()->GetSelections(selections); }

private:
    wxAccessible* list() { return list_->GetOrCreateAccessible(); }
    wxDataViewCtrl* list_;
};

ProgramAccessible* program_accessible(wxWindow* window) {
    if (auto* own = dynamic_cast<ProgramAccessible*>(window->GetAccessible())) return own;
    if (auto* list = wxDynamicCast(window, wxDataViewCtrl)) {
        auto* named = new NamedListAccessible(list);
        list->SetAccessible(named);
        wxWindow* inner = list->GetMainWindow();
        if (inner && inner != list) inner->SetAccessible(new ListWindowAccessible(inner, list));
        return named;
    }
    auto* named = new NamedAccessible(window);
    window->SetAccessible(named);
    return named;
}

}  // namespace

void set_accessible_name(wxWindow* window, const wxString& name) {
    if (!window) return;
    window->SetName(name);
    program_accessible(window)->spoken().name = name;
}

void set_accessible_description(wxWindow* window, const wxString& description) {
    if (!window) return;
    // A dialog's description is served by its accessible, not as a tooltip
    // over the whole window.
    if (window->IsTopLevel()) {
        program_accessible(window)->spoken().description = description;
        return;
    }
    // A control's description is its tooltip, which a sighted user sees too.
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
    // The dialog keeps its title as name; its object answers the dialog role.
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
