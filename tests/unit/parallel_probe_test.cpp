#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "child_processes.h"
#include "core/base/utf8_path.h"
#include "core/media/parallel_probe.h"
#include "scoped_environment.h"
#include "test_media.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;

// Probing several at a time must give exactly what one-by-one probing gives,
// in the same order, whatever finishes first.
TEST(ParallelProbe, SameRecordsInTheSameOrderAsOneByOne) {
    const test::TempFolder temporary("tovrelle-pprobe");
    const fs::path folder = temporary.path();
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        const fs::path path = folder / ("tone" + std::to_string(i) + ".wav");
        test::make_tone(path, 0.2 + 0.1 * i, 300 + 50 * i);
        paths.push_back(path.string());
    }
    test::make_image(folder / "picture.png", 32, 24);
    paths.push_back((folder / "picture.png").string());
    paths.push_back((folder / "missing.mp3").string());

    FileProber prober;
    int waits = 0;
    const auto parallel = probe_files_in_order(prober, paths, 3, [&] { ++waits; });
    ASSERT_EQ(parallel.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        const MediaMetadata single = prober.analyze(paths[i]);
        EXPECT_EQ(parallel[i].full_path, paths[i]);
        EXPECT_EQ(parallel[i].duration, single.duration) << paths[i];
        EXPECT_EQ(parallel[i].audio_tracks, single.audio_tracks) << paths[i];
        EXPECT_EQ(parallel[i].is_image, single.is_image) << paths[i];
        EXPECT_EQ(parallel[i].get_summary(), single.get_summary()) << paths[i];
    }
    EXPECT_GT(waits, 0);  // the caller was given the chance to keep its window alive
}

// A window that closes while a file holds a probe still does not wait for
// it: stopping the prober ends the stuck helper at once, the file is not
// handed to ffprobe, and nothing of that prober runs afterwards.
TEST(ParallelProbe, StoppingEndsAStuckProbeAtOnceWithoutFfprobe) {
    const test::TempFolder temporary("tovrelle-pprobe-stop");
    const fs::path folder = temporary.path();
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        const fs::path path = folder / ("tone" + std::to_string(i) + ".wav");
        test::make_tone(path, 0.2, 300 + 50 * i);
        paths.push_back(path.string());
    }
    const fs::path stuck = fs::absolute(folder / "tone2.wav");
    const fs::path standing_still = folder / "helper-stands-still";
    testing::set_environment_variable("TOVRELLE_PROBE_WORKER_HANG_ON", path_to_utf8(stuck));
    testing::set_environment_variable("TOVRELLE_PROBE_WORKER_HANG_MARKER", path_to_utf8(standing_still));
    const auto helper = find_probe_worker();
    ASSERT_TRUE(helper);
    FileProber prober(std::chrono::seconds(FFPROBE_TIMEOUT_SECONDS), helper);

    // The helper writes the marker once it stands still inside the stuck file.
    const auto records = probe_files_in_order(prober, paths, 2, [&] {
        if (fs::exists(standing_still)) prober.stop();
    });
    testing::unset_environment_variable("TOVRELLE_PROBE_WORKER_HANG_ON");
    testing::unset_environment_variable("TOVRELLE_PROBE_WORKER_HANG_MARKER");

    ASSERT_TRUE(prober.stopped());
    ASSERT_EQ(records.size(), paths.size());
    // ffprobe reads this file well: an unread record shows it never got it.
    EXPECT_FALSE(records[2].probe_error.empty());
    EXPECT_TRUE(records[2].audio_tracks.empty());
    // Every helper was sent its end; the idle ones are reaped when their prober goes.
    const auto all_dead = [] {
        for (const auto& child : test::child_processes("tovrelle-probe-"))
            if (child.state != 'Z') return false;
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!all_dead() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(all_dead());
    EXPECT_TRUE(test::child_processes("ffprobe").empty());
    EXPECT_FALSE(prober.analyze(paths[0]).probe_error.empty()) << "a stopped prober reads nothing more";
    prober = FileProber(std::chrono::seconds(FFPROBE_TIMEOUT_SECONDS), std::nullopt);
    EXPECT_TRUE(test::child_processes("tovrelle-probe-").empty()) << "every helper reaped";
    EXPECT_EQ(FileProber(std::chrono::seconds(FFPROBE_TIMEOUT_SECONDS), helper).analyze(paths[2]).get_summary(),
              "PCM_S16LE")
        << "a new prober reads the file that held the old one";
}

TEST(ParallelProbe, NothingToProbe) {
    FileProber prober;
    EXPECT_TRUE(probe_files_in_order(prober, {}, 4).empty());
}

}  // namespace
}  // namespace tovrelle
