// Which streams of a video item go into its output: the track manager and the
// audio track chosen for extraction.
#include "ui/main_window/main_window.h"

namespace tovrelle::ui {

void MainWindow::_on_manage_tracks(MediaKind, int, const std::vector<int>&) {}

void MainWindow::_on_choose_audio_track(MediaKind, int, const std::vector<int>&) {}

}  // namespace tovrelle::ui
