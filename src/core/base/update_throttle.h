#pragma once
// Decides which of many quick updates reach the screen: each changed cell,
// label or gauge makes the accessibility layer send events, and a screen
// reader flooded with them falls seconds behind the keyboard.
#include <chrono>
#include <map>
#include <string>

namespace tovrelle {

class UpdateThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit UpdateThrottle(Clock::duration interval) : interval_(interval) {}

    // True when `text` should be shown now for the place named by `key`:
    // never when it is what that place shows already, always when `urgent`
    // (a state change the user must not miss), else at most once per interval.
    bool admit(const std::string& key, const std::string& text, bool urgent, Clock::time_point now = Clock::now());

    // Forgets every place (a new run starts from scratch).
    void reset() { shown_.clear(); }

private:
    struct Shown {
        std::string text;
        Clock::time_point at;
    };
    Clock::duration interval_;
    std::map<std::string, Shown> shown_;
};

}  // namespace tovrelle
