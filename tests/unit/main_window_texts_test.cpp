// Texts the main window shows for rows and runs, and how added paths are collected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/media/metadata_edit.h"
#include "core/batch/batch_texts.h"
#include "core/cue/cue.h"
#include "ui/models/media_list_texts.h"
#include "core/media/media_paths.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;

// A missing or negative time gives an empty text, while zero is a real value and shows "0s".
// Fractions are cut, not rounded: 45.9 gives "45s". From one hour on the seconds are dropped: 7679
// is 2 hours, 7 minutes and 59 seconds and still reads "2h 07m".
TEST(RemainingTime, Format) {
    const struct {
        std::optional<double> seconds;
        const char* text;
    } cases[] = {{std::nullopt, ""}, {-1.0, ""}, {0.0, "0s"},         {45.9, "45s"},
                 {59.0, "59s"},     {60.0, "1m 00s"}, {65.0, "1m 05s"}, {3599.0, "59m 59s"},
                 {3600.0, "1h 00m"}, {7620.0, "2h 07m"}, {7679.0, "2h 07m"}};
    // The -99 stands for the missing value in a failure message, so that it cannot be mistaken for
    // the -1.0 case.
    for (const auto& c : cases) EXPECT_EQ(format_eta(c.seconds), c.text) << c.seconds.value_or(-99);
}

// Sets the three fields the status text commonly needs and leaves the skip reason and error kind
// at their defaults, which the plain "Error" and "Skipped" rows rely on.
JobUpdate job_update(JobState state, int progress = 0, std::optional<long long> eta = std::nullopt) {
    JobUpdate update;
    update.state = state;
    update.progress = progress;
    update.eta_seconds = eta;
    return update;
}

TEST(JobStatusText, EveryState) {
    // The state picks the wording and the error kind or skip reason refines it. These three
    // updates carry such a detail; the same states without one give the short text.
    JobUpdate missing = job_update(JobState::error);
    missing.outcome.kind = ErrorKind::input_missing;
    JobUpdate exists = job_update(JobState::skipped);
    exists.skip_reason = SkipReason::exists;
    JobUpdate abandoned = job_update(JobState::skipped);
    abandoned.skip_reason = SkipReason::batch_stopped;
    // The remaining time is appended to a running job when it is known: 65 seconds becomes "1m 05s
    // remaining". The last row uses the number 99 as a state to reach the fallback text "Ready".
    const struct {
        JobUpdate update;
        const char* text;
    } cases[] = {
        {job_update(JobState::running, 42), "Converting... 42%"},
        {job_update(JobState::running, 42, 65), "Converting... 42% \u2014 1m 05s remaining"},
        {job_update(JobState::running, 7, std::nullopt), "Converting... 7%"},
        {job_update(JobState::queued), "Queued"},
        {job_update(JobState::done, 100), "Done"},
        {missing, "Error (file not found)"},
        {job_update(JobState::error), "Error"},
        {job_update(JobState::stopped), "Stopped by user"},
        {exists, "Skipped (Exists)"},
        {abandoned, "Skipped (Batch stopped)"},
        {job_update(JobState::skipped), "Skipped"},
        {job_update(static_cast<JobState>(99)), "Ready"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_batch_job_status(c.update), c.text)
            << to_string(c.update.state) << " " << to_string(c.update.skip_reason) << " "
            << to_string(c.update.outcome.kind);
}

TEST(BatchProgressText, StoppedCountAppearsOnlyOnceAJobIsStopped) {
    BatchSummary summary;
    summary.overall_progress = 40;
    summary.running = 1;
    summary.queued = 2;
    summary.done = 3;
    summary.error = 1;
    // The five basic counts are shown even at zero, as "0 skipped" is here; the stopped count and
    // the remaining time are still unset and leave no trace.
    EXPECT_EQ(format_batch_progress_label(summary),
              "40% - 1 running / 2 queued / 3 done / 0 skipped / 1 error");
    summary.stopped = 2;
    summary.eta_seconds = 45;
    EXPECT_EQ(format_batch_progress_label(summary),
              "40% - 1 running / 2 queued / 3 done / 0 skipped / 1 error / 2 stopped \u2014 45s remaining");
    EXPECT_EQ(format_batch_progress_label(BatchSummary{}),
              "0% - 0 running / 0 queued / 0 done / 0 skipped / 0 error");
}

// EXPECT_STREQ compares the characters; comparing the returned C strings with == would compare
// addresses. The absence of a skip reason is an empty word, not "none".
TEST(BatchRecordWords, EveryValueHasItsWord) {
    EXPECT_STREQ(to_string(JobState::queued), "queued");
    EXPECT_STREQ(to_string(JobState::running), "running");
    EXPECT_STREQ(to_string(JobState::done), "done");
    EXPECT_STREQ(to_string(JobState::skipped), "skipped");
    EXPECT_STREQ(to_string(JobState::error), "error");
    EXPECT_STREQ(to_string(JobState::stopped), "stopped");
    EXPECT_STREQ(to_string(SkipReason::none), "");
    EXPECT_STREQ(to_string(SkipReason::exists), "exists");
    EXPECT_STREQ(to_string(SkipReason::batch_stopped), "batch_stopped");
    EXPECT_STREQ(to_string(ErrorKind::failed), "failed");
    EXPECT_STREQ(to_string(ErrorKind::input_missing), "input_missing");
    EXPECT_STREQ(to_string(ErrorKind::stopped), "stopped");
    EXPECT_STREQ(to_string(ErrorKind::start_failed), "start_failed");
    EXPECT_STREQ(to_string(ErrorKind::unreadable), "unreadable");
}

TEST(PartialOutputPreview, ShowsFiveThenCountsTheRest) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 7; ++i) paths.push_back("/out/" + std::to_string(i) + ".mp3");
    // The braces build a vector from the first five paths. Exactly five must not produce a closing
    // line about the rest; all seven give 7 - 5 = 2 more.
    EXPECT_EQ(format_partial_output_preview({paths.begin(), paths.begin() + 5}),
              "/out/1.mp3\n/out/2.mp3\n/out/3.mp3\n/out/4.mp3\n/out/5.mp3");
    EXPECT_EQ(format_partial_output_preview(paths),
              "/out/1.mp3\n/out/2.mp3\n/out/3.mp3\n/out/4.mp3\n/out/5.mp3\n...and 2 more file(s).");
}

TEST(MediaRowTexts, StatusMarkersAndOverrides) {
    MediaMetadata item("/music/song.mp3");
    EXPECT_EQ(get_media_status_label(item), "Ready");

    item.choices.track_settings.reset();  // no choice
    EXPECT_EQ(get_media_status_label(item), "Ready");
    // A default TrackSettings already counts as a choice, because the marker depends on the
    // optional being filled. The markers have a fixed order: metadata is set before the audio
    // track below, yet is listed last.
    item.choices.track_settings = TrackSettings{};
    item.choices.metadata_overrides = metadata_overrides_from_json(Json{{"tags", {{"title", "New"}}}});
    item.choices.audio_extract_track = read_audio_track_choice(Json{{"original_index", 1}});
    EXPECT_EQ(get_media_status_label(item), "Ready (+Tracks, Audio Track, Metadata)");

    MediaMetadata overridden("/music/a.flac");
    // The label shows the format in upper case, followed by the summary from the settings. Without
    // a summary the format stands alone, and an empty format counts as no override at all.
    overridden.choices.output_override = read_output_override(Json{{"format", "mp3"}, {"settings", {{"summary", "CBR 192k / Stereo"}}}});
    EXPECT_EQ(get_media_status_label(overridden), "Output: MP3 CBR 192k / Stereo");
    overridden.choices.output_override = read_output_override(Json{{"format", "ogg"}, {"settings", Json::object()}});
    EXPECT_EQ(get_media_status_label(overridden), "Output: OGG");
    overridden.choices.output_override = read_output_override(Json{{"format", ""}});
    EXPECT_EQ(get_media_status_label(overridden), "Ready");
}

TEST(MediaRowTexts, AlbumRowShowsAlbumTrackCountAndState) {
    MediaMetadata album("/music/album.cue");
    album.cue_sheet = std::make_shared<CueSheet>();
    // Three default tracks are enough, as the row shows just their number.
    album.cue_sheet->tracks.resize(3);
    // An error text takes the place of the state, word for word; once cleared, the row says "To
    // split" again.
    album.cue_error = "Audio file referenced by the cue sheet not found: a.flac";
    EXPECT_EQ(build_media_row_texts(album),
              (MediaRowTexts{"album.cue", "Unknown album \u2014 3 tracks (CUE)",
                             "Audio file referenced by the cue sheet not found: a.flac"}));
    album.cue_sheet->album = "Tones";
    album.cue_error.clear();
    EXPECT_EQ(build_media_row_texts(album), (MediaRowTexts{"album.cue", "Tones \u2014 3 tracks (CUE)", "To split"}));
}

// Gives each test its own folder under the system's temporary one. The random suffix keeps runs at
// the same time apart, and TearDown removes the tree even after a fatal assertion in the test
// body.
class CollectMedia : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        root_ = fs::temp_directory_path() / ("tovrelle-collect-" + std::to_string(seed()));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    void touch(const fs::path& relative) {
        fs::create_directories((root_ / relative).parent_path());
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // the walk starts.
        std::ofstream(root_ / relative) << "x";
    }
    fs::path root_;
};

// Extensions match in any case, so "A.MP3" and "cover.JPG" are found, and "notes.txt" is dropped:
// three of four files remain.
TEST_F(CollectMedia, FolderWalkKeepsSupportedFilesWithTheirSubfolder) {
    touch("A.MP3");
    touch("notes.txt");
    touch("sub/deep.flac");
    touch("sub/inner/cover.JPG");
    const auto found = collect_media_paths({root_.string()});
    // Fatal on purpose, as the checks below index into the result.
    ASSERT_EQ(found.size(), 3u);
    // The second field is the folder relative to the one given, and is empty for files directly
    // inside it.
    EXPECT_EQ(found[0], (CollectedMedia{(root_ / "A.MP3").string(), ""}));
    // Top-down: a folder's own files come before those of its subfolders.
    EXPECT_EQ(found[1], (CollectedMedia{(root_ / "sub" / "deep.flac").string(), "sub"}));
    EXPECT_EQ(found[2], (CollectedMedia{(root_ / "sub" / "inner" / "cover.JPG").string(),
                                        (fs::path("sub") / "inner").string()}));
}

TEST_F(CollectMedia, MissingEmptyAndRepeatedPathsAreLeftOut) {
    touch("a.mp3");
    const std::string file = (root_ / "a.mp3").string();
    // Of the five paths one is kept. The one with "." names the same file in another spelling and
    // is dropped as a repeat, and the first spelling stays. "notes.txt" is not created in this
    // test.
    const auto found = collect_media_paths({"", (root_ / "missing.mp3").string(), file,
                                            (root_ / "." / "a.mp3").string(), (root_ / "notes.txt").string()});
    EXPECT_EQ(found, (std::vector<CollectedMedia>{{file, ""}}));
    // Within one call only: the same folder twice adds its files once.
    EXPECT_EQ(collect_media_paths({root_.string(), root_.string()}).size(), 1u);
}

TEST(SupportedMedia, WildcardIsSortedAndComplete) {
    EXPECT_EQ(SUPPORTED_MEDIA_EXTENSIONS.size(), 45u);
    // rfind with position 0 can match at the start alone, so a result of 0 means the text begins
    // with this prefix.
    EXPECT_EQ(SUPPORTED_MEDIA_WILDCARD.rfind("*.3g2;*.3gp;*.aac", 0), 0u);
    EXPECT_TRUE(SUPPORTED_MEDIA_WILDCARD.ends_with("*.wma;*.wmv"));
    EXPECT_TRUE(is_supported_media_path("/x/Song.FLAC"));
    EXPECT_TRUE(is_supported_media_path("album.cue"));
    EXPECT_FALSE(is_supported_media_path("notes.txt"));
    // The extension needs its dot: a bare "flac" is a file name without one.
    EXPECT_FALSE(is_supported_media_path("flac"));
}

}  // namespace
}  // namespace tovrelle
