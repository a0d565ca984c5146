#pragma once
// What every benchmark needs: media made with ffmpeg, temporary folders
// (shared with the unit tests), wall times and medians.
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/convert/ffmpeg_helpers.h"
#include "core/base/process.h"
#include "temp_folder.h"

namespace tovrelle::bench {

using Clock = std::chrono::steady_clock;

// Runs ffmpeg quietly with `args` (overwriting outputs); throws with its
// diagnostics when it fails.
inline void make_media(const std::vector<std::string>& args) {
    std::vector<std::string> full = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    full.insert(full.end(), args.begin(), args.end());
    const CapturedRun run = run_and_capture(get_ffmpeg_path(), full, std::chrono::seconds(120));
    if (run.exit_code != 0) throw std::runtime_error("ffmpeg failed: " + run.stderr_text);
}

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The middle value; the mean of the two middle ones for an even count.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

}  // namespace tovrelle::bench
