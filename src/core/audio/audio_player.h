#pragma once
// The segment editor's preview player.
//
// One engine thread owns one output stream from the first play to shutdown;
// play, scrub and stop never touch the stream: they leave a request and raise
// a generation number, and the engine drops what it is running (killing its
// ffmpeg) at the next chunk boundary and takes the newest request, keeping the
// stream open. Seeking while playing is just a new decoder at the new place.
//
// The player knows nothing of windows: the callbacks run on the engine thread,
// never under the player's lock, and a window posts them to itself.
//
// Without a sound device the player is not in error: it runs silently, paced
// by the clock, so positions and ends are reported as if it were heard.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/audio/play_range.h"

namespace tovrelle {

class AudioOutput;

class AudioPlayer {
public:
    // The position in the file, in milliseconds, of the sound handed to the
    // stream (ahead of what is heard by up to the device's buffering).
    using PositionCallback = std::function<void(long long position_ms)>;
    using FinishedCallback = std::function<void()>;

    // An idle player: ffmpeg is located now; no thread, no stream until the
    // first play.
    AudioPlayer();
    // Shuts down and joins the engine thread.
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // What the last command asked for: true after play or scrub, false after
    // stop, and false again once a request has run to its end.
    bool is_playing() const;
    // True once the engine found no usable sound device, or the device failed
    // while playing (it then plays silently; false until the first play).
    bool is_silent() const;

    // Replaces whatever plays with `path` from `start_ms` to `end_ms` (none:
    // to the end of the file). `on_position` gets the position after the first
    // chunk, at most every 100 ms of sound after that, and once more at the
    // natural end (after the device's latency, so the last sound was heard);
    // `on_finished` is called once, only when the request ran to its end with
    // no newer command meanwhile, and is_playing() is already false then. A
    // file without sound (unreadable, no such stream) ends at once as
    // completed: one report at the start, then on_finished. A decoder that
    // cannot start is logged and the request ends without on_finished.
    // `audio_index` is the ordinal of the audio stream to hear (none:
    // ffmpeg's default). Returns at once, without touching the device.
    //
    // Callbacks run on the engine thread: they must not block for long (the
    // sound waits for them) and must not destroy the player.
    void play(const std::filesystem::path& path, long long start_ms = 0,
              std::optional<long long> end_ms = std::nullopt, PositionCallback on_position = {},
              FinishedCallback on_finished = {}, std::optional<int> audio_index = std::nullopt);

    // Plays several stretches one after the other as one request, a new decoder
    // at each join: the montage (kept regions only) and the check of an export
    // join (the part before, then the part after). Positions are those of the
    // file, so they jump at each join (each stretch reports after its first
    // chunk); `on_finished` comes after the last stretch. An empty list is a stop.
    void play_ranges(const std::filesystem::path& path, std::vector<PlayRange> ranges,
                     PositionCallback on_position = {}, FinishedCallback on_finished = {},
                     std::optional<int> audio_index = std::nullopt);

    // Montage playback of the plan's kept regions from `from_ms` (see
    // montage_ranges). Returns false, and changes nothing, when there is
    // nothing left to play.
    bool play_montage(const std::filesystem::path& path, const SegmentPlan& plan, long long from_ms,
                      PositionCallback on_position = {}, FinishedCallback on_finished = {},
                      std::optional<int> audio_index = std::nullopt);

    // A short preview at `pos_ms` with no callbacks; cuts off the previous one.
    void scrub(const std::filesystem::path& path, long long pos_ms, long long window_ms = SCRUB_WINDOW_MS,
               std::optional<int> audio_index = std::nullopt);

    // Stops playback at the next chunk boundary and returns at once; the
    // engine and its stream stay for the next command. Returns the position
    // reached (what pause puts the editing position at), none when nothing
    // was playing.
    std::optional<long long> stop();

    // Ends the engine thread and closes the stream, waiting for the thread
    // (unless called on it). Later commands are accepted and do nothing.
    void shutdown();

    // Tests and the benchmark: the process id of the running decoder, 0 when none.
    std::int64_t decoder_pid() const;

private:
    struct Request {
        std::filesystem::path path;
        std::vector<PlayRange> ranges;
        PositionCallback on_position;
        FinishedCallback on_finished;
        std::optional<int> audio_index;
    };
    enum class RangeEnd { completed, cancelled, failed };

    void submit(std::optional<Request> request);
    void engine();
    // True when it ran to its natural end.
    bool run_request(const Request& request, std::uint64_t generation);
    // `position_ms` follows the sound handed over; `since_report_bytes` runs
    // across ranges so a montage reports at the same pace as one stretch.
    RangeEnd run_range(const Request& request, const PlayRange& range, std::uint64_t generation,
                       long long& position_ms, long long& since_report_bytes);
    // Hands PCM to the device, or waits as long as it would play when there
    // is none. False when the device failed or the request was replaced.
    bool output(const char* bytes, std::size_t size, std::uint64_t generation);
    // Waits until `deadline` or a newer command; false on a newer command.
    bool wait_unless_replaced(std::chrono::steady_clock::time_point deadline, std::uint64_t generation);
    bool replaced(std::uint64_t generation) const;

    const std::filesystem::path ffmpeg_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::optional<Request> request_;
    std::uint64_t generation_ = 0;
    bool playing_ = false;
    bool shutdown_ = false;
    bool silent_ = false;
    long long playhead_ms_ = 0;
    std::int64_t decoder_pid_ = 0;
    std::thread engine_;

    // Engine thread only.
    std::unique_ptr<AudioOutput> output_;
    std::chrono::steady_clock::time_point silent_clock_;
    long long silent_written_bytes_ = 0;
};

}  // namespace tovrelle
