// GTK: the waiting events are GDK's; they are taken out and put back in order.
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>

#include <vector>

#include "ui/widgets/close_key.h"

namespace tovrelle::ui {

bool take_pending_close_key() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    std::vector<GdkEvent*> waiting;
    bool found = false;
    while (GdkEvent* event = gdk_display_get_event(display)) {
        const bool close_key = event->type == GDK_KEY_PRESS && event->key.keyval == GDK_KEY_F4 &&
                               (event->key.state & GDK_MOD1_MASK) != 0;
        if (close_key && !found) {
            found = true;
            gdk_event_free(event);
            continue;
        }
        waiting.push_back(event);
    }
    for (GdkEvent* event : waiting) {
        gdk_display_put_event(display, event);  // puts a copy
        gdk_event_free(event);
    }
    return found;
}

}  // namespace tovrelle::ui
