// How a batch turns its items into jobs: plain items, cue-sheet tracks, kept
// regions of a cut, items with their own output format, and the outcomes
// decided before anything runs.
#include <gtest/gtest.h>

#include "batch_test_support.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/base/i18n.h"
#include "core/edit/segments.h"
#include "i18n_test_support.h"
#include "stand_in.h"

namespace tovrelle {
namespace {

using test::BatchEvent;
using test::BatchEventLog;
using test::TempFolder;

using test::BracketedTranslation;

// Builds the item without probing, so the path need not exist. Tests that only look at the
// prepared jobs can therefore use made-up files and set the duration by hand.
MediaMetadata item_at(const std::filesystem::path& path, double duration = 0.0) {
    MediaMetadata item(std::filesystem::absolute(path).string());
    item.duration = duration;
    return item;
}

// Builds a sheet of twelve tracks one minute apart, with the exceptions the tests look for: track
// 3 has its own performer, track 5 has no title, track 2 is very short and track 12 has no known
// end. The audio path is stored as absolute, but no file is created.
std::shared_ptr<CueSheet> twelve_track_sheet(const std::filesystem::path& audio) {
    auto sheet = std::make_shared<CueSheet>();
    sheet->album = "Live: Paris";
    sheet->album_performer = "The Band";
    sheet->genre = "Rock";
    sheet->date = "1999";
    sheet->audio_ref = std::filesystem::absolute(audio).string();
    for (int number = 1; number <= 12; ++number) {
        CueTrack track;
        track.number = number;
        track.title = number == 5 ? "" : "Song " + std::to_string(number);
        track.performer = number == 3 ? "Guest" : "";
        track.start_ms = (number - 1) * 60000LL;
        sheet->tracks.push_back(track);
    }
    // Track 2 lasts 40 ms: its weight is held at the 0.1 floor.
    sheet->tracks[2].start_ms = 60040;
    // Duration unknown: the last track runs to the end of the file.
    finalize_tracks(sheet->tracks, 0);
    return sheet;
}

TEST(BatchExpansion, AlbumTracksAndAPlainFileGetOneJobEach) {
    TempFolder folder("tovrelle_batch_expand");
    const auto audio = folder / "album.flac";
    MediaMetadata album = item_at(folder / "album.cue", 720.0);
    album.cue_sheet = twelve_track_sheet(audio);
    const MediaMetadata single = item_at(folder / "single.wav", 42.5);

    const BatchConversionManager manager({album, single}, "mp3", test::job_settings("mp3"));
    const auto jobs = manager.jobs();
    ASSERT_EQ(jobs.size(), 13u);

    const auto album_folder = std::filesystem::absolute(folder.path()) / "Live_ Paris";
    for (int i = 0; i < 12; ++i) {
        const BatchJob& job = jobs[static_cast<size_t>(i)];
        const int number = i + 1;
        SCOPED_TRACE("track " + std::to_string(number));
        // The index counts through the whole batch, not within an item, which is why the plain
        // file after the twelve tracks gets index 12.
        EXPECT_EQ(job.index, i);
        EXPECT_EQ(job.state, JobState::queued);
        EXPECT_EQ(job.meta->full_path, album.full_path);
        // A track job has two paths: meta still points to the item of the sheet, while input_path
        // names the audio file the track is cut from.
        EXPECT_EQ(job.input_path, std::filesystem::absolute(audio));
        ASSERT_TRUE(job.clip.has_value());
        EXPECT_EQ(job.clip->start_ms, album.cue_sheet->tracks[static_cast<size_t>(i)].start_ms);
        EXPECT_EQ(job.clip->end_ms, album.cue_sheet->tracks[static_cast<size_t>(i)].end_ms);
        EXPECT_EQ(job.tag_overrides["track"], std::to_string(number) + "/12");
        EXPECT_EQ(job.tag_overrides["album"], "Live: Paris");
        EXPECT_EQ(job.tag_overrides["album_artist"], "The Band");
        // A track's own performer wins and the album's fills in when it is empty. The album_artist
        // tag stays "The Band" for track 3 as well.
        EXPECT_EQ(job.tag_overrides["artist"], number == 3 ? "Guest" : "The Band");
        EXPECT_EQ(job.tag_overrides["date"], "1999");
        EXPECT_EQ(job.tag_overrides["genre"], "Rock");
    }
    EXPECT_EQ(jobs[0].output_path, album_folder / "01 - Song 1.mp3");
    // Without a title the file name falls back to "Track 5", but no title tag is set, so the
    // made-up name does not end up in the metadata.
    EXPECT_EQ(jobs[4].output_path, album_folder / "05 - Track 5.mp3");
    EXPECT_FALSE(jobs[4].tag_overrides.contains("title"));
    EXPECT_EQ(jobs[11].output_path, album_folder / "12 - Song 12.mp3");
    EXPECT_EQ(jobs[11].tag_overrides["title"], "Song 12");

    // Weights are clip lengths in seconds. Track 1 runs from 0 to 60000 ms, giving 60.0; track 2
    // lasts 0.04 s and is raised to 0.1; track 3 runs from 60040 to 180000 ms, giving 119.96.
    EXPECT_DOUBLE_EQ(jobs[0].weight, 60.0);
    EXPECT_DOUBLE_EQ(jobs[1].weight, 0.1);
    EXPECT_DOUBLE_EQ(jobs[2].weight, 119.96);
    EXPECT_FALSE(jobs[11].clip->end_ms.has_value());
    // A clip with no end has no length to weigh, so it counts as 1.0, even though the item itself
    // has a duration of 720 s.
    EXPECT_DOUBLE_EQ(jobs[11].weight, 1.0);

    const BatchJob& plain = jobs[12];
    EXPECT_EQ(plain.index, 12);
    EXPECT_EQ(plain.output_path, std::filesystem::absolute(folder.path()) / "single.mp3");
    EXPECT_DOUBLE_EQ(plain.weight, 42.5);
    // A plain item sets none of the fields that track jobs fill in: no separate input, no clip and
    // null tag overrides. Its weight is the duration of the item.
    EXPECT_TRUE(plain.input_path.empty());
    EXPECT_FALSE(plain.clip.has_value());
    EXPECT_TRUE(plain.tag_overrides.is_null());

    // The batch reports the folder of its first job, although single.mp3 goes one level higher.
    EXPECT_EQ(manager.primary_output_dir(), album_folder);
}

// A sheet over several files cuts each track from its own file; when every
// file is one track, the files convert whole with their track's tags; a
// hidden track 0 is named "00" and leaves the disc's count alone.
TEST(BatchExpansion, TracksOverSeveralFilesAndAHiddenTrack) {
    TempFolder folder("tovrelle_batch_expand");
    const auto dir = std::filesystem::absolute(folder.path());
    // The four lists run in parallel with one entry per expected job, so they must have equal
    // lengths within a case. The loop below checks the job count against inputs only and then
    // indexes all four.
    const struct {
        const char* label;
        const char* text;
        std::vector<std::string> inputs;
        std::vector<std::optional<ClipRange>> clips;
        std::vector<std::string> stems;
        std::vector<std::string> track_tags;
    } cases[] = {
        {"each file one track",
         "TITLE A\nFILE 1.flac WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:58:00\n"
         "FILE 2.flac WAVE\nINDEX 01 00:00:00\n",
         {"1.flac", "2.flac"},
         {ClipRange{0, std::nullopt}, ClipRange{0, std::nullopt}},
         {"01 - Track 1", "02 - Track 2"},
         {"1/2", "2/2"}},
        {"two files of two tracks",
         "TITLE A\nFILE 1.flac WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:30:00\n"
         "FILE 2.flac WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\nTRACK 04 AUDIO\nINDEX 01 00:20:00\n",
         {"1.flac", "1.flac", "2.flac", "2.flac"},
         {ClipRange{0, 30000}, ClipRange{30000, 60000}, ClipRange{0, 20000}, ClipRange{20000, 45000}},
         {"01 - Track 1", "02 - Track 2", "03 - Track 3", "04 - Track 4"},
         {"1/4", "2/4", "3/4", "4/4"}},
        {"hidden track",
         "TITLE A\nFILE 1.flac WAVE\nTRACK 01 AUDIO\nINDEX 01 00:40:00\nTRACK 02 AUDIO\nINDEX 01 00:50:00\n",
         {"1.flac", "1.flac", "1.flac"},
         {ClipRange{0, 40000}, ClipRange{40000, 50000}, ClipRange{50000, 60000}},
         {"00 - Hidden track", "01 - Track 1", "02 - Track 2"},
         {"0/2", "1/2", "2/2"}},
        {"data track first: no hidden track, the disc's numbering kept",
         "TITLE A\nFILE 1.flac WAVE\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:40:00\n",
         {"1.flac"},
         {ClipRange{40000, 60000}},
         {"02 - Track 2"},
         {"2/2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto sheet = std::make_shared<CueSheet>(parse_cue_text(c.text));
        // The sheets are parsed from text, so their FILE names are relative. They are joined to
        // the folder here, and audio_ref then takes the first file.
        for (auto& file : sheet->files) file = (dir / file).string();
        sheet->audio_ref = sheet->files.front();
        // The hidden track has to be added before the sheet is finalized, because finalizing sets
        // the track ends. With track 1 starting at 40 s, the hidden one becomes 0 to 40000 ms.
        add_hidden_track(*sheet);
        // These are the lengths of the files in ms, in FILE order. They close the last track of
        // each file: in the case of two files of two tracks, track 2 ends at 60000 and track 4 at
        // 45000. The sheets with one file use only the first length.
        finalize_cue_sheet(*sheet, {60000, 45000});
        MediaMetadata album = item_at(folder / "album.cue", 105.0);
        album.cue_sheet = sheet;
        const auto jobs = BatchConversionManager({album}, "flac", test::job_settings("flac")).jobs();
        ASSERT_EQ(jobs.size(), c.inputs.size());
        for (size_t i = 0; i < jobs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(jobs[i].input_path, dir / c.inputs[i]);
            // Both sides must agree on having a clip before either is dereferenced. A track that
            // fills its whole file still has a clip, with start 0 and no end.
            ASSERT_EQ(jobs[i].clip.has_value(), c.clips[i].has_value());
            EXPECT_EQ(jobs[i].clip->start_ms, c.clips[i]->start_ms);
            EXPECT_EQ(jobs[i].clip->end_ms, c.clips[i]->end_ms);
            EXPECT_EQ(jobs[i].output_path, dir / "A" / (c.stems[i] + ".flac"));
            // The number after the slash is the disc's track count, not the number of jobs. The
            // hidden track makes three jobs but reads 0/2, and the disc with a data track makes
            // one job tagged 2/2.
            EXPECT_EQ(jobs[i].tag_overrides["track"], c.track_tags[i]);
        }
    }
}

TEST(BatchExpansion, CueSheetsThatCannotBeSplitFailAtPreparation) {
    // Messages worded by the batch come out with the "[fr]" prefix in this test, while an item's
    // own cue_error passes through unchanged. The expected texts below rely on that difference.
    const BracketedTranslation french;
    TempFolder folder("tovrelle_batch_expand");
    const auto audio = std::filesystem::absolute(folder / "album.flac").string();
    struct Case {
        const char* name;
        std::string cue_error;
        std::optional<std::string> audio_ref;
        int tracks;
        std::string expected_message;
    };
    // Each case has one reason to fail. The first has audio and tracks, so only its cue_error
    // stops it; a missing and an empty audio reference count alike; the last has audio but no
    // tracks.
    const std::vector<Case> cases = {
        {"the item's own reason", "Audio file referenced by the cue sheet not found: gone.wav", audio, 2,
         "Audio file referenced by the cue sheet not found: gone.wav"},
        {"no audio reference", "", std::nullopt, 2, "[fr] This cue sheet cannot be split."},
        {"an empty audio reference", "", std::string(), 2, "[fr] This cue sheet cannot be split."},
        {"no tracks", "", audio, 0, "[fr] This cue sheet cannot be split."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaMetadata album = item_at(folder / "album.cue", 100.0);
        album.cue_error = c.cue_error;
        album.cue_sheet = std::make_shared<CueSheet>();
        album.cue_sheet->audio_ref = c.audio_ref;
        for (int n = 1; n <= c.tracks; ++n) album.cue_sheet->tracks.push_back(CueTrack{n, "", "", n * 1000LL, {}});

        const BatchConversionManager manager({album, item_at(folder / "next.wav", 3.0)}, "mp3",
                                             test::job_settings("mp3"));
        const auto jobs = manager.jobs();
        ASSERT_EQ(jobs.size(), 2u);
        // The error is already there although start() is never called. Progress 100 and weight 1.0
        // let the failed job count as finished in the overall progress.
        EXPECT_EQ(jobs[0].state, JobState::error);
        EXPECT_EQ(jobs[0].outcome.message, c.expected_message);
        EXPECT_EQ(jobs[0].progress, 100);
        EXPECT_TRUE(jobs[0].output_path.empty());
        EXPECT_DOUBLE_EQ(jobs[0].weight, 1.0);
        EXPECT_EQ(jobs[1].state, JobState::queued) << "the other items of the batch are unaffected";
        EXPECT_EQ(jobs[1].output_path.filename(), "next.mp3");
    }
}

TEST(BatchExpansion, KeptRegionsOfACutBecomeNumberedOrLabelledJobs) {
    const BracketedTranslation french;
    TempFolder folder("tovrelle_batch_expand");
    const auto talk = std::filesystem::absolute(folder / "talk.wav");

    MediaMetadata labelled = item_at(talk, 40.0);
    // Each segment is start, end, kept and label. The first two are kept and touch, so they merge
    // into 0 to 20000 ms under the first label, "Intro". "Ads" is dropped, and the last segment
    // makes a second job.
    labelled.segment_plan = std::make_shared<SegmentPlan>(SegmentPlan{
        40000, {{0, 10000, true, "Intro"}, {10000, 20000, true, "Middle"}, {20000, 30000, false, "Ads"},
                {30000, 40000, true, "Q&A / end"}}});
    // A cut plan wins over a cue sheet on the same item.
    labelled.cue_sheet = twelve_track_sheet(folder / "album.flac");

    MediaMetadata unlabelled = item_at(folder / "other" / "talk.wav", 7.0);
    unlabelled.segment_plan = std::make_shared<SegmentPlan>(
        SegmentPlan{7000, {{0, 5000, true, ""}, {5000, 6000, false, ""}, {6000, 6050, true, ""}, {6050, 7000, false, ""}}});

    MediaMetadata nothing_kept = item_at(folder / "empty.wav", 3.0);
    // A plan that keeps nothing still yields one job, in the error state, so the item does not
    // vanish from the batch. That makes 2 + 2 + 1 = 5 jobs in all.
    nothing_kept.segment_plan = std::make_shared<SegmentPlan>(SegmentPlan{3000, {{0, 3000, false, ""}}});

    const BatchConversionManager manager({labelled, unlabelled, nothing_kept}, "mp3", test::job_settings("mp3"));
    const auto jobs = manager.jobs();
    ASSERT_EQ(jobs.size(), 5u);

    EXPECT_EQ(jobs[0].output_path, folder.path() / "talk - Intro.mp3");
    EXPECT_EQ(jobs[0].clip->start_ms, 0);
    EXPECT_EQ(jobs[0].clip->end_ms, 20000) << "adjacent kept segments form one region";
    EXPECT_EQ(jobs[0].tag_overrides, (Json{{"title", "Intro"}}));
    EXPECT_DOUBLE_EQ(jobs[0].weight, 20.0);
    EXPECT_EQ(jobs[0].input_path, talk);

    // The '/' of the label is replaced in the file name only. The title tag keeps the label as it
    // was typed.
    EXPECT_EQ(jobs[1].output_path, folder.path() / "talk - Q&A _ end.mp3");
    EXPECT_EQ(jobs[1].clip->start_ms, 30000);
    EXPECT_EQ(jobs[1].clip->end_ms, 40000);
    EXPECT_EQ(jobs[1].tag_overrides, (Json{{"title", "Q&A / end"}}));

    // The number counts kept regions, not segments: the region at 6000 ms is the third segment of
    // its plan, yet it becomes part 02. The "[fr]" shows that the word "part" is translated.
    EXPECT_EQ(jobs[2].output_path, folder.path() / "other" / "talk - [fr] part 01.mp3");
    EXPECT_TRUE(jobs[2].tag_overrides.is_null());
    EXPECT_EQ(jobs[3].output_path, folder.path() / "other" / "talk - [fr] part 02.mp3");
    // The region from 6000 to 6050 ms lasts 0.05 s, so its weight is raised to the same 0.1 floor
    // as a very short track.
    EXPECT_DOUBLE_EQ(jobs[3].weight, 0.1);

    EXPECT_EQ(jobs[4].state, JobState::error);
    EXPECT_EQ(jobs[4].outcome.message, "[fr] At least one segment must be kept.");
    EXPECT_TRUE(jobs[4].output_path.empty());
}

TEST(BatchExpansion, OutputOverrideGivesAnItemItsOwnFormatAndSettings) {
    TempFolder folder("tovrelle_batch_expand");
    Json batch_settings = test::job_settings("mp3");
    // An extra key in the batch settings shows which of them reach an item that has its own
    // format.
    batch_settings["ffmpeg_threads"] = 2;

    MediaMetadata own = item_at(folder / "a.wav");
    own.choices.output_override = read_output_override(Json{{"format", "flac"}, {"settings", {{"flac_compression", 8}, {"preserve_metadata", true}}}});
    MediaMetadata bare = item_at(folder / "b.wav");
    bare.choices.output_override = read_output_override(Json{{"format", "wav"}});
    MediaMetadata blank_format = item_at(folder / "c.wav");
    // An override with a blank format is ignored as a whole. Its flac_compression must not reach
    // the job either, which then has exactly the settings of the batch.
    blank_format.choices.output_override = read_output_override(Json{{"format", ""}, {"settings", {{"flac_compression", 1}}}});

    const BatchConversionManager manager({own, bare, blank_format}, "mp3", batch_settings);
    const auto jobs = manager.jobs();
    ASSERT_EQ(jobs.size(), 3u);

    EXPECT_EQ(jobs[0].target_format, "flac");
    EXPECT_EQ(jobs[0].output_path.filename(), "a.flac");
    EXPECT_EQ(jobs[0].settings, (Json{{"flac_compression", 8}, {"preserve_metadata", true}, {"ffmpeg_threads", 2}}))
        << "the override's own keys win; the missing global key comes from the batch";

    EXPECT_EQ(jobs[1].target_format, "wav");
    // An override without settings takes over just these two keys. Nothing else from the mp3
    // settings of the batch may leak into a wav job.
    EXPECT_EQ(jobs[1].settings, (Json{{"ffmpeg_threads", 2}, {"preserve_metadata", false}}));

    EXPECT_EQ(jobs[2].target_format, "mp3");
    EXPECT_EQ(jobs[2].settings, batch_settings);
}

TEST(BatchExpansion, FolderStructureIsKeptOnlyUnderAnExistingCustomFolder) {
    TempFolder folder("tovrelle_batch_expand");
    const auto custom = std::filesystem::absolute(folder / "out");
    // Only this folder is created. The "missing" one in the cases below stays absent, and that
    // alone makes its output fall back to the folder of the source.
    std::filesystem::create_directories(custom);
    MediaMetadata item = item_at(folder / "in" / "sub" / "dir" / "a.flac");
    // The subfolders to keep come from relative_dir. With the custom folder "out" they give
    // out/sub/dir/a.mp3, and without preserving just out/a.mp3.
    item.relative_dir = "sub/dir";

    struct Case {
        std::filesystem::path custom_folder;
        bool preserve;
        std::filesystem::path expected;
    };
    const std::vector<Case> cases = {
        {custom, true, custom / "sub" / "dir" / "a.mp3"},
        {custom, false, custom / "a.mp3"},
        {folder / "missing", true, std::filesystem::absolute(folder / "in" / "sub" / "dir" / "a.mp3")},
        {{}, true, std::filesystem::absolute(folder / "in" / "sub" / "dir" / "a.mp3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.custom_folder.string() + (c.preserve ? " preserving" : ""));
        const BatchConversionManager manager({item}, "mp3", test::job_settings("mp3"), c.custom_folder, 2,
                                             OUTPUT_POLICY_RENAME, true, c.preserve);
        EXPECT_EQ(manager.jobs().at(0).output_path, c.expected);
        // A custom folder is reported as it was given, even when it does not exist and the output
        // goes beside the source. Only an empty one gives way to the folder of the output.
        EXPECT_EQ(manager.primary_output_dir(), c.custom_folder.empty() ? c.expected.parent_path() : c.custom_folder);
    }
}

class BatchPreparedOutcomes : public ::testing::Test {
protected:
    void TearDown() override { set_tool_path_override(MediaTool::ffmpeg, std::nullopt); }
    TempFolder folder_{"tovrelle_batch_prepared"};
};

TEST_F(BatchPreparedOutcomes, AreReportedButNeverRun) {
    // Any converter start would leave this marker behind.
    const auto marker = folder_ / "converter_started";
    set_tool_path_override(MediaTool::ffmpeg, test::write_stand_in(folder_ / "ffmpeg_stand_in",
                                                                      {"touch " + test::step_path(marker), "exit 1"}));

    // Two items whose outcome is known before any conversion: this one fails on its cue_error, and
    // song.wav is skipped because its target exists.
    MediaMetadata broken_album = item_at(folder_ / "album.cue");
    broken_album.cue_sheet = std::make_shared<CueSheet>();
    broken_album.cue_error = "Audio file referenced by the cue sheet not found: gone.wav";
    // The target has to be in place before the manager is built, so that OUTPUT_POLICY_SKIP finds
    // it.
    test::write_text(folder_ / "song.mp3", "existing output");

    BatchEventLog log;
    BatchConversionManager manager({broken_album, item_at(folder_ / "song.wav", 12.0)}, "mp3",
                                   test::job_settings("mp3"), {}, 2, OUTPUT_POLICY_SKIP, true, false,
                                   log.job_callback(), log.batch_callback(), log.complete_callback());
    ASSERT_TRUE(manager.start());
    manager.wait();

    EXPECT_FALSE(std::filesystem::exists(marker));
    const auto events = log.events();
    // The order is fixed: one job event for each prepared outcome in item order, then a single
    // batch update, then the completion.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, BatchEvent::Kind::job);
    EXPECT_EQ(events[0].job.state, JobState::error);
    EXPECT_EQ(events[0].job.outcome.message, broken_album.cue_error);
    EXPECT_EQ(events[0].job.input_path, broken_album.full_path);
    EXPECT_TRUE(events[0].job.output_path.empty());
    EXPECT_EQ(events[1].kind, BatchEvent::Kind::job);
    EXPECT_EQ(events[1].job.state, JobState::skipped);
    EXPECT_EQ(events[1].job.skip_reason, SkipReason::exists);
    EXPECT_EQ(events[1].job.progress, 100);
    EXPECT_EQ(events[2].kind, BatchEvent::Kind::batch);
    EXPECT_EQ(events[3].kind, BatchEvent::Kind::complete);
    const BatchCompletion& completion = events[3].complete;
    EXPECT_EQ(completion.total, 2);
    EXPECT_EQ(completion.error, 1);
    EXPECT_EQ(completion.skipped, 1);
    // Skipped and failed jobs count as finished, so the batch reaches 100 without a single
    // conversion.
    EXPECT_EQ(completion.overall_progress, 100);
    EXPECT_TRUE(completion.primary_output_dir.empty()) << "no job has an output path";
    EXPECT_FALSE(manager.start()) << "a manager runs once";
}

TEST_F(BatchPreparedOutcomes, AnEmptyListSendsOneBatchUpdateAndTheCompletion) {
    BatchEventLog log;
    BatchConversionManager manager({}, "mp3", test::job_settings("mp3"), {}, 2, OUTPUT_POLICY_RENAME, true, false,
                                   log.job_callback(), log.batch_callback(), log.complete_callback());
    manager.start();
    manager.wait();
    const auto events = log.events();
    // Even with no jobs the completion is sent, so a listener that waits for it is not left
    // hanging.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, BatchEvent::Kind::batch);
    EXPECT_EQ(events[1].kind, BatchEvent::Kind::complete);
    const BatchCompletion& completion = events[1].complete;
    // With nothing to weigh, overall progress stays at 0, unlike the batch above whose jobs were
    // all settled in advance.
    for (const int count : {completion.total, completion.queued, completion.running, completion.done,
                            completion.skipped, completion.error, completion.stopped, completion.overall_progress})
        EXPECT_EQ(count, 0);
    EXPECT_FALSE(completion.eta_seconds);
    EXPECT_TRUE(completion.primary_output_dir.empty());
    EXPECT_TRUE(completion.stopped_output_paths.empty());
    EXPECT_TRUE(completion.failures.empty());
    EXPECT_FALSE(completion.user_stopped);
    EXPECT_FALSE(completion.aborted_after_error);
}

TEST(BatchCutRun, EachKeptRegionIsConvertedWithItsLabel) {
    TempFolder folder("tovrelle_batch_cut");
    const auto source = folder / "talk.flac";
    test::make_tone(source, 3.0);
    // This item is probed from a real file, unlike those from item_at, because its regions are
    // really converted.
    MediaMetadata item = FileProber().analyze(std::filesystem::absolute(source).string());
    // Three segments of one second with the middle one dropped. The kept ones do not touch, so
    // they stay two regions and make two jobs.
    item.segment_plan = std::make_shared<SegmentPlan>(
        SegmentPlan{3000, {{0, 1000, true, "Opening"}, {1000, 2000, false, ""}, {2000, 3000, true, ""}}});

    BatchEventLog log;
    BatchConversionManager manager({item}, "flac", test::job_settings("flac"), {}, 2, OUTPUT_POLICY_RENAME, true,
                                   false, log.job_callback(), log.batch_callback(), log.complete_callback());
    manager.start();
    manager.wait();

    const auto completion = log.completions();
    ASSERT_EQ(completion.size(), 1u);
    EXPECT_EQ(completion[0].done, 2);
    const auto opening = test::ffprobe_report(folder / "talk - Opening.flac");
    // The margin can be as tight as 10 ms because FLAC, unlike MP3, adds no encoder padding.
    EXPECT_NEAR(test::report_duration(opening), 1.0, 0.01);
    EXPECT_EQ(test::report_tag(opening, "title"), "Opening");
    // Labelled regions count towards the number too: this is the second kept region, so it is part
    // 02 although it is the first without a label.
    const auto second = test::ffprobe_report(folder / "talk - part 02.flac");
    EXPECT_NEAR(test::report_duration(second), 1.0, 0.01);
    EXPECT_EQ(test::report_tag(second, "title"), "") << "an unlabelled region carries no title";
}

}  // namespace
}  // namespace tovrelle
