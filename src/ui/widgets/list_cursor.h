#pragma once
// Moves a list's cursor the way the arrow keys do, so that the screen reader
// follows it: on GTK, a cursor moved through wxDataViewCtrl's own calls
// leaves the screen reader on the row it was on (measured with Orca).
class wxDataViewCtrl;

namespace tovrelle::ui {

// Makes `row` the focused row, selected alone, and scrolls it into view.
void move_list_cursor(wxDataViewCtrl* list, int row);

}  // namespace tovrelle::ui
