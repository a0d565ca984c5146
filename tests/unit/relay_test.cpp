/*
 * Exercises a hand-over of file paths through a file on disk: push_paths adds lines to the file at
 * get_relay_path(), and drain_paths returns them and takes the file away. A TempConfigDir comes
 * first in the tests, because it decides which folder that path lies in. The cases cover the
 * file's text format, leftovers, a folder that cannot be made, and several threads pushing while
 * another drains.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <atomic>
#include <thread>

#include "core/app/single_instance.h"
#include "core/base/utf8_path.h"
#include "temp_folder.h"

namespace tovrelle {
namespace {

using Paths = std::vector<std::string>;

// A sender makes each path absolute (on Windows it gains a drive and
// backslashes).
std::string absolute_text(const std::string& path) {
    return path_to_utf8(std::filesystem::absolute(utf8_to_path(path)));
}

TEST(Relay, PushThenDrainKeepsOrderAndEmptiesRelay) {
    testing::TempConfigDir dir;
    push_paths({"/music/a.mp3", "", "/music/b c.flac"});
    push_paths({"/video/\xc3\xa9t\xc3\xa9.mkv"});
    // Read in binary so the "\n" endings are compared as stored, and closed before the drain
    // because Windows may refuse to move or delete an open file.
    std::ifstream in(get_relay_path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    const std::string a = absolute_text("/music/a.mp3"), b = absolute_text("/music/b c.flac"),
                      c = absolute_text("/video/\xc3\xa9t\xc3\xa9.mkv");
    EXPECT_EQ(text.str(), a + "\n" + b + "\n" + c + "\n");

    EXPECT_EQ(drain_paths(), (Paths{a, b, c}));
    EXPECT_FALSE(std::filesystem::exists(get_relay_path()));
    EXPECT_EQ(drain_paths(), Paths{});
}

TEST(Relay, NothingToSendTouchesNoDisk) {
    for (const Paths& paths : {Paths{}, Paths{"", ""}}) {
        // Made anew in each round, so a folder created by the first list cannot hide or fake the
        // result of the second.
        testing::TempConfigDir dir;
        push_paths(paths);
        EXPECT_FALSE(std::filesystem::exists(dir.config_dir()));
    }
}

TEST(Relay, DrainTrimsAndSkipsBlankLines) {
    testing::TempConfigDir dir;
    std::filesystem::create_directories(dir.config_dir());
    // Of these five lines only two hold text: "  /a.mp3 \r" loses its spaces and carriage return,
    // while the empty, tab-only and space-only lines yield no entry.
    std::ofstream(get_relay_path(), std::ios::binary) << "  /a.mp3 \r\n\n\t\n/b.mp3\n   \n";
    EXPECT_EQ(drain_paths(), (Paths{"/a.mp3", "/b.mp3"}));
}

TEST(Relay, LeftoverReadingFileIsReplacedAndRemoved) {
    testing::TempConfigDir dir;
    std::filesystem::create_directories(dir.config_dir());
    auto reading = get_relay_path();
    reading += ".reading";
    std::ofstream(reading, std::ios::binary) << "/stale.mp3\n";
    push_paths({"/fresh.mp3"});
    EXPECT_EQ(drain_paths(), Paths{absolute_text("/fresh.mp3")});
    EXPECT_FALSE(std::filesystem::exists(reading));
}

TEST(Relay, UncreatableFolderLosesPathsSilently) {
    testing::TempConfigDir dir;
    std::ofstream(dir.root() / "blocker") << "x";
    // APPDATA now names a regular file, beneath which no folder can be created, so the push has
    // nowhere to write.
    testing::set_environment_variable("APPDATA", path_to_utf8(dir.root() / "blocker"));
    EXPECT_NO_THROW(push_paths({"/a.mp3"}));
    EXPECT_EQ(drain_paths(), Paths{});
}

TEST(Relay, ConcurrentSendersLoseNoLine) {
    testing::TempConfigDir dir;
    constexpr int kSenders = 8;
    constexpr int kPerSender = 50;
    std::vector<std::thread> senders;
    Paths drained;
    std::atomic<bool> done{false};
    // Only this thread touches drained until the join below; after that the test thread does, so
    // the vector needs no lock.
    std::thread receiver([&] {
        while (!done) {
            for (auto& path : drain_paths()) drained.push_back(path);
        }
    });
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([s] {
            for (int i = 0; i < kPerSender; ++i)
                push_paths({"/s" + std::to_string(s) + "/" + std::to_string(i) + ".mp3"});
        });
    }
    for (auto& sender : senders) sender.join();
    done = true;
    receiver.join();
    // Picks up lines pushed after the receiver's last pass, which may have ended just before done
    // was set.
    for (auto& path : drain_paths()) drained.push_back(path);
    EXPECT_EQ(drained.size(), static_cast<size_t>(kSenders * kPerSender));
    // Each sender's lines arrive in the order it wrote them.
    for (int s = 0; s < kSenders; ++s) {
        // Counts up with the matches: sender 3 must give /s3/0.mp3, then /s3/1.mp3, so a lost,
        // doubled or swapped line breaks the comparison.
        int next = 0;
        const std::string sender = "/s" + std::to_string(s) + "/";
        const std::string prefix = absolute_text(sender);
        for (const auto& path : drained)
            if (path.rfind(prefix, 0) == 0) {
                EXPECT_EQ(path, absolute_text(sender + std::to_string(next++) + ".mp3"));
            }
        EXPECT_EQ(next, kPerSender);
    }
}

}  // namespace
}  // namespace tovrelle

namespace tovrelle {
namespace {

// The running program's working folder is not the sender's: a relative path
// must arrive already resolved against the folder it was typed in.
TEST(Relay, RelativePathsAreSentAbsolute) {
    testing::TempConfigDir dir;
    const auto previous = std::filesystem::current_path();
    const auto here = dir.config_dir().parent_path();
    std::filesystem::current_path(here);
    push_paths({"song.mp3", "sub/film.mkv", "/abs/a.flac"});
    // Restored before the drain, so resolving a name at the receiving end would give a different
    // folder and fail.
    std::filesystem::current_path(previous);
    EXPECT_EQ(drain_paths(), (std::vector<std::string>{path_to_utf8(here / "song.mp3"),
                                                       path_to_utf8(here / "sub" / "film.mkv"),
                                                       absolute_text("/abs/a.flac")}));
}

}  // namespace
}  // namespace tovrelle
