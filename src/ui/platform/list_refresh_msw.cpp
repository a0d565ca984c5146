#include "ui/widgets/list_refresh.h"

namespace tovrelle::ui {

// The native list reads its cells afresh on Windows.
void announce_row_changed(wxDataViewCtrl*, int) {}

// Native headers are not Tab stops on Windows.
void keep_column_headers_out_of_tab_order(wxDataViewCtrl*) {}

}  // namespace tovrelle::ui
