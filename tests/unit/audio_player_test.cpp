// The preview player against a real PortAudio stream: ALSA's default device is
// pointed at its `file` plugin (raw PCM to a path the test chooses, over the
// `null` device), so what the player wrote is compared with ffmpeg's own
// decode of the same range. On Windows this holds under Wine, whose sound
// driver is ALSA's client: see WineAlsa below.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scoped_environment.h"
#include "core/audio/audio_player.h"
#include "core/base/utf8_path.h"
#include "core/convert/ffmpeg_helpers.h"
#include "child_processes.h"
#include "sent_path.h"
#include "test_media.h"
#include "file_bytes.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;
using tovrelle::testing::read_file_bytes;
using test::TempFolder;

constexpr std::size_t kChunk = _READ_CHUNK;
// Under Wine the device takes sound at its real pace: fifty seconds of it take
// fifty seconds.
constexpr auto kGenerous = std::chrono::seconds(180);

std::size_t pcm_bytes(long long ms) { return static_cast<std::size_t>(ms * 441 / 10 * BYTES_PER_FRAME); }

// Pink noise, so no stretch of it repeats and a misplaced range cannot match.
void make_noise(const fs::path& path, int seconds) {
    test::run_ffmpeg({"-f", "lavfi", "-i",
                      "anoisesrc=d=" + std::to_string(seconds) + ":c=pink:r=44100:a=0.4:seed=7", "-ac", "2",
                      path_to_utf8(path)});
}

// ffmpeg's decode of the whole file in the player's format.
std::string decode_whole(const fs::path& source, const fs::path& folder) {
    const fs::path raw = folder / "whole.raw";
    test::run_ffmpeg({"-i", path_to_utf8(source), "-vn", "-f", "s16le", "-acodec", "pcm_s16le", "-ac", "2", "-ar",
                      "44100", path_to_utf8(raw)});
    return read_file_bytes(raw);
}

std::string slice(const std::string& pcm, long long from_ms, long long to_ms) {
    return pcm.substr(pcm_bytes(from_ms), pcm_bytes(to_ms) - pcm_bytes(from_ms));
}

// `piece` lies in `played` near `expected_at`, whole but for at most one
// chunk at either end. Sets `end` to where it ends in `played`.
::testing::AssertionResult holds_piece(const std::string& played, const std::string& piece, std::size_t expected_at,
                                       std::size_t& end) {
    if (piece.size() < 4 * kChunk) return ::testing::AssertionFailure() << "piece too short to compare";
    const std::string probe = piece.substr(kChunk, 4096);
    const std::size_t lowest = expected_at;
    const std::size_t highest = expected_at + 2 * kChunk;
    for (std::size_t at = lowest; at <= highest && at + probe.size() <= played.size(); at += BYTES_PER_FRAME) {
        if (played.compare(at, probe.size(), probe) != 0) continue;
        const std::size_t start = at - kChunk;  // where the piece begins in `played`
        const std::size_t middle = piece.size() - 2 * kChunk;
        if (start + kChunk + middle > played.size())
            return ::testing::AssertionFailure() << "played sound ends " << (start + piece.size() - played.size())
                                                 << " bytes early";
        if (played.compare(start + kChunk, middle, piece, kChunk, middle) != 0)
            return ::testing::AssertionFailure() << "played sound differs from ffmpeg's decode after the start";
        end = start + piece.size();
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "piece not found within one chunk of byte " << expected_at << " ("
                                         << played.size() << " bytes played)";
}

bool process_exists(std::int64_t pid) {
#ifdef _WIN32
    if (pid <= 0) return false;
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    return pid > 0 && fs::exists("/proc/" + std::to_string(pid));
#endif
}

#ifdef _WIN32
// Wine's sound driver is an ALSA client inside the Wine process: it reads the
// ALSA configuration that ALSA_CONFIG_PATH named when Wine started (a Windows
// program cannot change that Unix environment), and reads it again whenever
// the file is replaced. The test run names a file there for the test to
// write; Wine's own calls turn Windows paths into the Unix ones ALSA takes.
// On Windows itself a sound card cannot be recorded.
namespace wine_alsa {

using UnixNameOf = char*(__cdecl*)(const wchar_t*);
using DosNameOf = wchar_t*(__cdecl*)(const char*);

FARPROC wine_call(const char* name) { return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name); }

std::optional<std::string> unix_name(const fs::path& path) {
    const auto unix_name_of = reinterpret_cast<UnixNameOf>(wine_call("wine_get_unix_file_name"));
    if (unix_name_of == nullptr) return std::nullopt;
    char* name = unix_name_of(fs::absolute(path).c_str());
    if (name == nullptr) return std::nullopt;
    std::string text = name;
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// The configuration file the run gave, as a Windows path; nullopt outside Wine.
std::optional<fs::path> configuration() {
    const char* unix_path = std::getenv("ALSA_CONFIG_PATH");
    const auto dos_name_of = reinterpret_cast<DosNameOf>(wine_call("wine_get_dos_file_name"));
    if (unix_path == nullptr || *unix_path == '\0' || dos_name_of == nullptr) return std::nullopt;
    wchar_t* name = dos_name_of(unix_path);
    if (name == nullptr) return std::nullopt;
    fs::path path(name);
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

}  // namespace wine_alsa
#endif

// Every player test gets its own ALSA configuration whose default device
// records to a file (or, for the silent case, names a card that does not
// exist): on Linux in its own HOME, under Wine in the file the run named.
// ALSA's configuration is read when a player's engine opens its stream.
class AudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        alsa_configuration_ = wine_alsa::configuration();
        if (!alsa_configuration_)
            GTEST_SKIP() << "the player's sound is recorded only under Wine, with ALSA_CONFIG_PATH naming a file";
#else
        fs::create_directories(home_);
        environment_.set("HOME", path_to_utf8(home_));
#endif
        point_default_device_at_file();
    }

    void point_default_device_at_file() {
#ifdef _WIN32
        const std::optional<std::string> device_file = wine_alsa::unix_name(played_);
        ASSERT_TRUE(device_file) << path_to_utf8(played_);
#else
        const std::optional<std::string> device_file = path_to_utf8(played_);
#endif
        write_alsa_configuration("pcm.!default { type file; slave { pcm { type null } } file \"" + *device_file +
                                 "\" format \"raw\" }\n");
    }
    void remove_default_device() { write_alsa_configuration("pcm.!default { type hw; card 99; device 0 }\n"); }

    void write_alsa_configuration(const std::string& text) {
#ifdef _WIN32
        // A new file in its place, never the old one rewritten: ALSA tells a
        // changed configuration by its file's identity and time in seconds.
        const fs::path fresh = alsa_configuration_->string() + ".new";
        {
            std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
            out << text;
        }
        fs::rename(fresh, *alsa_configuration_);
#else
        std::ofstream(home_ / ".asoundrc") << text;
#endif
    }

    // What reached the device; the player must be shut down first (the file
    // plugin writes its last bytes when the stream closes).
    std::string played() const {
        std::string bytes = read_file_bytes(played_);
#ifdef _WIN32
        // Wine's driver keeps its device fed at the sound's real pace: silence
        // before the first sound, after the last, and wherever the stream ran
        // dry for a moment. What the player wrote is the rest: the test's
        // noise never holds 32 silent frames in a row.
        constexpr std::size_t kSilentRun = 32 * BYTES_PER_FRAME;
        std::string written;
        std::size_t silent_from = 0;
        for (std::size_t at = 0; at + BYTES_PER_FRAME <= bytes.size(); at += BYTES_PER_FRAME) {
            const bool silent = bytes.compare(at, BYTES_PER_FRAME, std::string(BYTES_PER_FRAME, '\0')) == 0;
            if (silent) continue;
            if (at - silent_from < kSilentRun) written.append(bytes, silent_from, at - silent_from);
            written.append(bytes, at, BYTES_PER_FRAME);
            silent_from = at + BYTES_PER_FRAME;
        }
        bytes = std::move(written);
#endif
        return bytes;
    }

    const fs::path& source_60s() {
        if (source_.empty()) {
            source_ = folder_ / "noise.flac";
            make_noise(source_, 60);
            whole_ = decode_whole(source_, folder_.path());
        }
        return source_;
    }
    const std::string& whole() { return source_60s(), whole_; }

    TempFolder folder_{"tovrelle_audio"};
    fs::path home_ = folder_ / "home";
    fs::path played_ = folder_ / "played.raw";

private:
#ifdef _WIN32
    std::optional<fs::path> alsa_configuration_;
#else
    testing::ScopedEnvironment environment_;
#endif
    fs::path source_;
    std::string whole_;
};

// Collects one request's reports, as a window would receive them.
struct Reports {
    std::mutex lock;
    std::vector<long long> positions;
    int finished = 0;
    std::promise<void> done;

    AudioPlayer::PositionCallback on_position() {
        return [this](long long ms) {
            std::lock_guard guard(lock);
            positions.push_back(ms);
        };
    }
    AudioPlayer::FinishedCallback on_finished() {
        return [this] {
            {
                std::lock_guard guard(lock);
                ++finished;
            }
            done.set_value();
        };
    }
    bool wait_done() { return done.get_future().wait_for(kGenerous) == std::future_status::ready; }
};

TEST(PreviewDecoder, ArgumentsInTheirOrder) {
    const fs::path source = "/media/film.mkv";
    EXPECT_EQ(preview_decoder_arguments(source, PlayRange{61000, 63500}, 1),
              testing::all_as_sent({"-hide_banner", "-loglevel", "quiet", "-ss", "61.000", "-i",
                                        "/media/film.mkv", "-map", "0:a:1", "-t", "2.500", "-vn", "-f", "s16le",
                                        "-acodec", "pcm_s16le", "-ac", "2", "-ar", "44100", "-"}));
}

TEST(PreviewDecoder, StartLengthAndStream) {
    struct Case {
        PlayRange range;
        std::optional<int> audio_index;
        std::string ss;
        std::optional<std::string> t;
        std::optional<std::string> map;
    };
    const std::vector<Case> cases = {
        {{61000, 63500}, {}, "61.000", "2.500", {}},
        {{61000, {}}, {}, "61.000", {}, {}},           // to the end of the file: no length
        {{5000, 5000}, {}, "5.000", {}, {}},           // an end equal to the start: no length either
        {{5000, 4000}, {}, "5.000", {}, {}},           // nor an end before it
        {{1500, 1501}, 0, "1.500", "0.001", "0:a:0"},  // three decimals, first audio stream
        {{-250, 1000}, {}, "0.000", "1.000", {}},      // before the start of the file
        {{7322004, {}}, 2, "7322.004", {}, "0:a:2"},   // two hours in: seconds, not a clock
    };
    for (const Case& c : cases) {
        const auto args = preview_decoder_arguments("/a.flac", c.range, c.audio_index);
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto after = [&](const std::string& option) -> std::optional<std::string> {
            const auto it = std::find(args.begin(), args.end(), option);
            if (it == args.end() || it + 1 == args.end()) return std::nullopt;
            return *(it + 1);
        };
        EXPECT_EQ(after("-ss"), c.ss);
        EXPECT_EQ(after("-t"), c.t);
        EXPECT_EQ(after("-map"), c.map);
        // The input seek stands before the input.
        EXPECT_LT(std::find(args.begin(), args.end(), "-ss"), std::find(args.begin(), args.end(), "-i"));
    }
}

TEST(PreviewDecoder, RelativePathBecomesAbsolute) {
    const auto args = preview_decoder_arguments("-i.flac", PlayRange{0, {}});
    const auto input = std::find(args.begin(), args.end(), "-i") + 1;
    EXPECT_TRUE(utf8_to_path(*input).is_absolute()) << *input;
}

TEST(MontageRanges, KeptRegionsFromThePosition) {
    SegmentPlan plan{60000, {{0, 20000, true, ""}, {20000, 40000, false, ""}, {40000, 60000, true, ""}}};
    SegmentPlan all_discarded{60000, {{0, 60000, false, ""}}};
    SegmentPlan adjacent_kept{60000, {{0, 30000, true, "a"}, {30000, 60000, true, "b"}}};
    struct Case {
        const SegmentPlan* plan;
        long long from;
        std::vector<PlayRange> expected;
    };
    const std::vector<Case> cases = {
        {&plan, 10000, {{10000, 20000}, {40000, 60000}}},
        {&plan, 0, {{0, 20000}, {40000, 60000}}},
        {&plan, 20000, {{40000, 60000}}},  // in a discarded part: the next kept region whole
        {&plan, 25000, {{40000, 60000}}},
        {&plan, 59999, {{59999, 60000}}},
        {&plan, 60000, {}},
        {&plan, -500, {{0, 20000}, {40000, 60000}}},
        {&all_discarded, 0, {}},
        {&adjacent_kept, 10000, {{10000, 60000}}},  // no join between kept neighbours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(montage_ranges(*c.plan, c.from), c.expected);
    }
}

TEST_F(AudioPlayerTest, PlayFromTenSecondsWritesTheSourceFromThere) {
    const fs::path& source = source_60s();
    Reports reports;
    {
        AudioPlayer player;
        player.play(source, 10000, std::nullopt, reports.on_position(), reports.on_finished());
        EXPECT_TRUE(player.is_playing());
        ASSERT_TRUE(reports.wait_done());
        EXPECT_FALSE(player.is_silent());
    }
    const std::string heard = played();
    const std::string expected = whole().substr(pcm_bytes(10000));
    std::size_t end = 0;
    EXPECT_TRUE(holds_piece(heard, expected, 0, end));
    EXPECT_LE(heard.size(), end + kChunk);
    // Reports go forward from the start and end, after the drain, at the end of the file.
    ASSERT_GE(reports.positions.size(), 2u);
    EXPECT_GE(reports.positions.front(), 10000);
    EXPECT_TRUE(std::is_sorted(reports.positions.begin(), reports.positions.end()));
    EXPECT_NEAR(reports.positions.back(), 60000, 50);
    EXPECT_EQ(reports.finished, 1);
}

TEST_F(AudioPlayerTest, RangesAreWrittenOneAfterTheOther) {
    const fs::path& source = source_60s();
    SegmentPlan plan{60000, {{0, 20000, true, ""}, {20000, 40000, false, ""}, {40000, 60000, true, ""}}};
    struct Case {
        std::string name;
        std::function<bool(AudioPlayer&, Reports&)> start;
        std::vector<std::pair<long long, long long>> expected;
    };
    const std::vector<Case> cases = {
        {"montage from 10 s",
         [&](AudioPlayer& player, Reports& reports) {
             return player.play_montage(source, plan, 10000, reports.on_position(), reports.on_finished());
         },
         {{10000, 20000}, {40000, 60000}}},
        {"a join: the part before, then the part after",
         [&](AudioPlayer& player, Reports& reports) {
             player.play_ranges(source, {{28000, 30000}, {45000, 47000}}, reports.on_position(),
                                reports.on_finished());
             return true;
         },
         {{28000, 30000}, {45000, 47000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(played_);
        Reports reports;
        {
            AudioPlayer player;
            ASSERT_TRUE(c.start(player, reports));
            ASSERT_TRUE(reports.wait_done());
        }
        const std::string heard = played();
        std::size_t at = 0;
        for (const auto& [from, to] : c.expected) {
            SCOPED_TRACE(from);
            std::size_t end = 0;
            ASSERT_TRUE(holds_piece(heard, slice(whole(), from, to), at, end));
            at = end;
        }
        EXPECT_LE(heard.size(), at + kChunk);
        // Positions are the file's: they jump over the discarded part.
        EXPECT_NEAR(reports.positions.back(), c.expected.back().second, 50);
        for (long long position : reports.positions) {
            const bool inside = std::any_of(c.expected.begin(), c.expected.end(), [&](const auto& range) {
                return position >= range.first && position <= range.second;
            });
            EXPECT_TRUE(inside) << position;
        }
    }
}

TEST_F(AudioPlayerTest, MontageWithNothingKeptPlaysNothing) {
    SegmentPlan all_discarded{60000, {{0, 60000, false, ""}}};
    AudioPlayer player;
    EXPECT_FALSE(player.play_montage("/nowhere.flac", all_discarded, 0));
    EXPECT_FALSE(player.is_playing());
}

TEST_F(AudioPlayerTest, ScrubPlaysTwoHundredMilliseconds) {
    const fs::path& source = source_60s();
    {
        AudioPlayer player;
        player.scrub(source, 10000);
        player.play(source, 30000, 30000 + SCRUB_WINDOW_MS, {}, {});  // replaces it
        Reports reports;
        player.play(source, 10000, 10000 + SCRUB_WINDOW_MS, {}, reports.on_finished());
        ASSERT_TRUE(reports.wait_done());
    }
    // Only what the last command asked for can be complete; any earlier preview
    // was cut off at a chunk boundary, before the last one's sound.
    const std::string heard = played();
    const std::string expected = slice(whole(), 10000, 10200);
    ASSERT_GE(heard.size(), expected.size());
    EXPECT_EQ(heard.substr(heard.size() - expected.size()), expected);
}

TEST_F(AudioPlayerTest, StopReturnsThePositionReachedAndEndsWithoutFinishing) {
    const fs::path& source = source_60s();
    std::promise<long long> first_report;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    int reports_seen = 0;
    bool finished = false;
    AudioPlayer player;
    EXPECT_EQ(player.stop(), std::nullopt);  // nothing playing yet
    // The engine is held inside its first report, so nothing moves while the test stops it.
    player.play(
        source, 10000, std::nullopt,
        [&](long long ms) {
            if (reports_seen++ == 0) {
                first_report.set_value(ms);
                released.wait();
            }
        },
        [&] { finished = true; });
    auto reported = first_report.get_future();
    ASSERT_EQ(reported.wait_for(kGenerous), std::future_status::ready);
    const long long position = reported.get();
    EXPECT_EQ(player.stop(), position);
    EXPECT_FALSE(player.is_playing());
    EXPECT_EQ(player.stop(), std::nullopt);  // a second stop has nothing to stop
    release.set_value();
    player.shutdown();
    EXPECT_EQ(position, 10000 + static_cast<long long>(kChunk / BYTES_PER_MS));
    EXPECT_FALSE(finished);
    EXPECT_EQ(reports_seen, 1);
    EXPECT_EQ(played().size(), kChunk);  // nothing written after the stop
}

TEST_F(AudioPlayerTest, ANewPlayLeavesOnlyItsOwnDecoder) {
    const fs::path& source = source_60s();
    struct Case {
        std::string name;
        bool second_from_first_report;  // else both plays back to back from the test
    };
    for (const Case& c : {Case{"two quick plays", false}, Case{"a play while the first is heard", true}}) {
        SCOPED_TRACE(c.name);
        AudioPlayer player;
        Reports second;
        std::promise<void> seen;
        int children_during_second = -1;
        std::int64_t first_decoder = 0;
        std::int64_t second_decoder = 0;
        bool first_finished = false;
        const auto play_second = [&] {
            player.play(
                source, 40000, std::nullopt,
                [&](long long ms) {
                    if (children_during_second < 0) {
                        children_during_second = static_cast<int>(test::child_processes("ffmpeg").size());
                        second_decoder = player.decoder_pid();
                    }
                    second.on_position()(ms);
                },
                second.on_finished());
        };
        bool started_second = false;
        player.play(
            source, 10000, std::nullopt,
            [&](long long) {
                if (c.second_from_first_report && !started_second) {
                    started_second = true;
                    first_decoder = player.decoder_pid();
                    play_second();
                }
            },
            [&] { first_finished = true; });
        if (!c.second_from_first_report) play_second();
        ASSERT_TRUE(second.wait_done());
        EXPECT_EQ(children_during_second, 1);
        EXPECT_FALSE(first_finished);
        EXPECT_EQ(second.finished, 1);
        EXPECT_GE(second.positions.front(), 40000);
        if (c.second_from_first_report) {
            EXPECT_NE(first_decoder, 0);
            EXPECT_NE(first_decoder, second_decoder);
            EXPECT_FALSE(process_exists(first_decoder));
        }
        player.shutdown();
        EXPECT_EQ(static_cast<int>(test::child_processes("ffmpeg").size()), 0);
        EXPECT_EQ(player.decoder_pid(), 0);
    }
}

TEST_F(AudioPlayerTest, AMissingStreamEndsAtOnceAsCompleted) {
    const fs::path& source = source_60s();
    Reports reports;
    AudioPlayer player;
    player.play(source, 5000, std::nullopt, reports.on_position(), reports.on_finished(), 3);
    ASSERT_TRUE(reports.wait_done());
    EXPECT_EQ(reports.positions, std::vector<long long>{5000});
}

TEST_F(AudioPlayerTest, WithoutSoundDeviceThePlayerRunsSilently) {
    remove_default_device();
    const fs::path source = folder_ / "tone.flac";
    test::make_tone(source, 3);
    std::ostringstream log;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
    spdlog::default_logger()->sinks().push_back(sink);
    {
        AudioPlayer player;
        for (int round = 0; round < 2; ++round) {
            Reports reports;
            EXPECT_NO_THROW(player.play(source, 1000, 1600, reports.on_position(), reports.on_finished()));
            ASSERT_TRUE(reports.wait_done());
            EXPECT_TRUE(player.is_silent());
            EXPECT_FALSE(player.is_playing());
            // Paced by the clock: reports every 100 ms or so, up to the end.
            EXPECT_GE(reports.positions.size(), 4u);
            EXPECT_TRUE(std::is_sorted(reports.positions.begin(), reports.positions.end()));
            EXPECT_EQ(reports.positions.back(), 1600);
        }
    }
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.erase(std::find(sinks.begin(), sinks.end(), sink));
    EXPECT_FALSE(fs::exists(played_));
    const std::string text = log.str();
    const std::string said = "ouverture du flux audio impossible";
    const auto first = text.find(said);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(said, first + 1), std::string::npos) << "said more than once:\n" << text;
}

TEST_F(AudioPlayerTest, AMissingConverterEndsTheRequestWithoutFinishing) {
    set_tool_path_override(MediaTool::ffmpeg, folder_ / "no-ffmpeg-here");
    AudioPlayer player;
    set_tool_path_override(MediaTool::ffmpeg, std::nullopt);
    bool finished = false;
    player.play(folder_ / "a.flac", 0, std::nullopt, {}, [&] { finished = true; });
    // The engine clears the flag when it gives the request up.
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (player.is_playing() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(player.is_playing());
    player.shutdown();
    EXPECT_FALSE(finished);
}

TEST_F(AudioPlayerTest, AfterShutdownCommandsDoNothing) {
    AudioPlayer player;
    player.shutdown();
    player.play("/nowhere.flac", 0);
    EXPECT_FALSE(player.is_playing());
    EXPECT_EQ(player.stop(), std::nullopt);
    player.shutdown();
}

}  // namespace
}  // namespace tovrelle
