#pragma once
// What every converter run reads from ffmpeg's error stream: the position of
// its "time=HH:MM:SS.xx" progress reports, and the last diagnostic lines
// kept for failure messages and error reports.
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text_utils.h"

namespace tovrelle {

// Seconds of the first "time=HH:MM:SS.f" in the line (two-digit hours,
// minutes and seconds, a fraction required); nothing for "time=N/A" or none.
std::optional<double> parse_progress_seconds(std::string_view line);
// Whole percent of `position` in `duration`, clamped to 0..100 (0 when the
// duration is unknown).
int progress_percent(double position_seconds, double duration_seconds);

// The last line that tells a person why the converter failed, walking back
// over progress lines, statistics and ffmpeg's closing remarks; a leading
// "[mp3 @ 0x...]" is dropped. Empty when no line says anything.
std::string last_meaningful_line(const std::vector<std::string>& lines);
// ffmpeg's own report that it could not write its output ("Error writing
// trailer", "Error closing file", "av_interleaved_write_frame()").
bool reports_write_failure(std::string_view line);

// The converter's recent diagnostic lines, trimmed, oldest first; only the
// newest `capacity` are held however long the run.
class DiagnosticLines {
public:
    static constexpr size_t DEFAULT_CAPACITY = 200;
    static constexpr size_t TAIL_LINES = 50;

    explicit DiagnosticLines(size_t capacity = DEFAULT_CAPACITY) : capacity_(capacity) {}
    void add(std::string_view line);
    std::vector<std::string> lines() const;
    // The last 50 lines joined by line feeds: what a failure message carries.
    std::string tail(size_t count = TAIL_LINES) const;

private:
    size_t capacity_;
    std::deque<std::string> lines_;
};

}  // namespace tovrelle
