// The context menu's per-item actions that need no dialog of their own:
// output settings, the embedded cue sheet split and its track preview.
#include <wx/msgdlg.h>

#include "core/base/logger.h"
#include "ui/main_window/main_window.h"
#include "ui/widgets/media_list_view.h"
#include "ui/widgets/text.h"

namespace tovrelle::ui {

void MainWindow::_on_output_settings(MediaKind, const std::vector<int>&) {}

void MainWindow::_on_reset_output_settings(MediaKind, const std::vector<int>&) {}

void MainWindow::_on_split_embedded_cue(MediaKind, int) {}

void MainWindow::_on_convert_as_single_file(MediaKind, int) {}

void MainWindow::_on_preview_tracks(MediaKind, int) {}

}  // namespace tovrelle::ui
