#include "ui/list_refresh.h"

namespace tovrelle::ui {

// The native list reads its cells afresh on Windows.
void announce_row_changed(wxDataViewCtrl*, int) {}

}  // namespace tovrelle::ui
