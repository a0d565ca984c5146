// The resident probe helper against plain ffprobe: the same records for every
// kind of file the program meets, and ffprobe taking over when the helper
// hangs or dies.
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "scoped_environment.h"
#include "core/media/parallel_probe.h"
#include "core/media/probe.h"
#include "core/media/probe_worker.h"
#include "core/base/text_utils.h"
#include "child_processes.h"
#include "polling.h"
#include "end_process.h"
#include "loopback_socket.h"
#include "stand_in.h"
#include "test_media.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

// Gives the helper an absolute name: it refuses relative ones such as "album.flac", as
// HelperReadsLocalFilesOnly shows.
std::string abs_text(const fs::path& path) { return fs::absolute(path).string(); }

// Every field the probe fills, compared one by one so a failure names it.
void expect_same_record(const MediaMetadata& worker, const MediaMetadata& ffprobe, const std::string& what) {
    // EXPECT rather than ASSERT, so one run lists every differing field; `what` says which file or
    // which phase of a test the pair belongs to.
    EXPECT_EQ(worker.full_path, ffprobe.full_path) << what;
    EXPECT_EQ(worker.filename, ffprobe.filename) << what;
    EXPECT_EQ(worker.duration, ffprobe.duration) << what;
    EXPECT_EQ(worker.video_tracks, ffprobe.video_tracks) << what;
    EXPECT_EQ(worker.audio_tracks, ffprobe.audio_tracks) << what;
    EXPECT_EQ(worker.subtitle_tracks, ffprobe.subtitle_tracks) << what;
    EXPECT_EQ(worker.video_codec, ffprobe.video_codec) << what;
    EXPECT_EQ(worker.audio_codec, ffprobe.audio_codec) << what;
    EXPECT_EQ(worker.width, ffprobe.width) << what;
    EXPECT_EQ(worker.height, ffprobe.height) << what;
    EXPECT_EQ(worker.has_video, ffprobe.has_video) << what;
    EXPECT_EQ(worker.is_image, ffprobe.is_image) << what;
    EXPECT_EQ(worker.format_tags, ffprobe.format_tags) << what;
    EXPECT_EQ(worker.has_cover_art, ffprobe.has_cover_art) << what;
    EXPECT_EQ(worker.source_format_name, ffprobe.source_format_name) << what;
    EXPECT_EQ(worker.has_embedded_cue, ffprobe.has_embedded_cue) << what;
    EXPECT_EQ(worker.embedded_cue_text, ffprobe.embedded_cue_text) << what;
    EXPECT_EQ(worker.embedded_chapters, ffprobe.embedded_chapters) << what;
    EXPECT_EQ(worker.get_summary(), ffprobe.get_summary()) << what;
}

// Each value the helper writes is the one ffprobe writes, with the same JSON
// type and text (ffprobe also prints decoder details the helper leaves out).
void expect_values_as_ffprobe(const Json& worker, const Json& ffprobe, const std::string& where) {
    // The type is compared before the value, so the string "1000" does not pass for the number
    // 1000. A failed ASSERT leaves only this level of the recursion; the caller goes on with its
    // next key or element.
    ASSERT_EQ(worker.type(), ffprobe.type()) << where;
    if (worker.is_object()) {
        // The walk follows the helper's keys, so a key that only ffprobe writes is accepted, while
        // a key that only the helper writes fails.
        for (const auto& item : worker.items()) {
            // This must come before the lookup in the next line: `ffprobe` is const, and indexing
            // a const object with a missing key is not allowed.
            ASSERT_TRUE(ffprobe.contains(item.key())) << where << "." << item.key() << " is not in ffprobe's report";
            expect_values_as_ffprobe(item.value(), ffprobe[item.key()], where + "." + item.key());
        }
        // Whole sections (tags, disposition) are never left out.
        for (const char* section : {"tags", "disposition", "streams", "chapters", "format"})
            EXPECT_EQ(worker.contains(section), ffprobe.contains(section)) << where << "." << section;
    } else if (worker.is_array()) {
        // Equal sizes are required before the loop, which indexes both arrays with the same i.
        // Elements are paired by position, so streams or chapters in another order fail too.
        ASSERT_EQ(worker.size(), ffprobe.size()) << where;
        for (size_t i = 0; i < worker.size(); ++i)
            expect_values_as_ffprobe(worker[i], ffprobe[i], where + "[" + std::to_string(i) + "]");
    } else {
        EXPECT_EQ(worker, ffprobe) << where;
    }
}

// The reference side of the comparisons: with no helper path given, each file is read by ffprobe
// itself.
FileProber ffprobe_only() { return FileProber(std::chrono::seconds(FFPROBE_TIMEOUT_SECONDS), std::nullopt); }

// Each call builds a new prober with its own helpers, so the started_count() a test reads covers
// only the files it sent through that prober.
FileProber with_helper(std::chrono::milliseconds timeout = std::chrono::seconds(FFPROBE_TIMEOUT_SECONDS)) {
    const auto helper = find_probe_worker();
    // Throwing matters here: passing the empty result on would give a prober like ffprobe_only(),
    // and the tests would compare ffprobe with itself.
    if (!helper) throw std::runtime_error("the probe helper is not built beside the tests");
    return FileProber(timeout, helper);
}

// Binary mode keeps the bytes of the cut FLAC and the line ends as given. The stream is a
// temporary, closed at the end of the statement, so the file is complete when the function
// returns; empty text still creates a file.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// One row of the MEDIA table: a file made by SetUpTestSuite and what its record must show. An
// unreadable file has an empty summary and both flags false.
struct MediaCase {
    const char* name;
    bool readable;                 // ffprobe answers with a report
    const char* summary;           // what the lists show
    bool cover, embedded_cue;
};

// Builds the media files once per suite and shares them through the static folder_. Tests may add
// files to the folder but must leave the ones listed in MEDIA unchanged, because later tests of
// the suite read them again.
class ProbeWorkerMatrix : public ::testing::Test {
protected:
    // GoogleTest runs this once before the first test of a suite. HangingHelper inherits it and is
    // a suite of its own, so it gets its own set of files.
    static void SetUpTestSuite() {
        folder_ = new TempFolder("tovrelle_probe_worker");
        const TempFolder& f = *folder_;
        test::make_tone_with_cover(f / "tagged cover.mp3", 1.0);

        // Cue times are minutes:seconds:frames, so 00:01:00 puts the second track at one second,
        // inside the three-second tone. The accented title checks that text beyond ASCII comes out
        // the same from both programs.
        const std::string sheet = "FILE \"album.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Été\"\n"
                                  "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n";
        test::run_ffmpeg({"-f", "lavfi", "-i", "sine=duration=3", "-metadata", "CUESHEET=" + sheet,
                          "-metadata", "album=Tones", abs_text(f / "album.flac")});
        // Cut inside the audio frames: a download that stopped half-way.
        const auto whole = fs::file_size(f / "album.flac");
        // Only the first half of the bytes is copied. The tags stand at the start of a FLAC file,
        // so the cut copy still has its cue sheet, and its MEDIA row expects a readable file with
        // an embedded cue.
        std::ifstream in(f / "album.flac", std::ios::binary);
        std::string half(whole / 2, '\0');
        in.read(half.data(), static_cast<std::streamsize>(half.size()));
        write_text(f / "truncated.flac", half);

        // With a time base of 1/1000 the limits are milliseconds: two chapters of one second each,
        // which together fill the two-second tone made below.
        write_text(f / "chapters.txt", ";FFMETADATA1\ntitle=Book\nartist=Reader\n"
                                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n");
        // Input 0 gives the sound and input 1, the text file, gives the tags and chapters. The
        // file has no cue sheet; its chapters are what make MEDIA expect an embedded cue for it.
        test::run_ffmpeg({"-f", "lavfi", "-i", "sine=duration=2", "-i", abs_text(f / "chapters.txt"),
                          "-map", "0:a", "-map_metadata", "1", "-map_chapters", "1", "-c:a", "aac",
                          abs_text(f / "book.m4b")});

        test::write_srt(f / "subs.srt", 1);
        // Five inputs become five streams: a picture, two tones and the same subtitles twice.
        // Languages and dispositions differ between streams of one kind, so a helper that mixed up
        // two streams or dropped a flag would give a different report.
        test::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1",
                          "-f", "lavfi", "-i", "sine=duration=1", "-f", "lavfi", "-i", "sine=duration=1:frequency=600",
                          "-i", abs_text(f / "subs.srt"), "-i", abs_text(f / "subs.srt"),
                          "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-map", "4",
                          "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-c:s", "mov_text",
                          "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=fre",
                          "-metadata:s:a:1", "title=Commentary", "-metadata:s:s:0", "language=ger",
                          "-metadata:s:s:1", "language=spa", "-disposition:a:0", "default",
                          "-disposition:a:1", "comment", "-disposition:s:0", "forced",
                          "-disposition:s:1", "hearing_impaired", abs_text(f / "two audio.mp4")});

        // Besides being a row of MEDIA, this is the file on which the HangingHelper tests make the
        // helper hang.
        test::make_video_with_tracks(f / "film.mkv", 1.0);
        test::make_image(f / "picture.png", 48, 32);
        // Two files that ffprobe cannot read, one without any bytes and one whose content does not
        // match its extension. They show that a failed file gives the same record both ways and
        // does not cost the helper its life.
        write_text(f / "empty.mp3", "");
        write_text(f / "notes.mp4", "This is a text file, not a film.\n");
    }
    static void TearDownTestSuite() {
        // Pairs with the `new` in SetUpTestSuite, which runs again for the next suite that uses
        // this fixture.
        delete folder_;
        folder_ = nullptr;
    }
    // Usable only while the suite runs, since folder_ is null before SetUpTestSuite and after
    // TearDownTestSuite. The file need not exist yet: some tests use this to name a copy they are
    // about to make.
    static fs::path path(const char* name) { return folder_->path() / name; }

    static TempFolder* folder_;
};

TempFolder* ProbeWorkerMatrix::folder_ = nullptr;

// The expected values follow from how SetUpTestSuite makes the files, such as 64x48 with two
// sounds and two subtitles. The cover picture of the MP3 sets only the cover flag; its summary
// stays "MP3", without a picture size.
const MediaCase MEDIA[] = {
    {"tagged cover.mp3", true, "MP3", true, false},
    {"album.flac", true, "FLAC", false, true},
    {"book.m4b", true, "AAC", false, true},
    {"two audio.mp4", true, "H264 (64x48) / 2x Audio / 2x Subtitles", false, false},
    {"film.mkv", true, "MPEG4 (160x120) / 2x Audio / 1x Subtitles", false, false},
    {"picture.png", true, "48x32 / PNG", false, false},
    {"empty.mp3", false, "", false, false},
    {"notes.mp4", false, "", false, false},
    {"truncated.flac", true, "FLAC", false, true},
};

// Sends the rows of MEDIA one after the other through a single prober, unreadable ones included.
// The final count of 1 therefore also shows that a file that cannot be read does not make the
// helper start again.
TEST_F(ProbeWorkerMatrix, SameRecordsAsFfprobe) {
    const FileProber helper = with_helper();
    const FileProber plain = ffprobe_only();
    for (const auto& media : MEDIA) {
        const std::string file = path(media.name).string();
        const MediaMetadata by_helper = helper.analyze(file);
        const MediaMetadata by_ffprobe = plain.analyze(file);
        expect_same_record(by_helper, by_ffprobe, media.name);
        // The cases really are what they claim, so equality is not of two blanks.
        EXPECT_EQ(by_helper.get_summary(), media.summary) << media.name;
        EXPECT_EQ(by_helper.has_cover_art, media.cover) << media.name;
        EXPECT_EQ(by_helper.has_embedded_cue, media.embedded_cue) << media.name;
    }
    // One helper answered them all, never falling back.
    EXPECT_EQ(helper.workers()->started_count(), 1u);
}

TEST_F(ProbeWorkerMatrix, ReportValuesAreWrittenAsFfprobeWritesThem) {
    // Asks the pool directly, below FileProber, because there a file the helper fails on would be
    // read by ffprobe and the kind of answer would be lost.
    ProbeWorkerPool pool(*find_probe_worker());
    for (const auto& media : MEDIA) {
        const ProbeWorkerAnswer answer = pool.ask(abs_text(path(media.name)), std::chrono::seconds(30));
        if (!media.readable) {
            // `failed` is an answer from a living helper that could not read the file.
            // `unanswered`, seen in AnswerLineWithoutBlankEndsTheHelperAtOnce, means that the
            // helper itself was given up.
            EXPECT_EQ(answer.kind, ProbeWorkerAnswer::Kind::failed) << media.name;
            continue;
        }
        // Stops the test on any other kind, since the next line parses the text as JSON.
        ASSERT_EQ(answer.kind, ProbeWorkerAnswer::Kind::report) << media.name;
        expect_values_as_ffprobe(Json::parse(answer.text), test::ffprobe_report(path(media.name)), media.name);
    }
}

TEST_F(ProbeWorkerMatrix, RecordsOfAFolderInOrderMatchOneByOneFfprobe) {
    std::vector<std::string> paths;
    for (const auto& media : MEDIA) paths.push_back(path(media.name).string());
    // Three threads share the nine files and may finish in any order. Comparing parallel[i] with
    // paths[i] below proves that the results come back in the order of the paths.
    const auto parallel = probe_files_in_order(with_helper(), paths, 3);
    const FileProber plain = ffprobe_only();
    for (size_t i = 0; i < paths.size(); ++i) expect_same_record(parallel[i], plain.analyze(paths[i]), paths[i]);
}

// A picture whose name looks like a numbered-sequence pattern is that one file.
TEST_F(ProbeWorkerMatrix, PictureNamesAreTakenLiterally) {
    // FFmpeg can read %03d in a picture name as a counter and look for frame000.png, frame001.png
    // and so on. None of these exist, so the summary can only come from the file with this literal
    // name.
    const auto picture = path("frame%03d.png");
    fs::copy_file(path("picture.png"), picture, fs::copy_options::overwrite_existing);
    const MediaMetadata meta = with_helper().analyze(picture.string());
    EXPECT_TRUE(meta.is_image);
    EXPECT_EQ(meta.get_summary(), "48x32 / PNG");
}

// The helpers this process started and that are still alive.
std::vector<pid_t> live_helpers() {
    std::vector<pid_t> found;
    // The prefix has 15 characters, the longest process name Linux keeps, so a longer program name
    // is cut to it. A zombie has already ended and only waits to be reaped, so it does not count
    // as alive.
    for (const auto& child : test::child_processes("tovrelle-probe-"))
        if (child.state != 'Z') found.push_back(child.pid);
    return found;
}

// The same media files, but with helpers that hang on film.mkv and answer for the others. This
// gives a test a moment when a helper is known to be busy.
class HangingHelper : public ProbeWorkerMatrix {
protected:
    // Set before the test body, because a child gets its environment when it starts. The value is
    // the absolute path, the form in which the helper is given its files.
    void SetUp() override { environment_.set("TOVRELLE_PROBE_WORKER_HANG_ON", abs_text(path("film.mkv"))); }

    testing::ScopedEnvironment environment_;
};

TEST_F(HangingHelper, FileItCannotAnswerInTimeGoesToFfprobeAndTheNextFileToANewHelper) {
    // The short limit makes the hang cost about 1.5 seconds instead of the full probe time.
    const FileProber helper = with_helper(std::chrono::milliseconds(1500));
    expect_same_record(helper.analyze(path("album.flac").string()), ffprobe_only().analyze(path("album.flac").string()),
                       "before");
    expect_same_record(helper.analyze(path("film.mkv").string()), ffprobe_only().analyze(path("film.mkv").string()),
                       "hanging");
    // Checked without polling: the hanging helper must already be gone when analyze() returns its
    // record.
    EXPECT_TRUE(live_helpers().empty()) << "the hanging helper is ended";
    expect_same_record(helper.analyze(path("book.m4b").string()), ffprobe_only().analyze(path("book.m4b").string()),
                       "after");
    // The first helper read album.flac and hung on film.mkv; the second read book.m4b.
    EXPECT_EQ(helper.workers()->started_count(), 2u);
}

TEST_F(HangingHelper, HelperKilledInTheMiddleOfAFileLosesNothing) {
    const FileProber helper = with_helper();  // 30 s: only the kill can end the wait early
    // launch::async is required: a deferred call would not run before get(), and no helper would
    // show up to be killed. The future is declared after `helper`, so it is destroyed first and
    // its thread cannot outlive the prober.
    auto hanging = std::async(std::launch::async, [&] { return helper.analyze(path("film.mkv").string()); });
    std::vector<pid_t> helpers;
    // The condition also stores the list it looked at, so `helpers` holds the very processes that
    // ended the wait.
    ASSERT_TRUE(test::wait_until([&] { return !(helpers = live_helpers()).empty(); })) << "no helper started";
    ASSERT_EQ(helpers.size(), 1u);
    ASSERT_TRUE(testing::end_process_now(helpers.front()));
    // get() returns the record ffprobe made after the helper's death, so the caller sees no error
    // for the file in hand.
    expect_same_record(hanging.get(), ffprobe_only().analyze(path("film.mkv").string()), "killed");
    expect_same_record(helper.analyze(path("two audio.mp4").string()),
                       ffprobe_only().analyze(path("two audio.mp4").string()), "next");
    // One helper was killed on film.mkv and one more was started for the next file.
    EXPECT_EQ(helper.workers()->started_count(), 2u);
}

TEST_F(ProbeWorkerMatrix, IdleHelperThatDiedIsReplaced) {
    const FileProber helper = with_helper();
    // The record is not needed: the call is there to start a helper and leave it idle.
    helper.analyze(path("album.flac").string());
    const auto idle = helper.workers()->idle_worker_ids();
    ASSERT_EQ(idle.size(), 1u);
    // No request is under way, so nobody is reading from the helper when it dies. The loss has to
    // be dealt with when the next file is sent.
    ASSERT_TRUE(testing::end_process_now(idle.front()));
    expect_same_record(helper.analyze(path("book.m4b").string()), ffprobe_only().analyze(path("book.m4b").string()),
                       "after the death");
    expect_same_record(helper.analyze(path("film.mkv").string()), ffprobe_only().analyze(path("film.mkv").string()),
                       "next");
    // The dead helper and one replacement, which read both later files.
    EXPECT_EQ(helper.workers()->started_count(), 2u);
}

// `count` copies of one tone, each a file of its own to read.
std::vector<std::string> copies_of(const fs::path& source, const fs::path& folder, int count) {
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        // Gives copy0.flac, copy1.flac and so on. The names differ, so a record can be matched to
        // its path.
        const fs::path copy = folder / ("copy" + std::to_string(i) + source.extension().string());
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        paths.push_back(copy.string());
    }
    return paths;
}

// More probe threads than the helper limit, or than files: the helpers
// started stay within both, and every file is read by one of them.
TEST_F(ProbeWorkerMatrix, HelpersStartedNeverExceedTheLimitNorTheFiles) {
    EXPECT_LE(default_probe_workers(), MAX_PROBE_HELPERS);
    const MediaMetadata reference = ffprobe_only().analyze(path("album.flac").string());
    // With 3 files and 15 threads the files are the tighter bound, so at most 3 helpers may start.
    // With 24 files there is work for all the threads, and MAX_PROBE_HELPERS comes into play.
    for (const int files : {3, 24}) {
        const auto paths = copies_of(path("album.flac"), folder_->path() / ("copies" + std::to_string(files)), files);
        const FileProber helper = with_helper();
        const auto records = probe_files_in_order(helper, paths, 15);
        ASSERT_EQ(records.size(), paths.size());
        for (size_t i = 0; i < records.size(); ++i) {
            // The copies differ from the reference in name and path, so whole records cannot be
            // compared. The name proves the order, the summary and duration prove the reading.
            EXPECT_EQ(records[i].filename, fs::path(paths[i]).filename().string());
            EXPECT_EQ(records[i].get_summary(), reference.get_summary()) << paths[i];
            EXPECT_EQ(records[i].duration, reference.duration) << paths[i];
        }
        const size_t most = std::min<size_t>(MAX_PROBE_HELPERS, static_cast<size_t>(files));
        // Without this lower bound the test would also pass if ffprobe had read everything, as the
        // upper limits hold for zero helpers.
        EXPECT_GE(helper.workers()->started_count(), 1u) << files << " files";
        EXPECT_LE(helper.workers()->started_count(), most) << files << " files";
        // started_count() covers the whole life of the pool, the peak covers helpers running at
        // the same time, and live_helpers() asks the system instead of the pool's own books.
        EXPECT_LE(helper.workers()->peak_running_count(), most) << files << " files";
        EXPECT_LE(live_helpers().size(), most) << files << " files";
    }
}

// Helpers with nothing to read end after the idle time; the next file
// starts one again and is read as before.
TEST_F(ProbeWorkerMatrix, IdleHelpersEndAndTheNextFileStartsOneAgain) {
    // The helper limit stays as usual; only the idle time is cut to 300 ms so that retirement can
    // be waited for.
    const ProbeHelperLimits limits{MAX_PROBE_HELPERS, std::chrono::milliseconds(300)};
    const FileProber helper(std::chrono::seconds(FFPROBE_TIMEOUT_SECONDS), find_probe_worker(), limits);
    std::vector<std::string> paths;
    for (const auto& media : MEDIA) paths.push_back(path(media.name).string());
    const auto records = probe_files_in_order(helper, paths, 4);
    const FileProber plain = ffprobe_only();
    for (size_t i = 0; i < paths.size(); ++i) expect_same_record(records[i], plain.analyze(paths[i]), paths[i]);
    // Makes sure there was something to retire: with no helper started, the wait for zero running
    // ones would succeed at once.
    ASSERT_GE(helper.workers()->started_count(), 1u);

    ASSERT_TRUE(test::wait_until([&] { return helper.workers()->running_count() == 0; }))
        << "helpers still running: " << helper.workers()->running_count();
    EXPECT_TRUE(live_helpers().empty()) << "a retired helper is ended and reaped";

    // Taken when no helper runs any more, so reading one further file must raise the count by
    // exactly one.
    const size_t started = helper.workers()->started_count();
    expect_same_record(helper.analyze(path("book.m4b").string()), plain.analyze(path("book.m4b").string()),
                       "after retirement");
    EXPECT_EQ(helper.workers()->started_count(), started + 1) << "a helper, not ffprobe, read it";
    EXPECT_TRUE(test::wait_until([&] { return helper.workers()->running_count() == 0 && live_helpers().empty(); }))
        << "the restarted helper retires in turn";
}

// With every helper busy, a request waits for one to be free rather than
// starting another: here the only one hangs, and the second file is read
// once the hanging one is given up.
TEST_F(HangingHelper, AtTheLimitARequestWaitsForAHelperToBeFree) {
    // One helper at most. The idle time of 60 seconds is far longer than the test needs, so the
    // first helper ends because of the hang and not by retiring.
    const ProbeHelperLimits one{1, std::chrono::seconds(60)};
    const FileProber helper(std::chrono::milliseconds(1500), find_probe_worker(), one);
    auto hanging = std::async(std::launch::async, [&] { return helper.analyze(path("film.mkv").string()); });
    // Waiting here lets film.mkv take the only place before album.flac is asked for. In the other
    // order both would be read without any waiting.
    ASSERT_TRUE(test::wait_until([&] { return !live_helpers().empty(); })) << "no helper started";
    auto waiting = std::async(std::launch::async, [&] { return helper.analyze(path("album.flac").string()); });
    expect_same_record(hanging.get(), ffprobe_only().analyze(path("film.mkv").string()), "hanging");
    expect_same_record(waiting.get(), ffprobe_only().analyze(path("album.flac").string()), "waiting");
    EXPECT_EQ(helper.workers()->started_count(), 2u) << "the second file went to a fresh helper";
    // Two helpers were started but never two at once: the second came only after the first had
    // been given up.
    EXPECT_EQ(helper.workers()->peak_running_count(), 1u);
}

// Stopping the prober also releases a request that waits for a helper.
TEST_F(HangingHelper, StoppingReleasesARequestWaitingForAHelper) {
    const ProbeHelperLimits one{1, std::chrono::seconds(60)};
    // Keeps the full probe time, unlike the test before. The 20-second waits below are shorter, so
    // a request that ended only at its own time limit would fail them.
    const FileProber helper(std::chrono::seconds(FFPROBE_TIMEOUT_SECONDS), find_probe_worker(), one);
    auto hanging = std::async(std::launch::async, [&] { return helper.analyze(path("film.mkv").string()); });
    ASSERT_TRUE(test::wait_until([&] { return !live_helpers().empty(); })) << "no helper started";
    auto waiting = std::async(std::launch::async, [&] { return helper.analyze(path("album.flac").string()); });
    // The second thread may or may not have asked for a helper by now. Both orders must end the
    // same way, because a stopped prober leaves a later request unread too.
    helper.stop();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    ASSERT_EQ(hanging.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(waiting.get().probe_error.empty()) << "left unread, as every probe of a stopped prober";
    EXPECT_FALSE(hanging.get().probe_error.empty());
    // The waiting request did not get a helper of its own on being released.
    EXPECT_EQ(helper.workers()->started_count(), 1u);
}

TEST(ProbeWorkerProgram, HelperThatCannotRunIsNotStartedAgain) {
    TempFolder folder("tovrelle_probe_worker_broken");
    test::make_tone(folder / "tone.wav", 0.5);
    test::make_tone(folder / "tone.flac", 0.5);
    // What the dynamic loader does when a library is missing.
    const auto broken = test::write_stand_in(folder / "helper", {"exit 127"});
    const FileProber prober(std::chrono::seconds(30), broken);
    EXPECT_EQ(prober.analyze((folder / "tone.wav").string()).get_summary(), "PCM_S16LE");
    EXPECT_EQ(prober.analyze((folder / "tone.flac").string()).get_summary(), "FLAC");
    EXPECT_EQ(prober.workers()->started_count(), 1u);
}

TEST(ProbeWorkerProgram, MissingHelperLeavesProbingToFfprobe) {
    TempFolder folder("tovrelle_probe_worker_missing");
    test::make_tone(folder / "tone.wav", 0.5);
    // Nothing exists at this path, so no process comes to life. The count stays 0, which shows
    // that it counts only helpers that did start.
    const FileProber prober(std::chrono::seconds(30), folder / "no-such-helper");
    const MediaMetadata meta = prober.analyze((folder / "tone.wav").string());
    EXPECT_EQ(meta.get_summary(), "PCM_S16LE");
    EXPECT_EQ(prober.workers()->started_count(), 0u);
}

// A TCP port on this computer that accepts and never answers: a helper
// reading an address would connect here.
class LocalListener {
public:
    // Throws when it cannot listen, for otherwise was_reached() would report no connection simply
    // because none was possible. Connections are not accepted, so one that arrives stays queued
    // and was_reached() keeps seeing it.
    LocalListener() : socket_(testing::open_loopback_socket()) {
        if (socket_ == testing::NO_SOCKET || ::listen(socket_, 4) != 0)
            throw std::runtime_error("no local listening socket");
        port_ = testing::local_port(socket_);
    }
    ~LocalListener() { testing::close_socket(socket_); }
    int port() const { return port_; }
    // Whether a connection is waiting to be accepted now.
    bool was_reached() const { return testing::wait_readable(socket_, 0); }

private:
    testing::SocketHandle socket_;
    int port_ = 0;
};

// The helper opens local files and nothing else: addresses, its own input,
// joined inputs and relative names are refused before anything is read,
// while local files whose names look like such things are read as files.
TEST_F(ProbeWorkerMatrix, HelperReadsLocalFilesOnly) {
    ProbeWorkerPool pool(*find_probe_worker());
    const LocalListener listener;
    const std::string tone = abs_text(path("album.flac"));
    // The joined and partial inputs are built from the readable album.flac, so a refusal can only
    // come from the form of the name. The same holds for "album.flac" and "file:album.flac", which
    // are relative.
    const std::vector<std::string> refused = {
        "http://127.0.0.1:" + std::to_string(listener.port()) + "/x.mp3",
        "tcp://127.0.0.1:" + std::to_string(listener.port()),
        "pipe:0",
        "concat:" + tone + "|" + tone,
        "subfile,,start,0,end,0,,:" + tone,
        "album.flac",
        "file:album.flac",
        "",
    };
    for (const auto& name : refused) {
        const ProbeWorkerAnswer answer = pool.ask(name, std::chrono::seconds(30));
        EXPECT_EQ(answer.kind, ProbeWorkerAnswer::Kind::failed) << name;
        // Looked at after the answer has come, when the helper is done with the name and any
        // connection it made would already be queued.
        EXPECT_FALSE(listener.was_reached()) << name;
    }
    // Still the same helper: nothing it was given disturbed it.
    EXPECT_EQ(pool.ask(tone, std::chrono::seconds(30)).kind, ProbeWorkerAnswer::Kind::report);
    // The eight refusals and the report all came from one process.
    EXPECT_EQ(pool.started_count(), 1u);

    const FileProber helper = with_helper();
    const FileProber plain = ffprobe_only();
    // The first name starts like a command-line option, the second has letters beyond ASCII. The
    // names are only file names: path() puts the folder in front before they are used.
    std::vector<std::string> local_names = {"-i.flac", "Été à l'œil.flac"};
#ifndef _WIN32
    // Windows file names cannot hold ':' or '|': there, no local file can be named like an address.
    local_names.insert(local_names.end(),
                       {"http:x.flac", "pipe:0.flac", "concat:album.flac|album.flac", "file:album.flac"});
#endif
    for (const auto& name : local_names) {
        const fs::path local = path(name.c_str());
        fs::copy_file(path("album.flac"), local, fs::copy_options::overwrite_existing);
        const MediaMetadata by_helper = helper.analyze(local.string());
        // These three values are known from how album.flac was made: a three-second tone with the
        // album tag "Tones". They rule out a match between two empty records.
        EXPECT_EQ(by_helper.get_summary(), "FLAC") << name;
        EXPECT_NEAR(by_helper.duration, 3.0, 0.1) << name;
        EXPECT_EQ(by_helper.format_tags.value("album", ""), "Tones") << name;
        expect_same_record(by_helper, plain.analyze(local.string()), name);
    }
    EXPECT_EQ(helper.workers()->started_count(), 1u) << "every local name was answered by the helper";
}

// An answer line with no blank in it is no header: the helper is taken for
// dead at once instead of being waited for, and no pointer is formed past the
// line while reading it (the sanitizer build checks that).
TEST(ProbeWorkerProgram, AnswerLineWithoutBlankEndsTheHelperAtOnce) {
    TempFolder folder("tovrelle_probe_worker_garbled");
    test::make_tone(folder / "tone.wav", 0.5);
    ProbeWorkerPool pool(test::write_stand_in(folder / "garbled-helper", {"stdout reportwithoutcount", "hang"}));
    // The limit of ten minutes leaves no doubt: a pool that waited for more output would hold the
    // test far too long to go unnoticed.
    const ProbeWorkerAnswer answer = pool.ask(abs_text(folder / "tone.wav"), std::chrono::seconds(600));
    EXPECT_EQ(answer.kind, ProbeWorkerAnswer::Kind::unanswered);
    // Zombies are not filtered out here as they are in live_helpers(), so an ended but unreaped
    // helper would fail this.
    EXPECT_TRUE(test::child_processes("garbled-helper").empty()) << "the garbled helper is ended and reaped";
}

}  // namespace
}  // namespace tovrelle
