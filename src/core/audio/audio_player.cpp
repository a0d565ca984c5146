/*
 * Plays stretches of a media file through one engine thread, started by the first play. Commands
 * only change state under lock_: they raise generation_, store or clear the pending request and
 * wake the engine. The engine takes a request with its generation, runs one ffmpeg decoder per
 * range and passes the PCM in chunks to the device, or paces it by the clock when there is none.
 * Between steps it compares generations and gives up once they differ. Callbacks run on that
 * thread with lock_ released.
 */
#include "core/audio/audio_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "core/audio/audio_output.h"
#include "core/base/logger.h"
#include "core/base/process.h"
#include "core/convert/ffmpeg_helpers.h"
#include "platform/threads.h"

namespace tovrelle {
namespace {

using std::chrono::steady_clock;

// How long one wait for decoder output lasts before the engine looks for a
// newer command: a decoder slow to seek never delays a stop or a new play.
constexpr std::chrono::milliseconds kReadSlice{25};
// Added to the device's latency before the end is reported, so the last
// sound has been heard.
constexpr std::chrono::milliseconds kDrainMargin{50};

// Microseconds keep the silent pacing exact: one chunk of 8192 bytes gives 46440 µs, where whole
// milliseconds would lose almost half a millisecond per chunk.
steady_clock::duration sound_duration(long long bytes) {
    return std::chrono::microseconds(std::llround(static_cast<double>(bytes) * 1000.0 / BYTES_PER_MS));
}

// Rounds down, so callers pass a running byte total rather than adding up results: four chunks
// give 185 ms, but four times 46 would give 184.
long long sound_ms(long long bytes) { return static_cast<long long>(static_cast<double>(bytes) / BYTES_PER_MS); }

// Players still alive at process exit are shut down then, so no output
// stream stays open while the process ends.
class ExitHooks {
public:
    static ExitHooks& instance() {
        static ExitHooks hooks;
        return hooks;
    }
    void add(AudioPlayer* player) {
        std::lock_guard guard(lock_);
        if (!registered_) {
            registered_ = true;
            // Registered after the static instance is built, so at exit this handler runs before
            // the instance is destroyed.
            std::atexit([] { instance().shutdown_all(); });
        }
        players_.insert(player);
    }
    void remove(AudioPlayer* player) {
        std::lock_guard guard(lock_);
        players_.erase(player);
    }

private:
    void shutdown_all() {
        std::set<AudioPlayer*> players;
        {
            std::lock_guard guard(lock_);
            // The set is emptied under the lock but the players are shut down outside it:
            // shutdown() calls remove(), which takes the same non-recursive lock and would
            // deadlock.
            players.swap(players_);
        }
        for (AudioPlayer* player : players) player->shutdown();
    }

    std::mutex lock_;
    bool registered_ = false;
    std::set<AudioPlayer*> players_;
};

}  // namespace

AudioPlayer::AudioPlayer() : ffmpeg_(get_ffmpeg_path()) { ExitHooks::instance().add(this); }

AudioPlayer::~AudioPlayer() { shutdown(); }

bool AudioPlayer::is_playing() const {
    std::lock_guard guard(lock_);
    return playing_;
}

bool AudioPlayer::is_silent() const {
    std::lock_guard guard(lock_);
    return silent_;
}

std::int64_t AudioPlayer::decoder_pid() const {
    std::lock_guard guard(lock_);
    return decoder_pid_;
}

void AudioPlayer::play(const std::filesystem::path& path, long long start_ms, std::optional<long long> end_ms,
                       PositionCallback on_position, FinishedCallback on_finished, std::optional<int> audio_index) {
    submit(Request{path, {PlayRange{start_ms, end_ms}}, std::move(on_position), std::move(on_finished), audio_index});
}

void AudioPlayer::play_ranges(const std::filesystem::path& path, std::vector<PlayRange> ranges,
                              PositionCallback on_position, FinishedCallback on_finished,
                              std::optional<int> audio_index) {
    if (ranges.empty()) {
        stop();
        return;
    }
    submit(Request{path, std::move(ranges), std::move(on_position), std::move(on_finished), audio_index});
}

bool AudioPlayer::play_montage(const std::filesystem::path& path, const SegmentPlan& plan, long long from_ms,
                               PositionCallback on_position, FinishedCallback on_finished,
                               std::optional<int> audio_index) {
    std::vector<PlayRange> ranges = montage_ranges(plan, from_ms);
    if (ranges.empty()) return false;
    play_ranges(path, std::move(ranges), std::move(on_position), std::move(on_finished), audio_index);
    return true;
}

void AudioPlayer::scrub(const std::filesystem::path& path, long long pos_ms, long long window_ms,
                        std::optional<int> audio_index) {
    play(path, pos_ms, pos_ms + std::max(0LL, window_ms), {}, {}, audio_index);
}

std::optional<long long> AudioPlayer::stop() {
    std::optional<long long> reached;
    {
        std::lock_guard guard(lock_);
        if (shutdown_) return std::nullopt;
        // Read before playing_ is cleared. A stop that comes before the first chunk returns the
        // start of the request, which submit() has already stored.
        if (playing_) reached = playhead_ms_;
        ++generation_;
        request_.reset();
        playing_ = false;
    }
    wake_.notify_all();
    return reached;
}

// The request must hold a value with at least one range, since front() is read unchecked;
// play_ranges() turns an empty list into a stop before getting here.
void AudioPlayer::submit(std::optional<Request> request) {
    {
        std::lock_guard guard(lock_);
        if (shutdown_) return;
        ++generation_;
        playhead_ms_ = std::max(0LL, request->ranges.front().start_ms);
        request_ = std::move(request);
        playing_ = true;
        // Started under the lock, so two first plays at once cannot create two engines, and after
        // shutdown_ is set no new one can appear.
        if (!engine_.joinable()) engine_ = std::thread(&AudioPlayer::engine, this);
    }
    wake_.notify_all();
}

void AudioPlayer::shutdown() {
    {
        std::lock_guard guard(lock_);
        shutdown_ = true;
        ++generation_;
        request_.reset();
        playing_ = false;
    }
    wake_.notify_all();
    ExitHooks::instance().remove(this);
    if (!engine_.joinable()) return;
    // The engine reacts within one read slice or one device write, so the
    // join is short; from a callback on the engine itself it cannot wait.
    if (engine_.get_id() == std::this_thread::get_id()) {
        engine_.detach();
    } else {
        engine_.join();
    }
}

bool AudioPlayer::replaced(std::uint64_t generation) const {
    std::lock_guard guard(lock_);
    return generation_ != generation;
}

// The wait returns the predicate's value, hence the negation: true means the deadline passed with
// the generation unchanged. A deadline already past returns at once, still checking the
// generation.
bool AudioPlayer::wait_unless_replaced(steady_clock::time_point deadline, std::uint64_t generation) {
    std::unique_lock guard(lock_);
    return !wake_.wait_until(guard, deadline, [&] { return generation_ != generation; });
}

void AudioPlayer::engine() {
    platform::name_current_thread("audio-engine");
    std::string error;
    // Opened without holding lock_, so commands given while the device opens do not wait for it.
    output_ = open_default_audio_output(error);
    if (!output_) {
        LOG_WARNING("Lecteur audio : ouverture du flux audio impossible ({}). Lecture silencieuse : les positions "
                    "sont suivies, rien n'est joué.",
                    error);
        std::lock_guard guard(lock_);
        silent_ = true;
    }
    while (true) {
        Request request;
        std::uint64_t generation = 0;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [&] { return shutdown_ || request_.has_value(); });
            if (shutdown_) break;
            request = std::move(*request_);
            request_.reset();
            // Copied under the same lock as the request is taken, so the two match; a command
            // arriving just after makes this generation stale and run_request() gives up.
            generation = generation_;
        }
        run_request(request, generation);
        std::lock_guard guard(lock_);
        // A newer command keeps its own playing flag.
        if (generation_ == generation) playing_ = false;
    }
    output_.reset();
}

bool AudioPlayer::run_request(const Request& request, std::uint64_t generation) {
    // Restarted per request, not per range, so a silent montage is paced as one continuous
    // stretch.
    silent_clock_ = steady_clock::now();
    silent_written_bytes_ = 0;
    long long position_ms = request.ranges.front().start_ms;
    long long since_report_bytes = 0;
    for (const PlayRange& range : request.ranges) {
        const RangeEnd end = run_range(request, range, generation, position_ms, since_report_bytes);
        if (end != RangeEnd::completed) return false;
    }
    // Without a device only the margin remains. It still covers the last chunk, which output()
    // does not wait out: at most 46.4 ms against 50.
    const double latency = output_ ? output_->latency_seconds() : 0.0;
    const auto drained = steady_clock::now() +
                         std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(latency)) +
                         kDrainMargin;
    if (!wait_unless_replaced(drained, generation)) return false;
    if (request.on_position) request.on_position(position_ms);
    {
        // Cleared before on_finished, so a window told of the end sees the player idle.
        std::lock_guard guard(lock_);
        // The position callback ran without the lock, so a newer command may have come in;
        // playing_ is then that command's, and on_finished is skipped.
        if (generation_ != generation) return true;
        playing_ = false;
    }
    if (request.on_finished) request.on_finished();
    return true;
}

AudioPlayer::RangeEnd AudioPlayer::run_range(const Request& request, const PlayRange& range,
                                             std::uint64_t generation, long long& position_ms,
                                             long long& since_report_bytes) {
    const long long start_ms = std::max(0LL, range.start_ms);
    position_ms = start_ms;
    ChildProcess decoder;
    ProcessOptions options;
    options.stdin_mode = StreamMode::discard;
    // Nobody reads the decoder's messages here; left in a pipe, they could fill it and block
    // ffmpeg.
    options.stderr_mode = StreamMode::discard;
    try {
        decoder.start(ffmpeg_, preview_decoder_arguments(request.path, range, request.audio_index), options);
    } catch (const std::exception& failure) {
        LOG_ERROR("Lecteur audio : erreur pendant la lecture. {}", failure.what());
        return RangeEnd::failed;
    }
    {
        std::lock_guard guard(lock_);
        decoder_pid_ = decoder.pid();
    }
    // Whatever ends the range, the decoder is killed and reaped before the
    // next one starts: a replaced request leaves no ffmpeg behind.
    struct DecoderEnd {
        AudioPlayer& player;
        ChildProcess& decoder;
        // Killing comes first because a decoder blocked on a full output pipe would never exit by
        // itself, and wait() would hang.
        ~DecoderEnd() {
            decoder.kill();
            decoder.wait();
            std::lock_guard guard(player.lock_);
            player.decoder_pid_ = 0;
        }
    } decoder_end{*this, decoder};

    std::string pending;
    long long range_bytes = 0;
    bool first_chunk = true;
    while (true) {
        // Gathers a full chunk unless the decoder's output has closed, so a shorter one means the
        // end of the range is near.
        while (pending.size() < _READ_CHUNK && !decoder.stdout_closed()) {
            if (replaced(generation)) return RangeEnd::cancelled;
            pending += decoder.read_stdout_chunk(kReadSlice);
        }
        if (replaced(generation)) return RangeEnd::cancelled;
        std::size_t size = std::min(pending.size(), _READ_CHUNK);
        // The device takes whole frames of 4 bytes. With 4098 bytes left, 4096 are played, and the
        // next pass finds 2, rounds to 0 and ends the range.
        size -= size % BYTES_PER_FRAME;
        // The decoder has finished (a stray half frame at its very end is dropped).
        if (size == 0) return RangeEnd::completed;
        if (!output(pending.data(), size, generation)) {
            return replaced(generation) ? RangeEnd::cancelled : RangeEnd::failed;
        }
        pending.erase(0, size);
        range_bytes += static_cast<long long>(size);
        since_report_bytes += static_cast<long long>(size);
        position_ms = start_ms + sound_ms(range_bytes);
        {
            std::lock_guard guard(lock_);
            // Check and store share one lock, so a replaced request cannot overwrite the playhead
            // that submit() set for the newer one.
            if (generation_ != generation) return RangeEnd::cancelled;
            playhead_ms_ = position_ms;
        }
        // With full chunks, a report comes after the first and then after every third: two chunks
        // make 92 ms, three make 139.
        if (request.on_position && (first_chunk || sound_ms(since_report_bytes) >= _POSITION_INTERVAL_MS)) {
            request.on_position(position_ms);
            since_report_bytes = 0;
        }
        first_chunk = false;
    }
}

bool AudioPlayer::output(const char* bytes, std::size_t size, std::uint64_t generation) {
    if (output_) {
        std::string error;
        if (output_->write(bytes, size / BYTES_PER_FRAME, error)) return true;
        // A device that fails (a headset unplugged) leaves the player silent
        // rather than failing every later play.
        LOG_ERROR("Lecteur audio : erreur pendant la lecture. {} Lecture silencieuse désormais.", error);
        // Closed here, on the engine thread that opened it. The current request ends as failed,
        // and later ones take the silent path below.
        output_.reset();
        std::lock_guard guard(lock_);
        silent_ = true;
        return false;
    }
    // No device: wait as long as the sound before this chunk would play.
    const auto due = silent_clock_ + sound_duration(silent_written_bytes_);
    silent_written_bytes_ += static_cast<long long>(size);
    return wait_unless_replaced(due, generation);
}

}  // namespace tovrelle
