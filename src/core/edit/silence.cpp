/*
 * Runs ffmpeg's silence filter over a media file and turns its text report into silences and jump
 * points. collect_silences feeds each output line to a SilenceReportParser and serves both the
 * blocking detect_silences and the threaded SilenceDetection. The threaded form then derives the
 * sorted midpoints that silence_jump searches, and hands both lists to its callback. A mutex and a
 * stop flag decide between that handover and a stop.
 */
#include "core/edit/silence.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/base/logger.h"
#include "core/base/regex.h"
#include "core/base/utf8_path.h"
#include "core/base/value_reading.h"
#include "core/convert/conversion_command.h"
#include "platform/threads.h"

namespace tovrelle {

namespace {

const Regex& start_pattern() {
    static const Regex pattern(R"(silence_start:\s*(-?\d+(?:\.\d+)?))");
    return pattern;
}

const Regex& end_pattern() {
    static const Regex pattern(R"(silence_end:\s*(-?\d+(?:\.\d+)?))");
    return pattern;
}

// Seconds as written by ffmpeg -> whole milliseconds, nearest.
std::optional<long long> milliseconds_of(const std::string& seconds_text) {
    double seconds = 0.0;
    const char* end = seconds_text.data() + seconds_text.size();
    const auto [stop, error] = std::from_chars(seconds_text.data(), end, seconds);
    // The whole text must be consumed and the product finite before rounding; "12.3456" becomes
    // 12346.
    if (error != std::errc() || stop != end || !std::isfinite(seconds * 1000.0)) return std::nullopt;
    return std::llround(seconds * 1000.0);
}

// -30 as "-30", 0.35 as "0.35": the numbers as a caller writes them.
std::string filter_number(double value) {
    // The size limit keeps the cast within the range of long long; other values, fractions
    // included, take the general number text.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    return value_to_text(Json(value));
}

std::vector<Silence> collect_silences(ConverterRun& run, const std::filesystem::path& media) {
    SilenceReportParser parser;
    bool unreadable = false;
    run.on_line([&](const std::string& line) {
        // Once a number has failed, lines that still arrive before the process ends are ignored,
        // so the result holds just what came before the failure.
        if (!unreadable && !parser.feed(line)) {
            unreadable = true;
            // Nothing after an unreadable number can be trusted: stop here.
            run.stop();
        }
    });
    try {
        run.run();
    } catch (const std::exception& failure) {
        LOG_WARNING("Détection des silences : échec pour {} ({})", path_to_utf8(media), failure.what());
        return parser.silences();
    }
    if (unreadable) LOG_WARNING("Détection des silences : échec pour {}", path_to_utf8(media));
    return parser.silences();
}

}  // namespace

bool SilenceReportParser::feed(const std::string& line) {
    if (const auto match = start_pattern().search(line)) {
        const auto start = milliseconds_of(*match->groups[1]);
        if (!start) return false;
        pending_start_ = *start;
        return true;
    }
    if (const auto match = end_pattern().search(line); match && pending_start_) {
        const auto end = milliseconds_of(*match->groups[1]);
        // The start is copied out and cleared before the end is judged, so an unreadable end also
        // closes the open silence.
        const long long start = *pending_start_;
        pending_start_.reset();
        if (!end) return false;
        // A start below zero is raised to the beginning of the file: -0.012 and 1.5 are stored as
        // 0 to 1500.
        if (*end > start) silences_.push_back({std::max(0LL, start), *end});
    }
    return true;
}

std::vector<std::string> silence_detect_command(const std::filesystem::path& media,
                                                const std::filesystem::path& ffmpeg_exe, double noise_db,
                                                double min_duration_s) {
    // The filter option stands after the input because ffmpeg applies options to the next file
    // named, here the null output that discards the decoded data. The default values give
    // "silencedetect=noise=-30dB:d=0.35".
    return {path_to_utf8(ffmpeg_exe),
            "-hide_banner",
            "-nostats",
            "-i",
            converter_path_argument(media),
            "-af",
            "silencedetect=noise=" + filter_number(noise_db) + "dB:d=" + filter_number(min_duration_s),
            "-f",
            "null",
            "-"};
}

std::vector<Silence> detect_silences(const std::filesystem::path& media, const std::filesystem::path& ffmpeg_exe,
                                     double noise_db, double min_duration_s, StopCheckCallback stop_check) {
    ConverterRun run(silence_detect_command(media, ffmpeg_exe, noise_db, min_duration_s));
    if (stop_check) run.stop_when(std::move(stop_check));
    return collect_silences(run, media);
}

std::vector<long long> silence_points(const std::vector<Silence>& silences) {
    std::vector<long long> points;
    points.reserve(silences.size());
    for (const auto& silence : silences) points.push_back((silence.start_ms + silence.end_ms) / 2);
    // silence_jump uses binary searches, which need ascending points. A silence from 1000 to 1801
    // gives 1400.
    std::sort(points.begin(), points.end());
    return points;
}

SilenceJump silence_jump(const std::vector<long long>& points, bool detection_finished, long long position_ms,
                         bool forward) {
    // This test precedes the empty one, since an empty list means "no silence" only after
    // detection has finished.
    if (!detection_finished) return {std::nullopt, SILENCE_DETECTING_MESSAGE};
    if (points.empty()) return {std::nullopt, NO_SILENCE_MESSAGE};
    if (forward) {
        // A point equal to the position is skipped both ways. With points 1400 and 5000, going
        // forward from 1400 gives 5000, and going back from 1400 finds nothing.
        const auto next = std::upper_bound(points.begin(), points.end(), position_ms);
        if (next != points.end()) return {*next, nullptr};
    } else {
        const auto first_not_before = std::lower_bound(points.begin(), points.end(), position_ms);
        if (first_not_before != points.begin()) return {*std::prev(first_not_before), nullptr};
    }
    return {std::nullopt, NO_MORE_SILENCE_MESSAGE};
}

// The command is built from media_, as the parameter has already been moved from; this relies on
// media_ being declared before run_ in the class.
SilenceDetection::SilenceDetection(std::filesystem::path media, Finished on_finished,
                                   std::filesystem::path ffmpeg_exe)
    : media_(std::move(media)),
      on_finished_(std::move(on_finished)),
      run_(silence_detect_command(media_, ffmpeg_exe)) {}

SilenceDetection::~SilenceDetection() {
    // Stopping first keeps the join from waiting for the whole file to be decoded. The join itself
    // is required: destroying a joinable std::thread terminates the program.
    stop();
    if (worker_.joinable()) worker_.join();
}

void SilenceDetection::start() {
    // A thread that has finished stays joinable until it is joined, so this also refuses a second
    // run after the first has ended.
    if (worker_.joinable()) return;
    worker_ = std::thread([this] {
        platform::name_current_thread("silence-detect");
        SilenceDetectionResult result;
        result.silences = collect_silences(run_, media_);
        result.points = silence_points(result.silences);
        // Taken after the long detection and held through the callback: a concurrent stop() waits
        // for the handover at most, and a callback that called stop() would deadlock.
        std::lock_guard lock(finish_mutex_);
        if (stopped_ || !on_finished_) return;
        // The count is logged before the result is moved into the callback.
        LOG_INFO("Détection des silences terminée pour {} : {} silence(s)", path_to_utf8(media_),
                 result.silences.size());
        on_finished_(std::move(result));
    });
}

void SilenceDetection::stop() {
    // ffmpeg is stopped before the lock is requested. Once the lock is obtained, either the
    // callback has returned or the worker will find stopped_ set and skip it.
    run_.stop();
    std::lock_guard lock(finish_mutex_);
    stopped_ = true;
}

}  // namespace tovrelle
