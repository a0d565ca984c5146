/*
 * Remembers the last admitted text and time for each key; a refused update leaves that record
 * unchanged, so refusals never extend the wait.
 */
#include "core/base/update_throttle.h"

namespace tovrelle {

bool UpdateThrottle::admit(const std::string& key, const std::string& text, bool urgent, Clock::time_point now) {
    const auto found = shown_.find(key);
    if (found != shown_.end()) {
        if (found->second.text == text) return false;
        if (!urgent && now - found->second.at < interval_) return false;
    }
    shown_[key] = Shown{text, now};
    return true;
}

}  // namespace tovrelle
