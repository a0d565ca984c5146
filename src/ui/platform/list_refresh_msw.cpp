#include <wx/access.h>
#include <wx/dataview.h>

#include "ui/widgets/list_refresh.h"

namespace tovrelle::ui {

// The list is drawn by wx on Windows too, and its rows are read through wx's
// list object: a row as a list item named by its first cell, the other cells
// in its description. A screen reader reads a row again only when told that
// they changed.
void announce_row_changed(wxDataViewCtrl* list, int row) {
    if (!list || row < 0) return;
    wxAccessible::NotifyEvent(wxACC_EVENT_OBJECT_NAMECHANGE, list, wxOBJID_CLIENT, row + 1);
    wxAccessible::NotifyEvent(wxACC_EVENT_OBJECT_DESCRIPTIONCHANGE, list, wxOBJID_CLIENT, row + 1);
}

// Native headers are not Tab stops on Windows.
void keep_column_headers_out_of_tab_order(wxDataViewCtrl*) {}

}  // namespace tovrelle::ui
