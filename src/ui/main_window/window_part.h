#pragma once
// A part of the main window: it lives as long as the window, holds the
// window's pieces by reference and its own workers, so it is never copied.

namespace tovrelle::ui {

class WindowPart {
public:
    WindowPart(const WindowPart&) = delete;
    WindowPart& operator=(const WindowPart&) = delete;

protected:
    WindowPart() = default;
    ~WindowPart() = default;
};

}  // namespace tovrelle::ui
