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
// over progress lines, statistics, ffmpeg's closing remarks and its banner; a
// leading "[mp3 @ 0x...]" is dropped. Empty when no line says anything.
std::string last_meaningful_line(const std::vector<std::string>& lines);
// ffmpeg's start-up banner ("ffmpeg version", "built with", "configuration:",
// the "libavcodec 59. 37.100 / 59. 37.100" lines): the same on every run, so
// it says nothing about this one.
bool is_banner_line(std::string_view line);

// Every `written` file name in `lines` becomes `shown`: ffmpeg names the
// temporary file it wrote, the user knows the file by its own name.
void replace_file_name(std::vector<std::string>& lines, const std::string& written, const std::string& shown);

// Who knows why a run failed: ffmpeg (its last meaningful line says it) or
// the program (the headline says it: a file that ended early, say).
enum class FailureCause { converter_line, headline };
// The one failure text of every converter run (conversion, merge, cut), in
// the order a screen reader reads it: the cause first, then `headline`
// ("FFmpeg merge error (code 1):"), then the last diagnostic lines without
// the banner, for whoever wants the details.
std::string converter_failure_message(const std::string& headline, const std::vector<std::string>& lines,
                                      FailureCause cause = FailureCause::converter_line);

// An output is whole when ffmpeg's closing "time=" report reaches the length
// its inputs were probed to, less this much. Probed lengths and what ffmpeg
// writes differ by a frame or two per joined part (tens of milliseconds:
// encoder padding, packet edges at a cut), far below what a file that ended
// early loses; half a second, and a tenth more per part, keeps a long list
// of inputs clear of that noise.
inline constexpr double OUTPUT_LENGTH_TOLERANCE_SECONDS = 0.5;
inline constexpr double OUTPUT_LENGTH_TOLERANCE_PER_PART_SECONDS = 0.1;
double output_length_tolerance(size_t parts);
// True when `written_seconds` falls short of `expected_seconds` by more than
// the tolerance for `parts` joined parts. An unknown written length (no
// report) or an unknown expected one judges nothing: false.
bool output_ends_early(std::optional<double> written_seconds, double expected_seconds, size_t parts);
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
    void clear() { lines_.clear(); }
    std::vector<std::string> lines() const;
    // The last 50 lines joined by line feeds: what a failure message carries.
    std::string tail(size_t count = TAIL_LINES) const;

private:
    size_t capacity_;
    std::deque<std::string> lines_;
};

}  // namespace tovrelle
