#pragma once
// Silences of a whole media file, found by ffmpeg's silencedetect filter, as
// places the segment editor can jump to: ad breaks often start after a short
// silence. Detection decodes the whole file (minutes on a long film), so the
// editor runs it once, on the worker of a SilenceDetection it owns; closing
// the editor destroys that object, which stops ffmpeg and joins the worker.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/i18n.h"
#include "core/convert/converter_run.h"

namespace tovrelle {

inline constexpr double DEFAULT_SILENCE_NOISE_DB = -30;
inline constexpr double DEFAULT_SILENCE_MIN_DURATION_S = 0.35;

// What the silence commands say instead of moving (translated when spoken).
inline constexpr const char* SILENCE_DETECTING_MESSAGE = N_("Detecting silences, please wait");
inline constexpr const char* NO_SILENCE_MESSAGE = N_("No silence detected");
inline constexpr const char* NO_MORE_SILENCE_MESSAGE = N_("No more silence");

// [start_ms, end_ms) from the start of the file; end > start >= 0.
struct Silence {
    long long start_ms = 0;
    long long end_ms = 0;
    bool operator==(const Silence&) const = default;
};

// Reads ffmpeg's report line by line: "silence_start: S" opens a silence
// (replacing one still open), "silence_end: E" closes the open one when it
// ends after its start; an end with nothing open is ignored, and a start
// never closed is dropped. Times are seconds, kept as whole milliseconds.
class SilenceReportParser {
public:
    // False when a number in the line could not be read (the line is then ignored).
    bool feed(const std::string& line);
    const std::vector<Silence>& silences() const { return silences_; }

private:
    std::optional<long long> pending_start_;
    std::vector<Silence> silences_;
};

// ffmpeg -hide_banner -nostats -i <absolute path> -af
// silencedetect=noise=<noise_db>dB:d=<min_duration_s> -f null -
std::vector<std::string> silence_detect_command(const std::filesystem::path& media,
                                                const std::filesystem::path& ffmpeg_exe,
                                                double noise_db = DEFAULT_SILENCE_NOISE_DB,
                                                double min_duration_s = DEFAULT_SILENCE_MIN_DURATION_S);

// Runs the detection on the calling thread, in report order (time order).
// Never throws: when ffmpeg cannot start or a number cannot be read the
// failure is logged and what was found so far is returned; so it is when
// `stop_check` turns true (ffmpeg is killed). A file without audio simply
// has no silences.
std::vector<Silence> detect_silences(const std::filesystem::path& media, const std::filesystem::path& ffmpeg_exe,
                                     double noise_db = DEFAULT_SILENCE_NOISE_DB,
                                     double min_duration_s = DEFAULT_SILENCE_MIN_DURATION_S,
                                     StopCheckCallback stop_check = {});

// The midpoint of each silence (rounded down): a safe place inside it. Sorted.
std::vector<long long> silence_points(const std::vector<Silence>& silences);

// Where "Next silence" (forward) or "Previous silence" goes from
// `position_ms`: the first point strictly after it, or the last strictly
// before it. Without a target, `message` is the msgid to speak instead.
struct SilenceJump {
    std::optional<long long> target_ms;
    const char* message = nullptr;
};
SilenceJump silence_jump(const std::vector<long long>& points, bool detection_finished, long long position_ms,
                         bool forward);

struct SilenceDetectionResult {
    std::vector<Silence> silences;
    std::vector<long long> points;  // silence_points(silences)
};

// One detection on a worker thread ("silence-detect") of its own, with the
// default level and length. `on_finished` is called once, on the worker,
// when ffmpeg's report has ended (even when it found nothing or could not
// run); once stop() has returned it is neither called nor running. The
// window posts the result to itself; `on_finished` must not call stop() or
// destroy the detection.
class SilenceDetection {
public:
    using Finished = std::function<void(SilenceDetectionResult)>;

    SilenceDetection(std::filesystem::path media, Finished on_finished, std::filesystem::path ffmpeg_exe);
    // Stops ffmpeg and joins the worker: no thread nor child process outlives it.
    ~SilenceDetection();
    SilenceDetection(const SilenceDetection&) = delete;
    SilenceDetection& operator=(const SilenceDetection&) = delete;

    // Starts the worker (once; later calls do nothing).
    void start();
    // Kills ffmpeg, or keeps it from starting; `on_finished` is then never
    // called. Any thread, any time, any number of times; returns at once.
    void stop();

private:
    std::filesystem::path media_;
    Finished on_finished_;
    ConverterRun run_;
    std::mutex finish_mutex_;  // a stop waits for a result being handed over
    bool stopped_ = false;
    std::thread worker_;
};

}  // namespace tovrelle
