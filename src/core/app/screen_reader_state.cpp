#include "core/app/screen_reader_state.h"

namespace tovrelle {

ScreenReaderState::ScreenReaderState(ProcessCheck process_check, Clock::duration recheck_interval)
    : process_check_(std::move(process_check)), recheck_interval_(recheck_interval) {}

void ScreenReaderState::set_desktop_flag(std::optional<bool> enabled) {
    std::lock_guard lock(mutex_);
    const bool flag = enabled.value_or(false);
    // Whatever was found among the processes predates the change: the user
    // just started or stopped a screen reader, so the next sentence looks again.
    if (flag != desktop_flag_) looked_at_.reset();
    desktop_flag_ = flag;
}

bool ScreenReaderState::is_active(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (desktop_flag_) return true;
    if (!looked_at_ || now - *looked_at_ >= recheck_interval_) {
        process_found_ = process_check_ && process_check_();
        looked_at_ = now;
    }
    return process_found_;
}

}  // namespace tovrelle
