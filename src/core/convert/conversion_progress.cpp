/*
 * Turns the text ffmpeg prints into positions, verdicts and failure messages. The free functions
 * keep no state between calls; DiagnosticLines holds a bounded queue of trimmed lines. A position
 * parsed from a line feeds the percent, while the kept lines are later walked from the newest back
 * to find the reason that heads a failure message. File names have to be replaced before that
 * message is built, because the builder copies the lines as it gets them.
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
    // The length test comes first, so both characters exist before they are read.
    if (pos + 2 > text.size() || !is_digit(text[pos]) || !is_digit(text[pos + 1])) return std::nullopt;
    return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

// "HH:MM:SS.f+" right at `pos`.
std::optional<double> clock_at(std::string_view text, size_t pos) {
    // Fixed offsets from `pos`: colons at 2 and 5, the dot at 8, the fraction from 9.
    // "01:02:03.50" gives 3600 + 120 + 3 + 0.5 = 3723.5.
    const auto hours = two_digits(text, pos);
    if (!hours || pos + 2 >= text.size() || text[pos + 2] != ':') return std::nullopt;
    const auto minutes = two_digits(text, pos + 3);
    if (!minutes || pos + 5 >= text.size() || text[pos + 5] != ':') return std::nullopt;
    const auto seconds = two_digits(text, pos + 6);
    if (!seconds || pos + 8 >= text.size() || text[pos + 8] != '.') return std::nullopt;
    size_t end = pos + 9;
    // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1, then 5 * 0.01.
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
    // A marker without a clock after it does not end the search: in "time=N/A time=00:00:01.0" the
    // second one is read.
    for (size_t at = line.find(marker); at != std::string_view::npos; at = line.find(marker, at + 1)) {
        if (auto seconds = clock_at(line, at + marker.size())) return seconds;
    }
    return std::nullopt;
}

int progress_percent(double position_seconds, double duration_seconds) {
    // Written as a negation so that a NaN duration also gives 0.
    if (!(duration_seconds > 0)) return 0;
    // Rounded down, so 100 appears only once the position reaches the duration: 59.9 of 60 seconds
    // is 99. The clamp precedes the cast to keep a large overshoot within an int.
    const double percent = std::floor(position_seconds / duration_seconds * 100.0);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Lines ffmpeg prints on every run, failed or not: progress, statistics,
// its closing remarks, and the encoders' own closing statistics (AAC's
// "Qavg:", x264's frame and macroblock counts).
bool is_routine_line(std::string_view line) {
    // Matched at the start only, so a line that merely mentions one of these words is kept. The
    // caller has already removed blanks and the component prefix.
    for (const std::string_view prefix :
         {"size=", "frame=", "video:", "Conversion failed!", "Last message repeated", "Press [q]", "Exiting normally",
          "[q] command received", "Qavg:", "frame I:", "frame P:", "frame B:", "mb I ", "mb P ", "mb B ",
          "8x8 transform", "coded y,", "i16 v,h", "i8 v,h", "i4 v,h", "i8c dc", "Weighted P-Frames", "ref P L0",
          "ref B L0", "ref B L1", "kb/s:", "consecutive B-frames", "direct mvs"}) {
        if (starts_with(line, prefix)) return true;
    }
    // "Error initializing output stream 0:0 --": the reason came on an earlier line.
    return line.size() >= 2 && line.substr(line.size() - 2) == "--";
}

// "[mp3 @ 0x55d0c0] text" gives "text"; other brackets stay.
std::string_view without_component_prefix(std::string_view line) {
    if (!starts_with(line, "[")) return line;
    const size_t close = line.find("] ");
    // The address must stand inside the first bracket, otherwise a message that itself begins with
    // a bracket would lose its start.
    if (close == std::string_view::npos || line.substr(0, close).find(" @ 0x") == std::string_view::npos) return line;
    return line.substr(close + 2);
}

}  // namespace

bool is_banner_line(std::string_view line) {
    const std::string text = trim_blanks(line);
    const std::string_view view = text;
    if (starts_with(view, "ffmpeg version ") || starts_with(view, "ffprobe version ") ||
        starts_with(view, "built with ") || starts_with(view, "configuration:")) {
        return true;
    }
    // "libavutil      57. 28.100 / 57. 28.100"
    if (!starts_with(view, "lib")) return false;
    const size_t blank = view.find(' ');
    if (blank == std::string_view::npos) return false;
    // Everything after the library name must be version numbers around a " / ". "libx264 not
    // found" has letters there and stays a real message.
    const std::string_view versions = view.substr(blank);
    return versions.find(" / ") != std::string_view::npos &&
           versions.find_first_not_of(" 0123456789./") == std::string_view::npos;
}

std::string last_meaningful_line(const std::vector<std::string>& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        // Trimmed before, since the prefix is recognised only at the first character, and after,
        // since removing it can expose blanks. The result must own its text: the view points into
        // a temporary that ends with this statement.
        const std::string line = trim_blanks(without_component_prefix(trim_blanks(*it)));
        if (line.empty() || is_routine_line(line) || is_banner_line(line)) continue;
        return line;
    }
    return {};
}

std::string converter_failure_message(const std::string& headline, const std::vector<std::string>& lines,
                                      FailureCause cause) {
    std::string message;
    if (cause == FailureCause::converter_line) {
        const std::string reason = last_meaningful_line(lines);
        if (!reason.empty()) message = reason + "\n\n";
    }
    message += headline;
    // With 120 lines the copy starts at index 70. Banner lines are skipped after this choice, so
    // fewer than TAIL_LINES may appear.
    const size_t first = lines.size() > DiagnosticLines::TAIL_LINES ? lines.size() - DiagnosticLines::TAIL_LINES : 0;
    for (size_t i = first; i < lines.size(); ++i) {
        const std::string line = trim_blanks(lines[i]);
        if (is_banner_line(line)) continue;
        message += "\n" + line;
    }
    return message;
}

void replace_file_name(std::vector<std::string>& lines, const std::string& written, const std::string& shown) {
    // An empty name would be found at every position and the loop below would not end.
    if (written.empty() || written == shown) return;
    for (std::string& line : lines) {
        // The search resumes behind the inserted name, so a `shown` that contains `written` is not
        // replaced again without end.
        for (size_t at = line.find(written); at != std::string::npos; at = line.find(written, at + shown.size())) {
            line.replace(at, written.size(), shown);
        }
    }
}

double output_length_tolerance(size_t parts) {
    // Three parts allow 0.5 + 3 * 0.1 = 0.8 seconds.
    return OUTPUT_LENGTH_TOLERANCE_SECONDS + OUTPUT_LENGTH_TOLERANCE_PER_PART_SECONDS * static_cast<double>(parts);
}

bool output_ends_early(std::optional<double> written_seconds, double expected_seconds, size_t parts) {
    if (!written_seconds || !(expected_seconds > 0)) return false;
    // One part expected to last 60 seconds has a tolerance of 0.6: 59.3 is early, 59.5 is not.
    return *written_seconds < expected_seconds - output_length_tolerance(parts);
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
    // A `count` above the number of held lines starts at 0 and joins them all.
    const size_t first = lines_.size() > count ? lines_.size() - count : 0;
    for (size_t i = first; i < lines_.size(); ++i) {
        if (i > first) joined += '\n';
        joined += lines_[i];
    }
    return joined;
}

}  // namespace tovrelle
