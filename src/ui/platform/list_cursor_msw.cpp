#include <wx/dataview.h>

#include "ui/widgets/list_cursor.h"

namespace tovrelle::ui {

// The native list reports its own focus changes on Windows.
void move_list_cursor(wxDataViewCtrl* list, int row) {
    if (!list || row < 0) return;
    auto* store = dynamic_cast<wxDataViewListCtrl*>(list);
    if (!store || row >= store->GetItemCount()) return;
    const wxDataViewItem target = store->RowToItem(row);
    store->UnselectAll();
    store->Select(target);
    store->SetCurrentItem(target);
    store->EnsureVisible(target);
}

}  // namespace tovrelle::ui
