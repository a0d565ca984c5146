// The lists' context menu: on which rows it acts, what it offers for them,
// and handing the chosen entry to its action.
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/utils.h>  // wxGetMousePosition

#include "ui/main_window/main_window.h"
#include "ui/models/item_menu.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {
namespace {

// A mouse-invoked menu carries the pointer's screen position; the keyboard's
// carries the default one.
bool is_pointer_position(const wxPoint& position) { return position != wxDefaultPosition; }

wxString entry_label(const ItemMenuEntry& entry, size_t target_count) {
    wxString label = entry.counted ? trf(entry.label, {{"count", std::to_string(target_count)}}) : tr(entry.label);
    if (*entry.accelerator) label += "\t" + wxString::FromUTF8(entry.accelerator);
    return label;
}

}  // namespace

void MainWindow::_bind_item_menu() {
    for (const MediaKind kind : MEDIA_KINDS) {
        MediaListView* list = _list_view(kind);
        list->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this, kind, list](wxDataViewEvent& event) {
            on_list_item_right_click(kind, event.GetItem().IsOk() ? list->ItemToRow(event.GetItem()) : -1);
        });
        list->Bind(wxEVT_CONTEXT_MENU, [this, kind](wxContextMenuEvent& event) { on_context_menu(kind, event); });
    }
}

void MainWindow::on_list_item_right_click(MediaKind kind, int row) {
    // On GTK a right-click on the list raises this event alone (handled, it
    // raises no window context-menu event after it); a click that arrives
    // while a menu is up gets no second one.
    if (item_menu_open_) return;
    MediaListView* list = _list_view(kind);
    _context_selected_indices = list->selected_rows();
    if (row >= 0) list->select_only(row);
    _open_item_menu(kind, row, wxGetMousePosition(), true);
    _context_selected_indices.clear();
}

void MainWindow::on_context_menu(MediaKind kind, wxContextMenuEvent& event) {
    if (item_menu_open_) return;
    // A mouse click on the list is served by the item right-click event,
    // which the list raises on a row or below the rows; some ports raise
    // this event with the pointer's position for the same click too.
    if (is_pointer_position(event.GetPosition())) return;
    _open_item_menu(kind, -1, wxDefaultPosition, false);
}

int MainWindow::_resolve_context_menu_target(MediaKind kind, int event_row, const wxPoint& screen_position,
                                             bool& at_pointer) {
    MediaListView* list = _list_view(kind);
    at_pointer = false;
    int row = event_row;
    if (row < 0 && is_pointer_position(screen_position)) {
        wxDataViewItem item;
        wxDataViewColumn* column = nullptr;
        list->HitTest(list->ScreenToClient(screen_position), item, column);
        if (item.IsOk()) row = list->ItemToRow(item);
    }
    if (row >= 0 && row < list->row_count()) {
        at_pointer = is_pointer_position(screen_position);
        if (event_row < 0) list->select_only(row);
        return row;
    }
    const std::vector<int> selected = list->selected_rows();
    if (!selected.empty()) return selected.front();
    // A list reached with Tab can have its cursor on a row that nothing
    // selected yet; the keys act on that row, so the menu does too.
    return list->focused_row();
}

std::vector<int> MainWindow::_resolve_metadata_target_indices(MediaKind kind, int row,
                                                              bool from_right_click) const {
    return resolve_target_rows(row, _list_view(kind)->selected_rows(),
                               from_right_click ? _context_selected_indices : std::vector<int>{});
}

void MainWindow::_open_item_menu(MediaKind kind, int event_row, const wxPoint& screen_position,
                                 bool from_right_click) {
    if (run_.busy()) return;
    const auto format_key = _selected_format_key();
    if (!format_key) return;
    bool at_pointer = false;
    const int row = _resolve_context_menu_target(kind, event_row, screen_position, at_pointer);
    const auto& items = media_.items(kind);
    if (row < 0 || static_cast<size_t>(row) >= items.size()) return;
    const std::vector<int> targets = _resolve_metadata_target_indices(kind, row, from_right_click);

    ItemMenuFacts facts = item_menu_facts(items[static_cast<size_t>(row)]);
    facts.tab = kind;
    facts.row = row;
    facts.row_count = static_cast<int>(items.size());
    facts.format_key = *format_key;
    facts.target_count = static_cast<int>(targets.size());
    for (const int target : rows_still_present(targets, items.size()))
        if (items[static_cast<size_t>(target)].choices.output_override) facts.any_target_has_output_override = true;
    const std::vector<ItemMenuEntry> entries = build_item_menu(facts);

    wxMenu menu;
    // Ids of this menu alone: its choice comes back from the call, never as an event.
    const int first_id = 100;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].separator_before) menu.AppendSeparator();
        const int id = first_id + static_cast<int>(i);
        menu.Append(id, entry_label(entries[i], targets.size()));
        if (!entries[i].enabled) menu.Enable(id, false);
    }

    MediaListView* list = _list_view(kind);
    wxPoint where = wxDefaultPosition;
    if (at_pointer) {
        where = list->ScreenToClient(screen_position);
    } else {
        // From the keyboard the menu opens by the row it acts on, not at
        // wherever the pointer was left.
        const wxRect rect = list->GetItemRect(list->RowToItem(row));
        if (!rect.IsEmpty()) where = list->GetMainWindow()->ClientToScreen(rect.GetBottomLeft());
        if (where != wxDefaultPosition) where = list->ScreenToClient(where);
    }
    item_menu_open_ = true;
    const int chosen = list->GetPopupMenuSelectionFromUser(menu, where);
    item_menu_open_ = false;
    if (chosen == wxID_NONE || chosen < first_id || chosen >= first_id + static_cast<int>(entries.size())) return;
    // The menu's loop keeps the timers going: paths from another start of
    // the program may have been added meanwhile, or a run begun.
    if (run_.busy() || row >= static_cast<int>(media_.items(kind).size())) return;
    switch (entries[static_cast<size_t>(chosen - first_id)].action) {
        case ItemAction::move_up: _move_media_item(-1); return;
        case ItemAction::move_down: _move_media_item(1); return;
        case ItemAction::split_embedded_cue: _on_split_embedded_cue(kind, row); return;
        case ItemAction::convert_single_file: _on_convert_as_single_file(kind, row); return;
        case ItemAction::manage_tracks: _on_manage_tracks(kind, row, targets); return;
        case ItemAction::choose_audio_track: _on_choose_audio_track(kind, row, targets); return;
        case ItemAction::preview_tracks: _on_preview_tracks(kind, row); return;
        case ItemAction::edit_metadata: _on_edit_metadata(kind, targets); return;
        case ItemAction::output_settings: _on_output_settings(kind, targets); return;
        case ItemAction::reset_output_settings: _on_reset_output_settings(kind, targets); return;
        case ItemAction::cut_split: on_open_segment_editor(kind, row); return;
        case ItemAction::manage_presets: on_open_presets(targets); return;
    }
}

void MainWindow::_rewrite_rows(MediaKind kind, const std::vector<int>& rows) {
    const auto& items = media_.items(kind);
    MediaListView* list = _list_view(kind);
    for (const int row : rows_still_present(rows, items.size()))
        _set_list_row(list, row, items[static_cast<size_t>(row)]);
}

}  // namespace tovrelle::ui
