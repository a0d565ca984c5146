// Silence detection of a long file through the engine (detect_silences: the
// converter-run loop reading every report line, the parser) against the
// plain ffmpeg silencedetect command with the very same arguments, its report
// drained and thrown away. Decoding the whole file dominates both; the ratio
// is the engine's cost around it. Both sides run in alternating rounds, so
// machine load hits both.
//
// Usage: bench_silence [source_minutes] [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/base/logger.h"
#include "core/edit/silence.h"

namespace fs = std::filesystem;
using namespace tovrelle;
using namespace tovrelle::bench;

int main(int argc, char** argv) {
    const int source_minutes = int_argument(argc, argv, 1, 120, 1);
    const int rounds = int_argument(argc, argv, 2, 3, 1);
    return run_in_temporary_folder("bench_silence", [&](const fs::path& folder) {
        // A tone with a 2-second silence at the start of every 5 minutes, like
        // the breaks of a recorded broadcast.
        const fs::path media = folder / "long.mp3";
        const auto generation_start = Clock::now();
        make_media({"-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(source_minutes * 60), "-af",
                    "volume=enable='lt(mod(t,300),2)':volume=0", "-c:a", "libmp3lame", "-b:a", "128k",
                    media.string()});
        const double generation_seconds = seconds_since(generation_start);
        const auto size_mb = static_cast<double>(fs::file_size(media)) / (1024.0 * 1024.0);
        const fs::path ffmpeg = get_ffmpeg_path();
        const auto plain_command = silence_detect_command(media, ffmpeg);

        size_t found = 0;
        const SideBySide times = side_by_side(
            rounds, [&] { found = detect_silences(media, ffmpeg).size(); },
            [&] {
                if (plain_ffmpeg(plain_command) != 0) throw std::runtime_error("plain ffmpeg failed");
            });
        const size_t expected = static_cast<size_t>((source_minutes * 60 + 299) / 300);
        if (found != expected) {
            throw std::runtime_error("found " + std::to_string(found) + " silences, expected " +
                                     std::to_string(expected));
        }
        std::printf("silence detection of a %d min MP3 (%.1f MB, %zu silences; made in %.1f s), median of %d rounds\n",
                    source_minutes, size_mb, found, generation_seconds, rounds);
        std::printf("  detect_silences:              %.3f s\n", times.engine);
        std::printf("  plain ffmpeg silencedetect:   %.3f s\n", times.plain);
        std::printf("  ratio detect_silences / plain: %.3f\n", times.ratio());
    });
}
