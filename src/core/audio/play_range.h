#pragma once
// What the preview player plays: stretches of one file, decoded by ffmpeg to
// raw PCM from an input seek, so a preview in a two-hour file starts as fast
// as one at its beginning and nothing is decoded ahead.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/edit/play_ranges.h"

namespace tovrelle {

// The one PCM format the decoder writes and the output stream takes:
// signed 16-bit little-endian, interleaved stereo at 44.1 kHz.
inline constexpr int SAMPLE_RATE = 44100;
inline constexpr int CHANNELS = 2;
inline constexpr int BYTES_PER_SAMPLE = 2;
inline constexpr int BYTES_PER_FRAME = CHANNELS * BYTES_PER_SAMPLE;
inline constexpr double BYTES_PER_MS = SAMPLE_RATE * CHANNELS * BYTES_PER_SAMPLE / 1000.0;  // 176.4
// Bytes taken from the decoder and handed to the stream at a time (about 46 ms).
inline constexpr std::size_t _READ_CHUNK = 8192;
// At most one position report per this much sound written.
inline constexpr long long _POSITION_INTERVAL_MS = 100;
// Length of the short preview played at each move while scrubbing.
inline constexpr long long SCRUB_WINDOW_MS = 200;

// ffmpeg's arguments (after the program) that decode `range` of `path` to the
// PCM above on the standard output. "-ss" stands before "-i" so ffmpeg seeks
// in the input instead of decoding up to the start; `audio_index` picks the
// N-th audio stream (from 0), none lets ffmpeg choose. The path is made
// absolute so no file name reads as an option or a protocol.
std::vector<std::string> preview_decoder_arguments(const std::filesystem::path& path, const PlayRange& range,
                                                   std::optional<int> audio_index = std::nullopt);

// Seconds with exactly three decimals, negative values as 0: 1500 gives "1.500".
std::string decoder_seconds(long long milliseconds);

}  // namespace tovrelle
