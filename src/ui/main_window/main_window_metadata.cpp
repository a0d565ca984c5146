// Tags and covers of the listed items: kept for the conversion, or written
// into the source files at once.
#include "ui/main_window/main_window.h"

namespace tovrelle::ui {

void MainWindow::_on_edit_metadata(MediaKind, const std::vector<int>&) {}

}  // namespace tovrelle::ui
