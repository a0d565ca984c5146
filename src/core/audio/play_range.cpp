/*
 * Builds the argument list that makes ffmpeg decode one stretch of a file, in the order ffmpeg
 * needs: seek, input, stream choice, duration, output format.
 */
#include "core/audio/play_range.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/convert/conversion_command.h"

namespace tovrelle {

std::string decoder_seconds(long long milliseconds) {
    const long long ms = std::max(0LL, milliseconds);
    return fmt::format("{}.{:03d}", ms / 1000, ms % 1000);
}

std::vector<std::string> preview_decoder_arguments(const std::filesystem::path& path, const PlayRange& range,
                                                   std::optional<int> audio_index) {
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "quiet", "-ss", decoder_seconds(range.start_ms),
                                     "-i", converter_path_argument(path)};
    if (audio_index) {
        args.push_back("-map");
        args.push_back("0:a:" + std::to_string(*audio_index));
    }
    // Clamped as decoder_seconds clamps the seek, so the duration counts from the real start: -500
    // to 1000 lasts 1.000, not 1.500.
    const long long start = std::max(0LL, range.start_ms);
    // Without an end after the start, no "-t" is given and decoding runs to the end of the file.
    if (range.end_ms && *range.end_ms > start) {
        args.push_back("-t");
        args.push_back(decoder_seconds(*range.end_ms - start));
    }
    for (const char* arg : {"-vn", "-f", "s16le", "-acodec", "pcm_s16le", "-ac", "2", "-ar", "44100", "-"}) {
        args.emplace_back(arg);
    }
    return args;
}

}  // namespace tovrelle
