#pragma once
// What the main window lends the controllers it owns: itself as the parent
// of their boxes, the live settings, whether a long run holds the window,
// and its status bar.
class wxFrame;
class wxString;

namespace tovrelle {
class SettingsStore;
}

namespace tovrelle::ui {

class ControllerHost {
public:
    virtual wxFrame& frame() = 0;
    virtual SettingsStore& settings() = 0;
    virtual void save_settings() = 0;
    virtual bool run_busy() const = 0;
    virtual void show_status(const wxString& text) = 0;
    // For the result of a command the user gave from the keyboard: the
    // status bar is read only on demand, so the text is also spoken once.
    virtual void announce_status(const wxString& text) = 0;

protected:
    ~ControllerHost() = default;
};

}  // namespace tovrelle::ui
