#pragma once
// Tells the screen reader that a row's texts changed. On GTK the table's
// accessible cells keep their old text unless the model announces the change.
class wxDataViewCtrl;

namespace tovrelle::ui {

void announce_row_changed(wxDataViewCtrl* list, int row);

// Column headers are focusable buttons on GTK; Shift+Tab would stop on them.
void keep_column_headers_out_of_tab_order(wxDataViewCtrl* list);

}  // namespace tovrelle::ui
