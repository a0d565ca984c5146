#pragma once
// While files are being read the window takes no input: key presses wait in
// the toolkit's queue and run once the add is done. The close shortcut
// (Alt+F4) must not wait for that, so it is looked for in the queue.

namespace tovrelle::ui {

// True when an Alt+F4 press waits in the queue; that press is taken out,
// every other waiting event stays, in its order.
bool take_pending_close_key();

}  // namespace tovrelle::ui
