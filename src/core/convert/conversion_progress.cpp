/*
 * Reads ffmpeg's error output line by line for three purposes: the position reached, signs of a
 * failed write, and text for failure messages. The parsing functions keep no state.
 * DiagnosticLines holds the recent lines, and its lines() feeds last_meaningful_line, which picks
 * the one line worth showing. It does no locking, so an owner that shares it between threads has
 * to guard it.
 */
#include "core/convert/conversion_progress.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tovrelle {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly two digits at `pos`.
std::optional<int> two_digits(std::string_view text, size_t pos) {
    // The length is checked first, so a line cut off in the middle of a clock gives nothing
    // instead of reading past its end.
    if (pos + 2 > text.size() || !is_digit(text[pos]) || !is_digit(text[pos + 1])) return std::nullopt;
    return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

// "HH:MM:SS.f+" right at `pos`.
std::optional<double> clock_at(std::string_view text, size_t pos) {
    const auto hours = two_digits(text, pos);
    if (!hours || pos + 2 >= text.size() || text[pos + 2] != ':') return std::nullopt;
    const auto minutes = two_digits(text, pos + 3);
    if (!minutes || pos + 5 >= text.size() || text[pos + 5] != ':') return std::nullopt;
    const auto seconds = two_digits(text, pos + 6);
    if (!seconds || pos + 8 >= text.size() || text[pos + 8] != '.') return std::nullopt;
    // Offsets from pos: hours 0, minutes 3, seconds 6, fraction from 9 on. "00:01:02.50" gives 60
    // + 2 + 0.5 = 62.5.
    size_t end = pos + 9;
    double fraction = 0.0, scale = 0.1;
    while (end < text.size() && is_digit(text[end])) {
        fraction += (text[end] - '0') * scale;
        scale /= 10;
        ++end;
    }
    if (end == pos + 9) return std::nullopt;  // a fraction is required
    return *hours * 3600.0 + *minutes * 60.0 + *seconds + fraction;
}

}  // namespace

std::optional<double> parse_progress_seconds(std::string_view line) {
    constexpr std::string_view marker = "time=";
    for (size_t at = line.find(marker); at != std::string_view::npos; at = line.find(marker, at + 1)) {
        // A marker without a clock behind it does not end the search; a later one in the same line
        // can still match.
        if (auto seconds = clock_at(line, at + marker.size())) return seconds;
    }
    return std::nullopt;
}

int progress_percent(double position_seconds, double duration_seconds) {
    // Written as a negation so that a NaN duration also gives 0.
    if (!(duration_seconds > 0)) return 0;
    // Rounded down, so 59.9 of 60 seconds shows 99 and not 100 before the end is reached. Clamping
    // comes before the cast to keep the value within int.
    const double percent = std::floor(position_seconds / duration_seconds * 100.0);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Lines ffmpeg prints on every run, failed or not.
bool is_routine_line(std::string_view line) {
    for (const std::string_view prefix : {"size=", "frame=", "video:", "Conversion failed!", "Last message repeated",
                                          "Press [q]", "Exiting normally", "[q] command received"}) {
        if (starts_with(line, prefix)) return true;
    }
    return false;
}

// "[mp3 @ 0x55d0c0] text" gives "text"; other brackets stay.
std::string_view without_component_prefix(std::string_view line) {
    if (!starts_with(line, "[")) return line;
    const size_t close = line.find("] ");
    // The " @ 0x" address is what marks a component prefix; a line that merely starts with a
    // bracketed word keeps it.
    if (close == std::string_view::npos || line.substr(0, close).find(" @ 0x") == std::string_view::npos) return line;
    return line.substr(close + 2);
}

}  // namespace

std::string last_meaningful_line(const std::vector<std::string>& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // Trimmed again after the prefix is dropped, so a line holding only a prefix counts as
        // empty and is skipped.
        const std::string line = trim_blanks(without_component_prefix(trim_blanks(*it)));
        if (line.empty() || is_routine_line(line)) continue;
        return line;
    }
    return {};
}

bool reports_write_failure(std::string_view line) {
    const std::string_view text = without_component_prefix(line);
    return starts_with(text, "Error writing trailer") || starts_with(text, "Error closing file") ||
           text.find("av_interleaved_write_frame():") != std::string_view::npos;
}

void DiagnosticLines::add(std::string_view line) {
    lines_.push_back(trim_blanks(line));
    while (lines_.size() > capacity_) lines_.pop_front();
}

std::vector<std::string> DiagnosticLines::lines() const { return {lines_.begin(), lines_.end()}; }

std::string DiagnosticLines::tail(size_t count) const {
    std::string joined;
    // Compared before subtracting, because size_t would wrap: 200 lines start at 150, while 30
    // lines start at 0.
    const size_t first = lines_.size() > count ? lines_.size() - count : 0;
    for (size_t i = first; i < lines_.size(); ++i) {
        if (i > first) joined += '\n';
        joined += lines_[i];
    }
    return joined;
}

}  // namespace tovrelle
