// From a play request to the first PCM chunk handed to the output stream, on
// a two-hour file at several positions, against plain ffmpeg started with the
// very same decoder arguments and timed until its first 8192 bytes are read.
// The ratio is the cost of the player around ffmpeg: the request hand-over
// to the engine thread, the process layer and the stream write. Both sides
// run in alternating rounds, so machine load hits both.
//
// The player writes to ALSA's `file` device (a private HOME), so the bench is
// silent and the device never waits; the stream is opened once, by a first
// play that is reported apart (the editor pays it once per window).
//
// Usage: bench_player [rounds]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/audio/audio_player.h"
#include "core/base/logger.h"
#include "core/base/utf8_path.h"

namespace fs = std::filesystem;
using namespace tovrelle;
using namespace tovrelle::bench;

namespace {

// Seconds from spawning `command` to reading `wanted` bytes of its standard
// output; the child is then killed and reaped, as the player does on a stop.
double plain_first_bytes(const std::vector<std::string>& command, std::size_t wanted) {
    const auto start = Clock::now();
    const PlainChild child = plain_spawn(command, STDOUT_FILENO);
    char buffer[_READ_CHUNK];
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(child.read_fd, buffer, wanted - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    const double elapsed = seconds_since(start);
    ::kill(child.pid, SIGKILL);
    plain_reap(child);
    if (got < wanted) throw std::runtime_error("plain ffmpeg wrote too little");
    return elapsed;
}

// Seconds from play() to the first position report, which comes right after
// the first chunk was written; then stops and waits for the decoder to go.
double player_first_chunk(AudioPlayer& player, const fs::path& source, long long position_ms) {
    auto reported = std::make_shared<std::promise<void>>();
    auto first = std::make_shared<bool>(true);
    const auto start = Clock::now();
    player.play(source, position_ms, std::nullopt, [reported, first](long long) {
        if (std::exchange(*first, false)) reported->set_value();
    });
    if (reported->get_future().wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        throw std::runtime_error("the player wrote nothing");
    const double elapsed = seconds_since(start);
    player.stop();
    while (player.decoder_pid() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = int_argument(argc, argv, 1, 9, 1);
    return run_in_temporary_folder("bench_player", [&](const fs::path& folder) {
        const fs::path home = folder / "home";
        fs::create_directories(home);
        std::ofstream(home / ".asoundrc") << "pcm.!default { type file; slave.pcm \"null\"; file \""
                                          << path_to_utf8(folder / "played.raw") << "\"; format \"raw\" }\n";
        ::setenv("HOME", path_to_utf8(home).c_str(), 1);

        // Two hours of AAC in an M4A, built by repeating one encoded minute
        // (stream copy), so making it costs seconds, not an encode of two hours.
        const fs::path minute = folder / "minute.m4a";
        const fs::path source = folder / "two_hours.m4a";
        make_media({"-f", "lavfi", "-i", "anoisesrc=d=60:c=pink:r=44100:a=0.3", "-ac", "2", "-c:a", "aac", "-b:a",
                    "128k", path_to_utf8(minute)});
        make_media({"-stream_loop", "119", "-i", path_to_utf8(minute), "-c", "copy", path_to_utf8(source)});
        const double size_mb = static_cast<double>(fs::file_size(source)) / (1024.0 * 1024.0);

        AudioPlayer player;
        const double opening = player_first_chunk(player, source, 0);
        if (player.is_silent()) throw std::runtime_error("no output stream: the ALSA file device was not used");

        const std::vector<long long> positions = {0, 30 * 60 * 1000, 90 * 60 * 1000};
        std::printf("first PCM chunk of a preview, 2-hour AAC/M4A (%.1f MB), median of %d alternating rounds\n",
                    size_mb, rounds);
        std::printf("  first play of a player (opens the output stream): %.1f ms\n", opening * 1000);
        std::vector<double> all_player, all_plain;
        for (long long position : positions) {
            std::vector<std::string> plain = {path_to_utf8(get_ffmpeg_path())};
            const auto args = preview_decoder_arguments(source, PlayRange{position, std::nullopt});
            plain.insert(plain.end(), args.begin(), args.end());
            std::vector<double> player_times, plain_times;
            for (int round = 0; round < rounds; ++round) {
                for (int side = 0; side < 2; ++side) {
                    if ((side == 0) == (round % 2 == 0)) {
                        player_times.push_back(player_first_chunk(player, source, position));
                    } else {
                        plain_times.push_back(plain_first_bytes(plain, _READ_CHUNK));
                    }
                }
            }
            const double player_median = median(player_times);
            const double plain_median = median(plain_times);
            all_player.insert(all_player.end(), player_times.begin(), player_times.end());
            all_plain.insert(all_plain.end(), plain_times.begin(), plain_times.end());
            std::printf("  at %3lld min: player %.1f ms, plain ffmpeg first 8192 bytes %.1f ms, ratio %.3f\n",
                        position / 60000, player_median * 1000, plain_median * 1000, player_median / plain_median);
        }
        std::printf("  all positions: player %.1f ms, plain %.1f ms, ratio %.3f (goals: ratio <= 1.1, <= 150 ms)\n",
                    median(all_player) * 1000, median(all_plain) * 1000, median(all_player) / median(all_plain));
        player.shutdown();
    });
}
