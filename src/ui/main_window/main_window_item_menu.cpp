// The lists' context menu: on which rows it acts, what it offers for them,
// and the per-item actions that need no dialog of their own.
#include "ui/main_window/main_window.h"

namespace tovrelle::ui {}  // namespace tovrelle::ui
