// Output paths fixed before a batch runs: two jobs never share a path, no
// job writes over its own input, and existing outputs follow the policy.
#include <gtest/gtest.h>

#include <set>

#include "batch_test_support.h"

namespace tovrelle {
namespace {

using test::BatchEvent;
using test::BatchEventLog;
using test::TempFolder;

// One row of the table: what lies on the disk before the batch is built, and the output name each
// job must then have, in the order of the inputs.
struct ReservationCase {
    const char* name;
    std::string policy;
    std::vector<std::string> inputs;          // in the source folder
    std::vector<std::string> existing_files;  // already in the output folder
    // Folders that bear the name of an output, such as a folder called a.mp3.
    std::vector<std::string> existing_folders;
    std::vector<std::string> expected;        // output file names; "" for a job skipped as existing
    bool through_linked_folder = false;       // the custom folder is a link to the source folder
};

// Paths are fixed while the manager is built, so each case only constructs one and reads its jobs.
// It is never started, and the sources can be plain text.
TEST(BatchReservation, PoliciesForCollidingAndExistingOutputs) {
    // The rows for song.mp3 with "song (1).mp3" on the disk show the policies side by side. The
    // plain name is the job's own input and is refused by all of them. Rename then passes the
    // existing (1) and takes (2), overwrite takes (1), and skip skips the job because (1) exists.
    const std::vector<ReservationCase> cases = {
        {"same stem, rename", OUTPUT_POLICY_RENAME, {"a.flac", "a.wav"}, {}, {}, {"a.mp3", "a (1).mp3"}},
        {"same stem, rename, both names taken", OUTPUT_POLICY_RENAME, {"a.flac", "a.wav"},
         {"a.mp3", "a (1).mp3"}, {}, {"a (2).mp3", "a (3).mp3"}},
        {"number goes before the last extension", OUTPUT_POLICY_RENAME, {"Concert.live.flac", "Concert.live.wav"},
         {}, {}, {"Concert.live.mp3", "Concert.live (1).mp3"}},
        {"same stem, overwrite, output exists", OUTPUT_POLICY_OVERWRITE, {"a.flac", "a.wav"}, {"a.mp3"}, {},
         {"a.mp3", "a (1).mp3"}},
        {"same stem, overwrite, nothing on disk", OUTPUT_POLICY_OVERWRITE, {"a.flac", "a.wav"}, {}, {},
         {"a.mp3", "a (1).mp3"}},
        {"same stem, skip, nothing on disk", OUTPUT_POLICY_SKIP, {"a.flac", "a.wav"}, {}, {}, {"a.mp3", ""}},
        {"same stem, skip, output exists", OUTPUT_POLICY_SKIP, {"a.flac", "a.wav"}, {"a.mp3"}, {}, {"", ""}},
        {"own input, rename", OUTPUT_POLICY_RENAME, {"song.mp3"}, {}, {}, {"song (1).mp3"}},
        {"own input, overwrite", OUTPUT_POLICY_OVERWRITE, {"song.mp3"}, {}, {}, {"song (1).mp3"}},
        {"own input, skip", OUTPUT_POLICY_SKIP, {"song.mp3"}, {}, {}, {"song (1).mp3"}},
        {"own input, rename, (1) exists", OUTPUT_POLICY_RENAME, {"song.mp3"}, {"song (1).mp3"}, {},
         {"song (2).mp3"}},
        {"own input, overwrite, (1) exists", OUTPUT_POLICY_OVERWRITE, {"song.mp3"}, {"song (1).mp3"}, {},
         {"song (1).mp3"}},
        {"own input, skip, (1) exists", OUTPUT_POLICY_SKIP, {"song.mp3"}, {"song (1).mp3"}, {}, {""}},
        {"a folder in the way, rename", OUTPUT_POLICY_RENAME, {"a.flac"}, {}, {"a.mp3"}, {"a (1).mp3"}},
        {"a folder in the way, skip", OUTPUT_POLICY_SKIP, {"a.flac"}, {}, {"a.mp3"}, {""}},
        {"own input reached through a linked folder, overwrite", OUTPUT_POLICY_OVERWRITE, {"song.mp3"}, {}, {},
         {"song (1).mp3"}, true},
        {"an unknown policy renames", "ask", {"a.flac"}, {"a.mp3"}, {}, {"a (1).mp3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("tovrelle_batch_reserve");
        const auto sources = folder.path() / "music";
        std::filesystem::create_directories(sources);
        // Left empty unless the case uses the link. The outputs then go beside their sources,
        // which is why output_folder starts as the source folder.
        std::filesystem::path custom;
        std::filesystem::path output_folder = sources;
        if (c.through_linked_folder) {
#ifdef _WIN32
            continue;  // MinGW's library makes no links (and Windows needs a privilege for them)
#endif
            custom = folder.path() / "linked";
            std::filesystem::create_directory_symlink(sources, custom);
            // The expected paths are spelled through the link, while the input is known by its
            // real folder. Comparing the path texts alone would not show that both name the same
            // file.
            output_folder = custom;
        }
        std::vector<MediaMetadata> items;
        for (const auto& name : c.inputs) {
            test::write_text(sources / name, "source " + name);
            items.emplace_back((sources / name).string());
        }
        for (const auto& name : c.existing_files) test::write_text(output_folder / name, "existing " + name);
        for (const auto& name : c.existing_folders) std::filesystem::create_directories(output_folder / name);

        const BatchConversionManager manager(items, "mp3", test::job_settings("mp3"), custom, 2, c.policy);
        const auto jobs = manager.jobs();
        // Has to be an ASSERT, since the loop below uses the index of a job to read c.expected.
        ASSERT_EQ(jobs.size(), c.expected.size());
        for (size_t i = 0; i < jobs.size(); ++i) {
            SCOPED_TRACE("job " + std::to_string(i));
            // A skipped job counts as finished, with progress 100, and holds no path. With the
            // skip policy and an empty disk, a.flac reserves a.mp3 and a.wav is skipped because of
            // that reservation alone.
            if (c.expected[i].empty()) {
                EXPECT_EQ(jobs[i].state, JobState::skipped);
                EXPECT_EQ(jobs[i].skip_reason, SkipReason::exists);
                EXPECT_EQ(jobs[i].progress, 100);
                EXPECT_TRUE(jobs[i].output_path.empty());
            } else {
                EXPECT_EQ(jobs[i].state, JobState::queued);
                EXPECT_EQ(jobs[i].output_path, output_folder / c.expected[i]);
            }
        }
    }
}

// Many sources of one name (an album's "01.flac" from many folders) into one
// folder: every job gets a name of its own, never one that was on the disk or
// is an input of the batch, whatever the batch reserved before it.
TEST(BatchReservation, TwoThousandInputsOfOneNameEachGetAFreeNameOfTheirOwn) {
    constexpr int SAME_NAME_INPUTS = 2000;
    // The skip policy is left out, as it would skip the later jobs of the same name and not number
    // them.
    for (const std::string policy : {OUTPUT_POLICY_RENAME, OUTPUT_POLICY_OVERWRITE}) {
        SCOPED_TRACE(policy);
        TempFolder folder("tovrelle_batch_reserve_many");
        const auto out = folder.path() / "out";
        std::filesystem::create_directories(out);
        std::vector<MediaMetadata> items;
        std::set<std::filesystem::path> inputs;
        // Puts a source in both lists: items feeds the batch, and inputs is what no output may
        // match.
        const auto add_input = [&](const std::filesystem::path& path) {
            std::filesystem::create_directories(path.parent_path());
            test::write_text(path, "source " + path.string());
            items.emplace_back(path.string());
            inputs.insert(path);
        };
        for (int i = 0; i < SAME_NAME_INPUTS; ++i) {
            // With rename, the first six of these get 1, 4, 5, 6, 7 and 8, since the plain name, 2
            // and 3 are on the disk. "song (9).flac" comes next and takes 9, so the following
            // song.flac has to pass over it to 10.
            add_input(folder.path() / "in" / std::to_string(i) / "song.flac");
            // Now and then a source whose own name is one of the numbered
            // names, reserved out of turn, and one lying in the output folder.
            if (i == 5) add_input(folder.path() / "other" / "song (9).flac");
            // This input is an mp3 in the output folder, so its plain output would be itself. It
            // joins when the numbering is still far below 1200, and the later jobs must step over
            // it when they get there.
            if (i == 700) add_input(out / "song (1200).mp3");
        }
        std::set<std::string> on_disk_before;
        // The gaps between these names matter: a search that only counted the jobs before it would
        // run into 1500.
        for (const std::string name : {"song.mp3", "song (2).mp3", "song (3).mp3", "song (1500).mp3"}) {
            test::write_text(out / name, "existing " + name);
            on_disk_before.insert(name);
        }
        // A folder takes up a name as a file does, so with rename it belongs among the names that
        // must not be given out.
        std::filesystem::create_directories(out / "song (40).mp3");
        on_disk_before.insert("song (40).mp3");

        const BatchConversionManager manager(items, "mp3", test::job_settings("mp3"), out, 2, policy);
        const auto jobs = manager.jobs();
        ASSERT_EQ(jobs.size(), items.size());
        std::set<std::filesystem::path> outputs;
        for (const auto& job : jobs) {
            SCOPED_TRACE("job " + std::to_string(job.index));
            ASSERT_EQ(job.state, JobState::queued) << job.outcome.message;
            ASSERT_EQ(job.output_path.parent_path(), out);
            // Holds for both policies: overwrite may replace an old output, but never an input of
            // the batch.
            EXPECT_FALSE(inputs.contains(job.output_path)) << job.output_path;
            // Overwrite is allowed to take names that were on the disk, so this check is for
            // rename alone.
            if (policy == OUTPUT_POLICY_RENAME) {
                EXPECT_FALSE(on_disk_before.contains(job.output_path.filename().string())) << job.output_path;
            }
            outputs.insert(job.output_path);
        }
        EXPECT_EQ(outputs.size(), jobs.size()) << "two jobs share an output";
        if (policy == OUTPUT_POLICY_RENAME) {
            // Only taken names were passed over (0, 2, 3, 9, 40, 1200 and 1500): the
            // numbers run on without another gap.
            EXPECT_TRUE(outputs.contains(out / ("song (" + std::to_string(SAME_NAME_INPUTS + 6) + ").mp3")));
            // The numbers 0 to 2006, with 0 for the plain name, are 2007 names. Seven of them are
            // taken, which leaves 2000 for the 2000 sources called song.flac. So 2006 is used and
            // 2007 is not.
            EXPECT_FALSE(outputs.contains(out / ("song (" + std::to_string(SAME_NAME_INPUTS + 7) + ").mp3")));
        } else {
            // Existing outputs are replaced, never skipped over.
            EXPECT_TRUE(outputs.contains(out / "song.mp3"));
            // With overwrite the third song.flac gets number 2, although a file of that name is
            // there.
            EXPECT_TRUE(outputs.contains(out / "song (2).mp3"));
        }
    }
}

// Real exhaustion: every name the bound allows is on the disk. Each job of
// that name fails the same way, the later ones without searching again, and a
// job of another name still gets its name.
TEST(BatchReservation, WhenEveryAllowedNameIsTakenEachJobOfThatNameFails) {
    TempFolder folder("tovrelle_batch_reserve_full");
    const auto out = folder.path() / "out";
    std::filesystem::create_directories(out);
    test::write_text(out / "x.mp3", "existing");
    // The plain x.mp3 counts as the first candidate, so the numbers run from 1 to one below the
    // bound. Together they fill exactly as many names as may be tried.
    for (int n = 1; n < MAX_OUTPUT_NAME_CANDIDATES; ++n) {
        test::write_text(out / ("x (" + std::to_string(n) + ").mp3"), "existing");
    }
    std::vector<MediaMetadata> items;
    // The y source stands between the x sources, so it is reserved after two failures and is
    // followed by a third.
    for (const std::string source : {"a/x.flac", "b/x.flac", "c/y.flac", "d/x.flac"}) {
        std::filesystem::create_directories((folder.path() / source).parent_path());
        test::write_text(folder.path() / source, "source");
        items.emplace_back((folder.path() / source).string());
    }
    const BatchConversionManager manager(items, "mp3", test::job_settings("mp3"), out, 2, OUTPUT_POLICY_RENAME);
    const auto jobs = manager.jobs();
    ASSERT_EQ(jobs.size(), 4u);
    // The places of the three x sources in the list above; index 2 is the y source.
    for (const int index : {0, 1, 3}) {
        SCOPED_TRACE("job " + std::to_string(index));
        EXPECT_EQ(jobs[index].state, JobState::error);
        // The message gives the plain name that was wanted, not the last numbered one that was
        // tried.
        EXPECT_EQ(jobs[index].outcome.message, "No free name was found for the output file x.mp3.");
        EXPECT_TRUE(jobs[index].output_path.empty());
    }
    EXPECT_EQ(jobs[2].state, JobState::queued);
    EXPECT_EQ(jobs[2].output_path, out / "y.mp3");
}

#ifndef _WIN32  // MinGW's library makes no links
TEST(BatchReservation, ADanglingLinkCountsAsAnExistingOutput) {
    TempFolder folder("tovrelle_batch_reserve");
    // The folder "nowhere" is not made, so the link has no target. std::filesystem::exists follows
    // links and would call this path free, so the link itself has to be looked at.
    std::filesystem::create_symlink(folder.path() / "nowhere" / "target.mp3", folder.path() / "a.mp3");
    // Neither a folder nor a policy is given: the output goes beside the source, and the default
    // policy has to pass over the link.
    const BatchConversionManager manager({MediaMetadata((folder.path() / "a.flac").string())}, "mp3",
                                         test::job_settings("mp3"));
    EXPECT_EQ(manager.jobs().at(0).output_path, folder.path() / "a (1).mp3")
        << "writing through the link would create a file elsewhere";
}
#endif

// The same sources converted for real under each policy, with an old a.mp3
// already beside them.
class BatchReservationRun : public ::testing::Test {
protected:
    // The tones are made once for the whole suite, and each case then works on copies, so no
    // policy sees the outputs of another.
    static void SetUpTestSuite() {
        sources_ = new TempFolder("tovrelle_batch_reserve_sources");
        test::make_tone(sources_->path() / "a.flac", 1.0, 440);
        test::make_tone(sources_->path() / "a.wav", 1.0, 550);
        test::make_tone(sources_->path() / "song.mp3", 1.0, 660);
    }
    static void TearDownTestSuite() {
        delete sources_;
        sources_ = nullptr;
    }
    // A pointer, so that the folder is made in SetUpTestSuite and deleted in TearDownTestSuite and
    // not with the program's other statics.
    static TempFolder* sources_;
};

TempFolder* BatchReservationRun::sources_ = nullptr;

TEST_F(BatchReservationRun, OutputsOnDiskFollowThePolicy) {
    // Plain text, so comparing the bytes is enough to tell whether a.mp3 was replaced by a
    // conversion.
    const std::string old_output = "old output, not audio";
    struct Case {
        std::string policy;
        std::vector<std::string> expected;  // "" for skipped
        bool old_output_replaced;
    };
    // The old a.mp3 lies in the way of both a.flac and a.wav. Rename moves them on to 1 and 2,
    // overwrite gives a.mp3 to the first and 1 to the second, and skip drops both. The job for
    // song.mp3 would write over its own input, so it gets 1 each time.
    const std::vector<Case> cases = {
        {OUTPUT_POLICY_RENAME, {"a (1).mp3", "a (2).mp3", "song (1).mp3"}, false},
        {OUTPUT_POLICY_OVERWRITE, {"a.mp3", "a (1).mp3", "song (1).mp3"}, true},
        {OUTPUT_POLICY_SKIP, {"", "", "song (1).mp3"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy);
        TempFolder folder("tovrelle_batch_reserve_run");
        std::vector<MediaMetadata> items;
        for (const char* name : {"a.flac", "a.wav", "song.mp3"}) {
            std::filesystem::copy_file(sources_->path() / name, folder.path() / name);
            // These items are probed from real audio, unlike those made from a path alone in the
            // tests above, because the jobs are run to their end.
            items.push_back(FileProber().analyze((folder.path() / name).string()));
        }
        // Taken before the batch runs, to be compared with the file afterwards.
        const std::string song_before = test::read_bytes(folder.path() / "song.mp3");
        test::write_text(folder.path() / "a.mp3", old_output);

        BatchEventLog log;
        // The empty folder sends the outputs beside the sources, where a.mp3 and song.mp3 are
        // already lying.
        BatchConversionManager manager(items, "mp3", test::job_settings("mp3"), {}, 2, c.policy, true, false,
                                       log.job_callback(), log.batch_callback(), log.complete_callback());
        manager.start();
        manager.wait();

        const auto jobs = manager.jobs();
        ASSERT_EQ(jobs.size(), 3u);
        for (size_t i = 0; i < jobs.size(); ++i) {
            SCOPED_TRACE("job " + std::to_string(i));
            if (c.expected[i].empty()) {
                EXPECT_EQ(jobs[i].state, JobState::skipped);
                // A skipped job has no output to probe.
                continue;
            }
            EXPECT_EQ(jobs[i].state, JobState::done) << jobs[i].outcome.message;
            const auto report = test::ffprobe_report(folder.path() / c.expected[i]);
            // The tones last one second. The tolerance is there because MP3 stores whole frames,
            // so the length is seldom exact.
            EXPECT_NEAR(test::report_duration(report), 1.0, 0.1);
        }
        EXPECT_EQ(test::read_bytes(folder.path() / "song.mp3"), song_before) << "an input is never written";
        // Works both ways: with overwrite the bytes must have changed, with the other two policies
        // they must be the old text.
        EXPECT_EQ(test::read_bytes(folder.path() / "a.mp3") != old_output, c.old_output_replaced);
        if (c.policy == OUTPUT_POLICY_SKIP) {
            // This is the name a numbered output would have got, so its absence shows that skip
            // did not fall back to renaming.
            EXPECT_FALSE(std::filesystem::exists(folder.path() / "a (1).mp3"));
        }
        const auto completion = log.completions();
        ASSERT_EQ(completion.size(), 1u);
        // The two skipped jobs are a.flac and a.wav. The job for song.mp3 is converted even with
        // skip, since the file in its way is its own input and not an earlier output.
        EXPECT_EQ(completion[0].skipped, c.policy == OUTPUT_POLICY_SKIP ? 2 : 0);
    }
}

}  // namespace
}  // namespace tovrelle
