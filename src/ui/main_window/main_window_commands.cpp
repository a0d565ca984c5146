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
#include "core/app/open_default.h"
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
    // Without an accelerator the label is returned as it is, so no stray tab is left at its end.
    // With one, "Open" and "Ctrl+O" become "Open", a tab, then "Ctrl+O".
    return accelerator.empty() ? label : label + "\t" + accelerator;
}

// Stock identifiers where the toolkit has one, so GTK and the screen reader
// treat those items as they do in every other program.
int command_window_id(MainCommand command) {
    // Commands without a stock identifier get a fresh one from each call, so a caller has to keep
    // the result: asking twice for the same command gives two different ids.
    switch (command) {
        case MainCommand::add_files: return wxID_OPEN;
        case MainCommand::exit: return wxID_EXIT;
        case MainCommand::paste_files: return wxID_PASTE;
        case MainCommand::preferences: return wxID_PREFERENCES;
        case MainCommand::about: return wxID_ABOUT;
        default: return wxWindow::NewControlId();
    }
}

}  // namespace

// Goes through the whole command table once per menu, so items appear in table order within their
// menu. The items are kept in menu_items_, where _apply_enable_rules() finds them again.
void MainWindow::_build_menu_bar() {
    auto* menu_bar = new wxMenuBar();
    const struct {
        MainMenu menu;
        const char* title;
    } menus[] = {{MainMenu::file, N_("&File")}, {MainMenu::edit, N_("&Edit")}, {MainMenu::help, N_("&Help")}};
    for (const auto& [menu_id, title] : menus) {
        auto* menu = new wxMenu();
        for (const CommandSpec& command : main_commands()) {
            if (command.menu != menu_id) continue;
            if (command.separator_before) menu->AppendSeparator();
            // The same id has to reach both Append() and Bind(), or choosing the item would run
            // nothing.
            const int id = command_window_id(command.id);
            menu_items_[command.id] = menu->Append(id, with_accelerator(tr(command.label), command.accelerator));
            // Copied because the handler outlives this loop, while command is only a reference to
            // the current table entry.
            const MainCommand which = command.id;
            Bind(wxEVT_MENU, [this, which](wxCommandEvent&) { _run_command(which); }, id);
        }
        menu_bar->Append(menu, tr(title));
    }
    SetMenuBar(menu_bar);
    // Last, because the rules only reach items already recorded in menu_items_.
    _apply_enable_rules();
}

// Works out every item afresh from two facts, whether a run is busy and whether any media is
// listed. Nothing here watches them, so it has to be called again after either one changes.
void MainWindow::_apply_enable_rules() {
    const CommandContext context{run_.busy(), !media_.empty()};
    for (const CommandSpec& command : main_commands()) {
        const auto item = menu_items_.find(command.id);
        // Looked up with find(), since indexing the map would insert a null item for a command
        // that has no menu entry.
        if (item != menu_items_.end()) item->second->Enable(command_enabled(command.rule, context));
    }
}

// Shared by the menu handlers and on_char_hook(). It doesn't consult the enable rules itself, so
// handlers such as on_remove_selected() and on_clear_list() test run_.busy() on their own.
void MainWindow::_run_command(MainCommand command) {
    _ensure_content_panel();
    switch (command) {
        case MainCommand::add_files: on_add_files(); return;
        case MainCommand::add_folder: on_add_folder(); return;
        // Close() only asks: it sends the close event, which a handler may still veto.
        case MainCommand::exit: Close(); return;
        case MainCommand::paste_files: on_paste_files(); return;
        case MainCommand::select_all: on_select_all(); return;
        case MainCommand::clear_list: on_clear_list(); return;
        case MainCommand::remove_selected: on_remove_selected(); return;
        case MainCommand::documentation: on_open_documentation(); return;
        case MainCommand::github:
            if (open_web_address(APP_GITHUB_REPOSITORY_URL)) return;
            LOG_ERROR("Impossible d'ouvrir la page du dépôt GitHub.");
            wxMessageBox(tr("Unable to open the GitHub repository page."), tr("Error"), wxOK | wxICON_ERROR, this);
            return;
        case MainCommand::download_companion:
            if (open_web_address(BROOKVANE_RELEASES_URL)) return;
            LOG_ERROR("Impossible d'ouvrir la page des versions de Brookvane.");
            wxMessageBox(tr("Unable to open the Brookvane page."), tr("Error"), wxOK | wxICON_ERROR, this);
            return;
        case MainCommand::about:
            wxMessageBox(tr(APP_NAME) + " " + APP_VERSION + "\n" + tr(APP_ABOUT_TAGLINE), tr("About"),
                         wxOK | wxICON_INFORMATION, this);
            return;
        case MainCommand::preferences: on_preferences(); return;
        case MainCommand::check_updates: updates_.check(true); return;
        case MainCommand::contact_support: on_contact_support(); return;
    }
}

void MainWindow::on_open_documentation() {
    const auto result = open_documentation();
    if (result.opened) return;
    // Only the error "missing" gets the first text; any other failure is told as a file that could
    // not be opened. Both name the path, so the user can look for it.
    const wxString message =
        result.error == "missing"
            ? trf("The local documentation files were not found.\n\nExpected file:\n{path}", {{"path", result.path}})
            : trf("The local documentation could not be opened.\n\nFile:\n{path}", {{"path", result.path}});
    wxMessageBox(message, tr("Documentation"), wxOK | wxICON_ERROR, this);
}

// Lets on_char_hook() leave a key to the field being typed in. With no focused window the answer
// is false.
bool MainWindow::_focus_in_text_entry() const {
    const wxWindow* focus = wxWindow::FindFocus();
    return focus && (dynamic_cast<const wxTextCtrl*>(focus) || dynamic_cast<const wxComboBox*>(focus));
}

std::optional<MediaKind> MainWindow::_focused_list() const {
    for (const MediaKind kind : MEDIA_KINDS)
        if (_list_view(kind)->has_keyboard_focus()) return kind;
    return std::nullopt;
}

// Records the focus in a form _restore_focus() can use later: the window itself, its top-level
// window when that is not this one, and, for a media list, which list and row.
FocusPlace MainWindow::_focus_place() const {
    FocusPlace place;
    place.window = wxWindow::FindFocus();
    if (wxWindow* top = place.window ? wxGetTopLevelParent(place.window.get()) : nullptr; top && top != this)
        place.other_window = top;
    place.list = _focused_list();
    // May be negative when the list has the focus but no row does; _restore_focus() then takes the
    // first row.
    if (place.list) place.row = _list_view(*place.list)->focused_row();
    return place;
}

// A recorded list wins over the recorded window. Its row is fitted to the rows there are now: a
// saved row 7 in a list that has shrunk to 5 rows becomes 4, and -1 becomes 0.
void MainWindow::_restore_focus(const FocusPlace& place) {
    if (place.list) {
        MediaListView* list = _list_view(*place.list);
        // An empty list must be turned away before the clamp, whose upper bound would otherwise be
        // -1, below its lower bound of 0.
        if (!list->IsShownOnScreen() || list->row_count() == 0) return;
        const int row = std::clamp(place.row < 0 ? 0 : place.row, 0, list->row_count() - 1);
        list->focus_from_keyboard();
        list->focus_row(row);
        // A row is selected only when none is, so a selection the user made earlier is kept.
        if (list->selected_rows().empty()) list->set_row_selected(row, true);
        return;
    }
    // Another control of this window only if it can still take the keys (the
    // pointer is compared before use: it may name a closed dialog's control).
    wxWindow* const own[] = {start_button_,  format_choice_, settings_button_, empty_add_files_button_,
                             presets_button_, empty_presets_button_};
    wxWindow* w = place.window.get();
    if (w && std::find(std::begin(own), std::end(own), w) != std::end(own) && w->IsShownOnScreen() &&
        w->IsEnabled())
        w->SetFocus();
}

// Compares the key with the letter after the ampersand in the translated label: for "&Start" the
// ampersand is at 0, the letter is "S", and key code 83 matches. A hidden button never matches,
// whatever even_when_disabled says.
bool MainWindow::_try_button_mnemonic(wxButton* button, int key_code, bool even_when_disabled) {
    if (!button->IsShown() || (!button->IsEnabled() && !even_when_disabled)) return false;
    const wxString label = button->GetLabel();
    const int amp = label.Find('&');
    // Covers a label with no ampersand and one that ends with it, where there is no letter to
    // read.
    if (amp == wxNOT_FOUND || static_cast<size_t>(amp + 1) >= label.length()) return false;
    const wxString letter = label.Mid(static_cast<size_t>(amp) + 1, 1).Upper();
    if (static_cast<int>(letter[0].GetValue()) != key_code) return false;
    // Sends the same event as a mouse click, so the button's own handler does the work. It runs to
    // its end before this method returns.
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    return true;
}

// Sees keys before the focused control does. Frame commands come first, then Alt with an arrow,
// then the button letters; a key nobody takes must reach Skip(), or the focused control would
// never get it.
void MainWindow::on_char_hook(wxKeyEvent& event) {
    _ensure_content_panel();  // a key pressed as the window appears
    const int key = event.GetKeyCode();
    const bool ctrl = event.ControlDown(), alt = event.AltDown(), shift = event.ShiftDown();

    if (const CommandSpec* command = frame_key_command(key, ctrl, alt, shift)) {
        if (_focus_in_text_entry()) return event.Skip();
        _run_command(command->id);
        return;
    }
    if (alt && !ctrl && !shift) {
        // Taken only while a media list has the focus, so Alt+Down still reaches a drop-down.
        if ((key == WXK_UP || key == WXK_DOWN) && _focused_list()) {
            _move_media_item(key == WXK_UP ? -1 : 1);
            return;
        }
        // toupper() is defined only for character values, and special keys have codes beyond them.
        // A lower-case "s", 115, becomes 83.
        const int upper = key < 128 ? std::toupper(key) : key;
        // The first match ends the search. Merge alone is also tried while disabled, so its
        // handler still gets the key.
        if (_try_button_mnemonic(start_button_, upper) || _try_button_mnemonic(merge_button_, upper, true) ||
            _try_button_mnemonic(presets_button_, upper) || _try_button_mnemonic(empty_presets_button_, upper))
            return;
    }
    event.Skip();
}

// Moves one item up (-1) or down (1) in the data first, then brings the list, the selection and
// the focus into line with it.
void MainWindow::_move_media_item(int direction) {
    if (run_.busy()) return;
    auto& data = media_.items(current_kind_);
    MediaListView* list = _list_view(current_kind_);
    int row = list->focused_row();
    // With no focused row, the first selected one is moved instead.
    if (row < 0) {
        const auto selected = list->selected_rows();
        if (selected.empty()) return;
        row = selected.front();
    }
    const std::optional<int> moved = media_.move(current_kind_, row, direction);
    // No result means the item stayed where it was, and the user is told which end it is at. The
    // row is checked against the data before its name is read.
    if (!moved) {
        if (row < static_cast<int>(data.size())) {
            const Placeholders name = {{"name", data[static_cast<size_t>(row)].filename}};
            speak(direction < 0 ? _translatef("{name} is already first", name)
                                : _translatef("{name} is already last", name));
        }
        return;
    }

    const int target = *moved;
    // data refers to the live records, so it already shows the new order. If row 2 moved to 1, row
    // 2 now shows its former neighbour and row 1 the moved item.
    _set_list_row(list, row, data[static_cast<size_t>(row)]);
    _set_list_row(list, target, data[static_cast<size_t>(target)]);
    list->set_row_selected(row, false);
    list->set_row_selected(target, true);
    list->focus_row(target);
    // Positions are spoken from 1, so target 0 of 5 items is read as "1 of 5".
    speak(_translatef("{name} moved, {pos} of {total}",
                      {{"name", data[static_cast<size_t>(target)].filename},
                       {"pos", std::to_string(target + 1)},
                       {"total", std::to_string(data.size())}}));
}

void MainWindow::on_remove_selected() {
    if (run_.busy()) return;
    MediaListView* list = _list_view(current_kind_);
    const auto selected = list->selected_rows();
    if (selected.empty()) return;
    // Read before any row goes, since removing rows and updating the window can move the focus.
    const bool list_had_focus = list->has_keyboard_focus();
    // Goes from the last row to the first, so the numbers still to be deleted stay valid: deleting
    // row 1 first would turn row 4 into row 3. This relies on selected being in ascending order,
    // as does the use of its front below.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) list->delete_row(*it);
    media_.remove_rows(current_kind_, selected);
    _update_ui_state();
    _announce_status(trf("{count} file(s) removed.", {{"count", std::to_string(selected.size())}}));
    // The row now in the place of the first removed one takes the focus. A
    // screen reader that sees the focus stay on the same row number reads
    // only the cell, so the whole row is said after the result.
    if (list_had_focus && list->row_count() > 0 && list->IsShownOnScreen()) {
        // If rows 3 and 4 of 5 are removed, 3 remain and min(3, 2) gives row 2, the new last one.
        const int next = std::min(selected.front(), list->row_count() - 1);
        list->select_only(next);
        list->refresh_row_for_screen_reader(next);
        speak(list->spoken_row(next).utf8_string(), false);
    }
}

// Empties the lists of every media kind, not just the one on display.
void MainWindow::on_clear_list() {
    if (run_.busy()) return;
    media_.clear();
    for (const MediaKind kind : MEDIA_KINDS) _list_view(kind)->delete_all_rows();
    _update_ui_state();
    _announce_status(tr("List cleared."));
}

void MainWindow::on_select_all() {
    if (run_.busy()) return;
    // The list with the focus is preferred; from anywhere else the command acts on the current
    // kind's list.
    MediaListView* list = _list_view(_focused_list().value_or(current_kind_));
    if (list->row_count() == 0 || !list->IsShownOnScreen()) return;
    list->select_every_row();
    list->focus_row(0);
    list->focus_from_keyboard();
    _announce_status(trf("{count} file(s) selected.", {{"count", std::to_string(list->row_count())}}));
}

}  // namespace tovrelle::ui
