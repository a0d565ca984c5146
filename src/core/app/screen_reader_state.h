#pragma once
// Whether a screen reader runs, as announcements need it: asked before every
// spoken sentence, so it must answer from what it already knows. The
// desktop's "screen reader enabled" flag is read once and then kept up to
// date by its change signal; a screen reader started by hand leaves that
// flag off, so the user's processes are looked through as well, at most once
// per recheck interval.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/speech_outputs.h"

namespace tovrelle {

// Between two looks through the user's processes for a screen reader
// started by hand: how late such a start (or its end) may be noticed.
inline constexpr std::chrono::seconds SCREEN_READER_RECHECK_INTERVAL{5};

class ScreenReaderState final : public platform::ScreenReaderStatus {
public:
    using Clock = std::chrono::steady_clock;
    // Looks for a running screen reader among the user's processes (slow).
    using ProcessCheck = std::function<bool()>;

    explicit ScreenReaderState(ProcessCheck process_check,
                               Clock::duration recheck_interval = SCREEN_READER_RECHECK_INTERVAL);

    // The desktop's flag as first read or as its change signal reports it;
    // nullopt when the desktop could not be asked.
    void set_desktop_flag(std::optional<bool> enabled) override;

    // True when announcements should be spoken. Never asks the desktop; looks
    // through the processes only when the flag is off and the last look is
    // older than the recheck interval (or the flag changed since).
    bool is_active(Clock::time_point now);
    bool is_active() override { return is_active(Clock::now()); }

private:
    ProcessCheck process_check_;
    Clock::duration recheck_interval_;
    std::mutex mutex_;
    bool desktop_flag_ = false;
    std::optional<Clock::time_point> looked_at_;
    bool process_found_ = false;
};

}  // namespace tovrelle
