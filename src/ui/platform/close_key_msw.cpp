// Windows: the waiting key messages are taken out and posted again in order.
#include <windows.h>

#include <vector>

#include "ui/widgets/close_key.h"

namespace tovrelle::ui {

bool take_pending_close_key() {
    std::vector<MSG> waiting;
    bool found = false;
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        // Alt+F4 is a system key press with the Alt context bit (29) set.
        const bool close_key =
            message.message == WM_SYSKEYDOWN && message.wParam == VK_F4 && (message.lParam & (1 << 29)) != 0;
        if (close_key && !found) {
            found = true;
            continue;
        }
        waiting.push_back(message);
    }
    for (const MSG& kept : waiting) {
        if (kept.hwnd)
            PostMessageW(kept.hwnd, kept.message, kept.wParam, kept.lParam);
        else
            PostThreadMessageW(GetCurrentThreadId(), kept.message, kept.wParam, kept.lParam);
    }
    return found;
}

}  // namespace tovrelle::ui
