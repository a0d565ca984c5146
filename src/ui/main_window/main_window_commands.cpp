// Menus, the frame-wide keys and the commands that act on the current list.
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/menuitem.h>
#include <wx/textctrl.h>

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "core/app/app_info.h"
#include "core/app/documentation.h"
#include "core/base/logger.h"
#include "core/app/speech.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/text.h"

#include <algorithm>

namespace tovrelle::ui {
namespace {

// Labels carry their accelerator after a tab, as the menu shows it.
wxString with_accelerator(const wxString& label, const wxString& accelerator) {
    return accelerator.empty() ? label : label + "\t" + accelerator;
}

}  // namespace

void MainWindow::_build_menu_bar() {
    auto* menu_bar = new wxMenuBar();

    auto* file_menu = new wxMenu();
    file_menu->Append(wxID_OPEN, with_accelerator(tr("&Add Files..."), "Ctrl+O"));
    const int add_folder_id = wxWindow::NewControlId();
    file_menu->Append(add_folder_id, tr("Add &Folder..."));
    file_menu->AppendSeparator();
    file_menu->Append(wxID_EXIT, with_accelerator(tr("E&xit"), "Alt+F4"));
    menu_bar->Append(file_menu, tr("&File"));

    auto* edit_menu = new wxMenu();
    edit_menu->Append(wxID_PASTE, with_accelerator(tr("&Paste Files"), "Ctrl+V"));
    select_all_item_ = edit_menu->Append(wxWindow::NewControlId(), with_accelerator(tr("Select &All"), "Ctrl+A"));
    edit_menu->AppendSeparator();
    clear_list_item_ = edit_menu->Append(wxWindow::NewControlId(), with_accelerator(tr("&Clear List"), "Alt+C"));
    remove_selected_item_ =
        edit_menu->Append(wxWindow::NewControlId(), with_accelerator(tr("Remove &Selected"), "Del"));
    edit_menu->AppendSeparator();
    auto* preferences_item = edit_menu->Append(wxID_PREFERENCES, with_accelerator(tr("Preferences"), "Ctrl+,"));
    preferences_item->Enable(false);  // the preferences dialog is not there yet
    menu_bar->Append(edit_menu, tr("&Edit"));

    auto* help_menu = new wxMenu();
    const int documentation_id = wxWindow::NewControlId();
    const int github_id = wxWindow::NewControlId();
    const int companion_id = wxWindow::NewControlId();
    help_menu->Append(documentation_id, tr("&Documentation..."));
    help_menu->Append(github_id, tr("View on &GitHub..."));
    help_menu->Append(companion_id, tr("Download Media (&Brookvane)..."));
    help_menu->AppendSeparator();
    // Update checks and support requests are not available yet.
    help_menu->Append(wxWindow::NewControlId(), tr("Check for &Updates..."))->Enable(false);
    help_menu->AppendSeparator();
    help_menu->Append(wxWindow::NewControlId(), tr("Contact &Support..."))->Enable(false);
    help_menu->AppendSeparator();
    help_menu->Append(wxID_ABOUT, tr("&About"));
    menu_bar->Append(help_menu, tr("&Help"));

    SetMenuBar(menu_bar);

    Bind(wxEVT_MENU, [this](wxCommandEvent&) { on_add_files(); }, wxID_OPEN);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { on_add_folder(); }, add_folder_id);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { on_paste_files(); }, wxID_PASTE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { on_select_all(); }, select_all_item_->GetId());
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { on_clear_list(); }, clear_list_item_->GetId());
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { on_remove_selected(); }, remove_selected_item_->GetId());
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { on_open_documentation(); }, documentation_id);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        if (wxLaunchDefaultBrowser(wxString::FromUTF8(APP_GITHUB_REPOSITORY_URL))) return;
        LOG_ERROR("Unable to open the GitHub repository page.");
        wxMessageBox(tr("Unable to open the GitHub repository page."), tr("Error"), wxOK | wxICON_ERROR, this);
    }, github_id);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        if (wxLaunchDefaultBrowser(wxString::FromUTF8(BROOKVANE_RELEASES_URL))) return;
        LOG_ERROR("Unable to open the Brookvane releases page.");
        wxMessageBox(tr("Unable to open the Brookvane page."), tr("Error"), wxOK | wxICON_ERROR, this);
    }, companion_id);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        wxMessageBox(tr(APP_NAME) + " " + APP_VERSION + "\n" + tr(APP_ABOUT_TAGLINE), tr("About"),
                     wxOK | wxICON_INFORMATION, this);
    }, wxID_ABOUT);
}

void MainWindow::on_open_documentation() {
    const auto result = open_documentation();
    if (result.opened) return;
    const wxString message =
        result.error == "missing"
            ? trf("The local documentation files were not found.\n\nExpected file:\n{path}", {{"path", result.path}})
            : trf("The local documentation could not be opened.\n\nFile:\n{path}", {{"path", result.path}});
    wxMessageBox(message, tr("Documentation"), wxOK | wxICON_ERROR, this);
}

bool MainWindow::_focus_in_text_entry() const {
    const wxWindow* focus = wxWindow::FindFocus();
    return focus && (dynamic_cast<const wxTextCtrl*>(focus) || dynamic_cast<const wxComboBox*>(focus));
}

std::string MainWindow::_focused_list_tab() const {
    for (const char* tab : {"audio", "video", "image"})
        if (_list_view(tab)->has_keyboard_focus()) return tab;
    return {};
}

FocusPlace MainWindow::_focus_place() const {
    FocusPlace place;
    place.window = wxWindow::FindFocus();
    place.list_tab = _focused_list_tab();
    if (!place.list_tab.empty()) place.row = _list_view(place.list_tab)->focused_row();
    return place;
}

void MainWindow::_restore_focus(const FocusPlace& place) {
    if (!place.list_tab.empty()) {
        MediaListView* list = _list_view(place.list_tab);
        if (!list->IsShownOnScreen() || list->row_count() == 0) return;
        const int row = std::clamp(place.row < 0 ? 0 : place.row, 0, list->row_count() - 1);
        list->focus_from_keyboard();
        list->focus_row(row);
        if (list->selected_rows().empty()) list->set_row_selected(row, true);
        return;
    }
    // Another control of this window only if it can still take the keys (the
    // pointer is compared before use: it may name a closed dialog's control).
    wxWindow* const own[] = {start_button_, format_choice_, settings_button_, empty_add_files_button_};
    wxWindow* w = place.window;
    if (w && std::find(std::begin(own), std::end(own), w) != std::end(own) && w->IsShownOnScreen() &&
        w->IsEnabled())
        w->SetFocus();
}

bool MainWindow::_try_button_mnemonic(wxButton* button, int key_code) {
    if (!button->IsShown() || !button->IsEnabled()) return false;
    const wxString label = button->GetLabel();
    const int amp = label.Find('&');
    if (amp == wxNOT_FOUND || static_cast<size_t>(amp + 1) >= label.length()) return false;
    const wxString letter = label.Mid(static_cast<size_t>(amp) + 1, 1).Upper();
    if (static_cast<int>(letter[0].GetValue()) != key_code) return false;
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    return true;
}

void MainWindow::on_char_hook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();

    if (ctrl && !alt && !shift && (key == 'V' || key == 'v' || key == 22)) {
        if (_focus_in_text_entry()) return event.Skip();
        on_paste_files();
        return;
    }
    if (ctrl && !alt && !shift && (key == 'A' || key == 'a' || key == 1)) {
        if (_focus_in_text_entry()) return event.Skip();
        on_select_all();
        return;
    }
    if (alt && !ctrl && !shift) {
        if ((key == WXK_UP || key == WXK_DOWN) && !_focused_list_tab().empty()) {
            _move_media_item(key == WXK_UP ? -1 : 1);
            return;
        }
        const int upper = key < 128 ? std::toupper(key) : key;
        if (_try_button_mnemonic(start_button_, upper) || _try_button_mnemonic(merge_button_, upper)) return;
    }
    event.Skip();
}

void MainWindow::_move_media_item(int direction) {
    if (is_converting) return;
    const std::string tab = _current_collection_tab();
    auto& data = _list_data(tab);
    MediaListView* list = _list_view(tab);
    int row = list->focused_row();
    if (row < 0) {
        const auto selected = list->selected_rows();
        if (selected.empty()) return;
        row = selected.front();
    }
    const int target = row + direction;
    if (target < 0 || target >= static_cast<int>(data.size())) {
        if (row < static_cast<int>(data.size())) {
            const Placeholders name = {{"name", data[static_cast<size_t>(row)].filename}};
            speak(direction < 0 ? _translatef("{name} is already first", name)
                                : _translatef("{name} is already last", name));
        }
        return;
    }

    std::swap(data[static_cast<size_t>(row)], data[static_cast<size_t>(target)]);
    _set_list_row(list, row, data[static_cast<size_t>(row)]);
    _set_list_row(list, target, data[static_cast<size_t>(target)]);
    list->set_row_selected(row, false);
    list->set_row_selected(target, true);
    list->focus_row(target);
    speak(_translatef("{name} moved, {pos} of {total}",
                      {{"name", data[static_cast<size_t>(target)].filename},
                       {"pos", std::to_string(target + 1)},
                       {"total", std::to_string(data.size())}}));
}

void MainWindow::on_remove_selected() {
    if (is_converting) return;
    const std::string tab = _current_collection_tab();
    auto& data = _list_data(tab);
    MediaListView* list = _list_view(tab);
    const auto selected = list->selected_rows();
    if (selected.empty()) return;
    const bool list_had_focus = list->has_keyboard_focus();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        list->delete_row(*it);
        if (*it < static_cast<int>(data.size())) data.erase(data.begin() + *it);
    }
    _update_ui_state();
    _announce_status(trf("{count} file(s) removed.", {{"count", std::to_string(selected.size())}}));
    // The row now in the place of the first removed one takes the focus. A
    // screen reader that sees the focus stay on the same row number reads
    // only the cell, so the whole row is said after the result.
    if (list_had_focus && list->row_count() > 0 && list->IsShownOnScreen()) {
        const int next = std::min(selected.front(), list->row_count() - 1);
        list->select_only(next);
        list->refresh_row_for_screen_reader(next);
        speak(list->spoken_row(next).utf8_string(), false);
    }
}

void MainWindow::on_clear_list() {
    if (is_converting) return;
    for (const char* tab : {"audio", "video", "image"}) {
        _list_data(tab).clear();
        _list_view(tab)->delete_all_rows();
    }
    _update_ui_state();
    _announce_status(tr("List cleared."));
}

void MainWindow::on_select_all() {
    if (is_converting) return;
    std::string tab = _focused_list_tab();
    if (tab.empty()) tab = _current_collection_tab();
    MediaListView* list = _list_view(tab);
    if (list->row_count() == 0 || !list->IsShownOnScreen()) return;
    list->select_every_row();
    list->focus_row(0);
    list->focus_from_keyboard();
    _announce_status(trf("{count} file(s) selected.", {{"count", std::to_string(list->row_count())}}));
}

}  // namespace tovrelle::ui
