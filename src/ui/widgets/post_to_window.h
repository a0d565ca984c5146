#pragma once
// The one way work reaches a window later: a call posted to the main
// thread's event queue that runs only if its window still stands. Worker
// threads never touch a window, and a result arriving after its window
// started closing is dropped instead of reaching a half-destroyed frame.
#include <wx/app.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <utility>

namespace tovrelle::ui {

// Made on the window's thread; posting is safe from any thread. The weak
// reference is shared, never copied, off the main thread: copies of the
// poster only count owners, and the reference is made and dropped on the
// main thread (the poster is owned by the window's run, which ends there).
class WindowPoster {
public:
    explicit WindowPoster(wxWindow* window) : target_(std::make_shared<wxWeakRef<wxWindow>>(window)) {}

    // Runs `call` on the main thread, in posting order, unless the window is
    // being deleted or gone by then.
    void operator()(std::function<void()> call) const {
        if (!wxTheApp) return;
        wxTheApp->CallAfter([target = target_, call = std::move(call)] {
            wxWindow* window = target->get();
            if (!window || window->IsBeingDeleted()) return;
            call();
        });
    }

private:
    std::shared_ptr<wxWeakRef<wxWindow>> target_;
};

// From the window's own thread: runs `call` once the current event is done.
inline void post_to_window(wxWindow* window, std::function<void()> call) {
    const WindowPoster poster(window);
    poster(std::move(call));
}

}  // namespace tovrelle::ui
