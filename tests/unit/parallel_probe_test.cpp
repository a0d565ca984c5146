#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "core/media/parallel_probe.h"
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

TEST(ParallelProbe, NothingToProbe) {
    FileProber prober;
    EXPECT_TRUE(probe_files_in_order(prober, {}, 4).empty());
}

}  // namespace
}  // namespace tovrelle
