/*
 * Moves the selection, the current item and the scroll position of a list to one row, whose item
 * comes from the list's own store or from its virtual model. A row out of range or another kind of
 * model leaves the list untouched.
 */
#include "ui/widgets/list_cursor.h"

#include <wx/dataview.h>

namespace tovrelle::ui {

void move_list_cursor(wxDataViewCtrl* list, int row) {
    if (!list || row < 0) return;
    wxDataViewItem target;
    if (auto* store = dynamic_cast<wxDataViewListCtrl*>(list)) {
        if (row >= store->GetItemCount()) return;
        target = store->RowToItem(row);
    } else if (auto* rows = dynamic_cast<wxDataViewVirtualListModel*>(list->GetModel())) {
        if (static_cast<unsigned int>(row) >= rows->GetCount()) return;
        target = rows->GetItem(static_cast<unsigned int>(row));
    } else {
        return;
    }
    list->UnselectAll();
    list->Select(target);
    list->SetCurrentItem(target);
    list->EnsureVisible(target);
}

}  // namespace tovrelle::ui
