/*
 * Checks how a batch of files gets new tags on a worker thread. overrides_for_item adds the
 * numbers found in a file's name to a shared record, and RetagRun applies the result file by file,
 * collecting failures instead of ending at the first. Nothing is rewritten before start(), and one
 * RetagOutcome comes back through a callback on the worker's thread. The tests wait for it in a
 * Reported, declared before the run so that it outlives it. Some pass a fake rewriter; others run
 * ffmpeg or a script in its place.
 */
#include "core/metadata/retag_run.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "core/media/metadata_edit.h"
#include "core/metadata/metadata_retag.h"
#include "core/base/utf8_path.h"
#include "core/convert/ffmpeg_helpers.h"
#include "file_snapshot.h"
#include "polling.h"
#include "test_media.h"
#include "stand_in.h"

namespace tovrelle {
namespace {

MetadataOverrides shared_record() {
    return metadata_overrides_from_json(
        Json{{"tags", {{"album", "Album"}}}, {"cover", {{"action", "replace"}, {"path", "/pics/c.jpg"}}}});
}

TEST(OverridesForItem, MergesEachFilesOwnNumbersByKind) {
    const MetadataOverrides shared = shared_record();
    const MediaMetadata track_file("/music/Artist - 03 - Song.mp3");
    const MediaMetadata episode_file("/tv/Show.S02E05.mkv");

    const auto with_track = overrides_for_item(shared, track_file, "track");
    // The file's number is added after the shared tags and loses its leading zero: "03" in the
    // name becomes "3". The comparison covers the order too.
    EXPECT_EQ(with_track.tags, (decltype(with_track.tags){{"album", "Album"}, {"track", "3"}}));
    EXPECT_EQ(with_track.cover, (CoverOverride{"replace", "/pics/c.jpg"}));

    const auto with_episode = overrides_for_item(shared, episode_file, "episode");
    // One name can give two tags: S02E05 becomes season_number 2 and episode_id 5, again without
    // the zeros.
    EXPECT_EQ(with_episode.tags,
              (decltype(with_episode.tags){{"album", "Album"}, {"season_number", "2"}, {"episode_id", "5"}}));

    // An empty kind adds no number even though the name holds one, and a name without a number
    // adds nothing even when a kind is given. Both give back the shared record unchanged.
    EXPECT_EQ(overrides_for_item(shared, track_file, ""), shared);
    EXPECT_EQ(overrides_for_item(shared, MediaMetadata("/music/Song.mp3"), "track"), shared);
}

// Collects what the worker reports, for the test thread to wait on.
struct Reported {
    std::mutex lock;
    std::condition_variable arrived;
    std::optional<RetagOutcome> outcome;
    std::thread::id thread;
    int calls = 0;

    RetagRun::Finished callback() {
        // Captures this, so the Reported must stay alive, and at the same address, for as long as
        // the run may still call back.
        return [this](RetagOutcome result) {
            std::lock_guard guard(lock);
            outcome = std::move(result);
            thread = std::this_thread::get_id();
            ++calls;
            arrived.notify_all();
        };
    }
    RetagOutcome wait() {
        std::unique_lock guard(lock);
        // The predicate covers a worker that finished before the wait began, as well as spurious
        // wake-ups. There is no time limit, so a run that never reports hangs the test.
        arrived.wait(guard, [this] { return outcome.has_value(); });
        return *outcome;
    }
};

TEST(RetagRun, AFailedFileNeverStopsTheOthersAndIsReportedByName) {
    std::vector<MediaMetadata> items = {MediaMetadata("/music/01 - One.mp3"), MediaMetadata("/locked/02 - Two.mp3"),
                                        MediaMetadata("/music/03 - Three.mp3")};
    // Filled on the worker's thread without a lock; the test reads it only after the outcome has
    // arrived and the run has been destroyed.
    std::vector<std::pair<std::string, MetadataOverrides>> rewritten;
    Reported reported;
    {
        RetagRun run(items, shared_record(), "track", reported.callback(),
                     [&rewritten](const MediaMetadata& item, const MetadataOverrides& record, const auto&) {
                         rewritten.emplace_back(item.full_path, record);
                         // rfind with position 0 looks only at the start of the string, so this
                         // asks whether the path begins with /locked/.
                         if (item.full_path.rfind("/locked/", 0) == 0)
                             throw MetadataRetagError("the folder cannot be written");
                     });
        run.start();
        const RetagOutcome outcome = reported.wait();
        // The paths list the failed file as well, in the order given; failures then singles out
        // the one that threw.
        EXPECT_EQ(outcome.paths, (std::vector<std::string>{"/music/01 - One.mp3", "/locked/02 - Two.mp3",
                                                           "/music/03 - Three.mp3"}));
        ASSERT_EQ(outcome.failures.size(), 1u);
        EXPECT_EQ(outcome.failures[0].path, "/locked/02 - Two.mp3");
        EXPECT_EQ(outcome.failures[0].name, "02 - Two.mp3");
        EXPECT_EQ(outcome.failures[0].message, "the folder cannot be written");
        EXPECT_NE(reported.thread, std::this_thread::get_id());
    }
    // Counted after the run is gone, so that a second report made while it shut down would show up
    // here.
    EXPECT_EQ(reported.calls, 1);
    ASSERT_EQ(rewritten.size(), 3u);
    for (size_t i = 0; i < rewritten.size(); ++i) {
        EXPECT_EQ(rewritten[i].second, overrides_for_item(shared_record(), items[i], "track"));
        // The names carry 01, 02 and 03, so the item at index i must end with track i + 1. The
        // second one has its record too, since the fake stores it before throwing.
        EXPECT_EQ(rewritten[i].second.tags.back(), (std::pair<std::string, std::string>{"track", std::to_string(i + 1)}));
    }
}

TEST(RetagRun, ASystemErrorIsCollectedToo) {
    Reported reported;
    RetagRun run({MediaMetadata("/music/a.mp3")}, shared_record(), "", reported.callback(),
                 [](const MediaMetadata&, const MetadataOverrides&, const auto&) { throw std::runtime_error("Permission denied"); });
    run.start();
    const RetagOutcome outcome = reported.wait();
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].message, "Permission denied");
}

// The destructor must cope with a worker that was never started: it neither rewrites a file nor
// reports an outcome, not even an empty one.
TEST(RetagRun, DestroyedUnstartedRunsNothing) {
    bool ran = false;
    Reported reported;
    {
        RetagRun run({MediaMetadata("/music/a.mp3")}, shared_record(), "", reported.callback(),
                     [&ran](const MediaMetadata&, const MetadataOverrides&, const auto&) { ran = true; });
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(reported.calls, 0);
}

TEST(RetagRun, RewritesRealFilesWithTheirOwnNumbersAndReportsAMissingOne) {
    const test::TempFolder folder("tovrelle_retag_run");
    const auto first = folder / "01 - One.mp3";
    const auto third = folder / "03 - Three.mp3";
    test::make_tone(first, 0.5);
    test::make_tone(third, 0.5);
    std::vector<MediaMetadata> items = {MediaMetadata(path_to_utf8(first)),
                                        MediaMetadata(path_to_utf8(folder / "02 - Gone.mp3")),
                                        MediaMetadata(path_to_utf8(third))};
    // The items are built from paths alone, with no probe behind them, so their format has to be
    // set by hand.
    for (auto& item : items) item.source_format_name = "mp3";
    Reported reported;
    // The empty argument stands where the other tests pass a fake rewriter, so the real rewriting
    // runs here. The prober reads the finished files back to fill reprobed.
    RetagRun run(items, metadata_overrides_from_json(Json{{"tags", {{"album", "Album"}}}}), "track",
                 reported.callback(), {}, FileProber());
    run.start();
    const RetagOutcome outcome = reported.wait();
    // The new tags come back read from the rewritten files; the missing one has none.
    ASSERT_EQ(outcome.reprobed.size(), 2u);
    EXPECT_EQ(outcome.reprobed.at(path_to_utf8(third)).format_tags.value("track", ""), "3");
    EXPECT_EQ(outcome.reprobed.at(path_to_utf8(first)).format_tags.value("album", ""), "Album");
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].name, "02 - Gone.mp3");
    // Only the beginning is compared, since the rest of the message may depend on the temporary
    // folder.
    EXPECT_EQ(outcome.failures[0].message.rfind("File not found: ", 0), 0u) << outcome.failures[0].message;
    for (const auto& [path, track] : {std::pair{first, "1"}, std::pair{third, "3"}}) {
        const Json tags = test::ffprobe_report(path)["format"]["tags"];
        EXPECT_EQ(tags.value("album", ""), "Album");
        EXPECT_EQ(tags.value("track", ""), track);
    }
}

TEST(RetagRun, DestroyingARunningRetagStopsFfmpegAndLeavesTheFileAsItWas) {
    const test::TempFolder folder("tovrelle_retag_run_stop");
    const auto song = folder / "01 - One.mp3";
    test::make_tone(song, 0.5);
    // Taken before the run and compared after it, so a changed song or a temporary file left
    // beside it would both show.
    const auto before = test::folder_checksums(folder.path());
    const auto started = folder / "started";
    const auto finished = folder / "finished";
    // Marks its start, then would mark its end long after: killed, it never does.
    const test::TempFolder tools("tovrelle_retag_run_stop_tools");
    set_tool_path_override(MediaTool::ffmpeg,
                           test::write_stand_in(tools / "slow-ffmpeg", {"touch " + test::step_path(started),
                                                                        "sleep 20",
                                                                        "touch " + test::step_path(finished)}));
    MediaMetadata item(path_to_utf8(song));
    item.source_format_name = "mp3";
    Reported reported;
    bool began = false;
    {
        RetagRun run({item}, shared_record(), "", reported.callback());
        run.start();
        began = test::wait_until([&] { return std::filesystem::exists(started); });
    }
    set_tool_path_override(MediaTool::ffmpeg, std::nullopt);
    ASSERT_TRUE(began) << "ffmpeg never started";
    EXPECT_FALSE(std::filesystem::exists(finished)) << "the run waited for ffmpeg instead of stopping it";
    std::filesystem::remove(started);
    EXPECT_EQ(test::folder_checksums(folder.path()), before);
}

TEST(RetagRun, AFileTheUserChangedMeanwhileIsReportedByNameAndKeepsTheUsersVersion) {
    const test::TempFolder folder("tovrelle_retag_run_changed");
    const auto changed = folder / "01 - Changed.mp3";
    const auto kept = folder / "02 - Kept.mp3";
    test::make_tone(changed, 0.5);
    test::make_tone(kept, 0.5, 660);
    const test::TempFolder tools("tovrelle_retag_run_tools");
    const auto read_mark = tools / "read";
    set_tool_path_override(MediaTool::ffmpeg,
                           test::write_held_converter(tools / "held-ffmpeg", read_mark, tools / "release"));
    std::vector<MediaMetadata> items = {MediaMetadata(path_to_utf8(changed)), MediaMetadata(path_to_utf8(kept))};
    for (auto& item : items) item.source_format_name = "mp3";
    Reported reported;
    RetagRun run(items, metadata_overrides_from_json(Json{{"tags", {{"album", "Album"}}}}), "track",
                 reported.callback(), {}, FileProber());
    run.start();
    // The first file's ffmpeg has read it and holds; the user saves over it.
    ASSERT_TRUE(test::wait_for_file(read_mark));
    // Written under another name and then renamed over the song, so the path switches to the
    // complete new version in one step while the converter is still held.
    test::make_tone(folder / "saved.mp3", 0.7, 990);
    std::filesystem::rename(folder / "saved.mp3", changed);
    const std::string users_version = test::sha256_of(changed);
    // The mark is cleared before the release file appears. That file then stays, and the second
    // song gets through without any further step by the test.
    std::filesystem::remove(read_mark);
    std::ofstream(tools / "release").close();
    const RetagOutcome outcome = reported.wait();
    set_tool_path_override(MediaTool::ffmpeg, std::nullopt);

    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].name, "01 - Changed.mp3");
    EXPECT_EQ(outcome.failures[0].message,
              "The file changed while its tags were being written; it was left as it is.");
    EXPECT_EQ(test::sha256_of(changed), users_version);
    // A file without tags may have no "tags" entry in the report, so an empty object stands in for
    // it and contains can still be asked.
    EXPECT_FALSE(test::ffprobe_report(changed)["format"].value("tags", Json::object()).contains("album"));
    EXPECT_EQ(test::ffprobe_report(kept)["format"]["tags"].value("album", ""), "Album");
    EXPECT_EQ(test::ffprobe_report(kept)["format"]["tags"].value("track", ""), "2");
    // Only the two files are there: no temporary file stays behind.
    EXPECT_EQ(test::folder_sha256(folder.path()).size(), 2u);
}

}  // namespace
}  // namespace tovrelle
