// An album image split into tagged tracks through the batch, lossy and
// lossless, with the lossless tracks checked sample by sample.
#include <gtest/gtest.h>

#include "batch_test_support.h"

namespace tovrelle {
namespace {

using test::BatchEvent;
using test::BatchEventLog;
using test::TempFolder;

constexpr int SAMPLE_RATE = 44100;  // 1/75 s is 588 samples
// With SAMPLE_RATE this makes 44100 * 4 = 176400 bytes per second of decoded PCM. The byte offsets
// in the lossless check hold only while the image is stereo and 16-bit.
constexpr int BYTES_PER_SAMPLE_FRAME = 2 * 2;  // stereo, 16 bits

// Track starts on whole cue frames that are also whole milliseconds.
const char* const ALBUM_CUE = R"(REM GENRE "Progressive Rock"
REM DATE 1999
REM COMMENT "made by the test"
PERFORMER "The Band"
TITLE "Live: Paris"
FILE "album.wav" WAVE
  TRACK 01 AUDIO
    TITLE "Intro?"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Second Song"
    PERFORMER "Guest Singer"
    INDEX 00 00:01:00
    INDEX 01 00:01:15
  TRACK 03 AUDIO
    TITLE "Finale"
    INDEX 00 00:02:15
    INDEX 01 00:02:30
)";

// What one output track should look like. The stem has characters such as '?' already replaced by
// '_', while the title keeps the text of the sheet. Each end_ms must equal the next start_ms, or
// the joined tracks could not add up to the image.
struct ExpectedTrack {
    std::string file_stem;
    std::string title;
    std::string artist;
    long long start_ms;
    long long end_ms;
};

// Starts come from INDEX 01 at 75 cue frames per second: 00:01:15 is 1000 + 15 * 1000 / 75 = 1200
// ms, and 00:02:30 is 2400 ms. The INDEX 00 stretch stays with the track before it. The last end
// is the 3 s length of the image. Tracks without their own PERFORMER take the album's.
const std::vector<ExpectedTrack> EXPECTED_TRACKS = {
    {"01 - Intro_", "Intro?", "The Band", 0, 1200},
    {"02 - Second Song", "Second Song", "Guest Singer", 1200, 2400},
    {"03 - Finale", "Finale", "The Band", 2400, 3000},
};

// Raw 16-bit PCM of a file, decoded by the system's ffmpeg.
std::string decoded_pcm(const std::filesystem::path& path, const std::filesystem::path& scratch) {
    // The scratch name depends on the stem alone, so two inputs with the same stem would share one
    // raw file. The callers pass "album" and the numbered track stems, which all differ.
    const auto raw = scratch / (path.stem().string() + ".pcm");
    // s16le output has no header, so the size of the file is exactly its sample frames times four
    // bytes, and comparing the bytes compares only audio.
    test::run_ffmpeg({"-i", std::filesystem::absolute(path).string(), "-f", "s16le", "-c:a", "pcm_s16le",
                      raw.string()});
    return test::read_bytes(raw);
}

// A sheet whose tracks are whole files: the album lasts the sum of its
// files, and each file is judged (and its progress counted) on its own length.
TEST(BatchAlbum, OneTrackPerFileConvertsEachFileWholeAgainstItsOwnLength) {
    TempFolder folder("tovrelle_batch_album_files");
    std::string sheet = "PERFORMER \"The Band\"\nTITLE \"Three Files\"\n";
    for (int number = 1; number <= 3; ++number) {
        const std::string name = "part" + std::to_string(number) + ".wav";
        test::run_ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "6",
                          std::filesystem::absolute(folder / name).string()});
        // Each INDEX 01 is counted from the start of its own FILE, so all three tracks start at
        // zero and no track has a cut inside a file.
        sheet += "FILE \"" + name + "\" WAVE\n  TRACK 0" + std::to_string(number) +
                 " AUDIO\n    TITLE \"Part " + std::to_string(number) + "\"\n    INDEX 01 00:00:00\n";
    }
    test::write_text(folder / "album.cue", sheet);
    // The parts must be on disk before the sheet is analysed, because the album's duration is the
    // sum of theirs: 3 * 6 s = 18 s.
    const MediaMetadata album = FileProber().analyze(std::filesystem::absolute(folder / "album.cue").string());
    ASSERT_TRUE(album.cue_sheet) << album.cue_error;
    ASSERT_NEAR(album.duration, 18.0, 0.1);

    BatchEventLog log;
    BatchConversionManager manager({album}, "mp3", test::job_settings("mp3"), {}, 2, OUTPUT_POLICY_RENAME, true,
                                   false, log.job_callback(), log.batch_callback(), log.complete_callback());
    manager.start();
    manager.wait();
    const auto jobs = manager.jobs();
    ASSERT_EQ(jobs.size(), 3u);
    for (const BatchJob& job : jobs) {
        SCOPED_TRACE(job.output_path.string());
        EXPECT_EQ(job.state, JobState::done) << job.outcome.message;
        ASSERT_TRUE(std::filesystem::is_regular_file(job.output_path));
        // An output that took in more than its own part would be far from 6 s. The 0.3 s margin
        // leaves room for the padding an MP3 encoder adds.
        EXPECT_NEAR(test::report_duration(test::ffprobe_report(job.output_path)), 6.0, 0.3);
    }
    ASSERT_EQ(log.completions().size(), 1u);
    EXPECT_EQ(log.completions()[0].done, 3);
}

TEST(BatchAlbum, CueSheetSplitsIntoTaggedMp3AndSampleExactFlacTracks) {
    TempFolder folder("tovrelle_batch_album");
    // Noise, so that any shift of a boundary changes the joined samples.
    const auto image = folder / "album.flac";
    // The fixed seed gives the same noise on each run. Two channels and s16 samples match
    // BYTES_PER_SAMPLE_FRAME, so decoding to s16le later needs no conversion that could alter a
    // sample.
    test::run_ffmpeg({"-f", "lavfi", "-i",
                      "anoisesrc=color=white:amplitude=0.5:seed=7:sample_rate=44100:duration=3", "-ac", "2",
                      "-sample_fmt", "s16", std::filesystem::absolute(image).string()});
    // The sheet names the WAV the album was ripped to; the FLAC beside it is found by its stem.
    test::write_text(folder / "album.cue", ALBUM_CUE);

    const MediaMetadata album = test::album_item(folder / "album.cue");
    MediaMetadata lossless = album;
    // The same album goes into the batch twice. Only this copy carries an override, so three jobs
    // follow the batch's mp3 and three become flac.
    lossless.choices.output_override = read_output_override(Json{{"format", "flac"}, {"settings", test::job_settings("flac")}});

    BatchEventLog log;
    BatchConversionManager manager({album, lossless}, "mp3", test::job_settings("mp3"), {}, 2,
                                   OUTPUT_POLICY_RENAME, true, false, log.job_callback(), log.batch_callback(),
                                   log.complete_callback());
    manager.start();
    manager.wait();

    const auto completion = log.completions();
    ASSERT_EQ(completion.size(), 1u);
    EXPECT_EQ(completion[0].done, 6);
    // The ':' of the album title becomes '_' in the folder name, while the album tag checked below
    // keeps it. Both formats share this folder and differ only by extension.
    const auto album_folder = std::filesystem::absolute(folder.path()) / "Live_ Paris";
    EXPECT_EQ(completion[0].primary_output_dir, album_folder);

    const auto jobs = manager.jobs();
    ASSERT_EQ(jobs.size(), 6u);
    for (const std::string extension : {"mp3", "flac"}) {
        for (size_t i = 0; i < EXPECTED_TRACKS.size(); ++i) {
            const ExpectedTrack& track = EXPECTED_TRACKS[i];
            const auto path = album_folder / (track.file_stem + "." + extension);
            SCOPED_TRACE(path.string());
            // Jobs follow the order of the items, then of the tracks: 0 to 2 are the mp3 tracks
            // and 3 to 5 the flac ones, so flac track 2 is job 1 + 3 = 4.
            const BatchJob& job = jobs[i + (extension == "mp3" ? 0 : 3)];
            EXPECT_EQ(job.output_path, path);
            EXPECT_EQ(job.state, JobState::done) << job.outcome.message;
            ASSERT_TRUE(std::filesystem::is_regular_file(path));

            const Json report = test::ffprobe_report(path);
            EXPECT_EQ(test::report_tag(report, "track"), std::to_string(i + 1) + "/3");
            EXPECT_EQ(test::report_tag(report, "title"), track.title);
            EXPECT_EQ(test::report_tag(report, "artist"), track.artist);
            EXPECT_EQ(test::report_tag(report, "album"), "Live: Paris");
            EXPECT_EQ(test::report_tag(report, "album_artist"), "The Band");
            EXPECT_EQ(test::report_tag(report, "date"), "1999");
            EXPECT_EQ(test::report_tag(report, "genre"), "Progressive Rock");
            // The expected lengths are 1.2, 1.2 and 0.6 s. An MP3 frame of 1152 samples lasts
            // about 26 ms at 44100 Hz, so 0.06 s allows a little over two frames of padding.
            EXPECT_NEAR(test::report_duration(report), (track.end_ms - track.start_ms) / 1000.0, 0.06);
        }
    }

    // Lossless: each track holds exactly its cue span, and the tracks joined
    // are the image, sample for sample.
    const std::string source = decoded_pcm(image, folder.path());
    // 3 * 44100 * 4 = 529200 bytes. This has to hold before the substr calls below, whose offsets
    // are worked out from the same length.
    ASSERT_EQ(source.size(), static_cast<size_t>(3 * SAMPLE_RATE * BYTES_PER_SAMPLE_FRAME));
    std::string joined;
    for (const auto& track : EXPECTED_TRACKS) {
        SCOPED_TRACE(track.file_stem);
        const std::string pcm = decoded_pcm(album_folder / (track.file_stem + ".flac"), folder.path());
        // Multiplying by the rate before dividing keeps the result exact: 1200 * 44100 / 1000 =
        // 52920 sample frames, then * 4 = 211680 bytes. Scaling to bytes last keeps the offset on
        // a whole sample frame.
        const size_t start = static_cast<size_t>(track.start_ms * SAMPLE_RATE / 1000 * BYTES_PER_SAMPLE_FRAME);
        const size_t length =
            static_cast<size_t>((track.end_ms - track.start_ms) * SAMPLE_RATE / 1000 * BYTES_PER_SAMPLE_FRAME);
        ASSERT_EQ(pcm.size(), length) << "the track ends on its cue time";
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing hundreds of kilobytes of raw
        // PCM, which EXPECT_EQ would try to show.
        EXPECT_TRUE(pcm == source.substr(start, length)) << "the track starts on its cue time";
        joined += pcm;
    }
    EXPECT_TRUE(joined == source);
}


// The album's three tracks come before the plain file's job, so job numbers
// and list rows part: every event names the item that made its job.
TEST(BatchAlbum, EveryEventNamesTheItemThatMadeItsJob) {
    TempFolder folder("tovrelle_batch_album");
    test::run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3",
                      std::filesystem::absolute(folder / "album.flac").string()});
    test::write_text(folder / "album.cue", ALBUM_CUE);
    const MediaMetadata album = test::album_item(folder / "album.cue");
    // Nothing is written at this path and the item is built without probing, so its job is the one
    // that must end with input_missing.
    const MediaMetadata missing(std::filesystem::absolute(folder / "gone.wav").string());

    BatchEventLog log;
    BatchConversionManager manager({album, missing}, "mp3", test::job_settings("mp3"), {}, 2,
                                   OUTPUT_POLICY_RENAME, true, false, log.job_callback(), log.batch_callback(),
                                   log.complete_callback());
    // The list is read before start(), which shows that item_index is settled when the manager is
    // built: jobs 0 to 2 belong to item 0 and job 3 to item 1.
    const auto jobs = manager.jobs();
    ASSERT_EQ(jobs.size(), 4u);
    for (size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(jobs[i].item_index, i < 3 ? 0 : 1) << "job " << i;
    manager.start();
    manager.wait();

    for (const JobUpdate& update : log.job_updates()) {
        SCOPED_TRACE("job " + std::to_string(update.index));
        EXPECT_EQ(update.item_index, update.index < 3 ? 0 : 1);
        // All three tracks report the full_path of the album item, so a listener can match an
        // event to its list row by path as well as by item_index.
        EXPECT_EQ(update.input_path, update.index < 3 ? album.full_path : missing.full_path);
    }
    const auto gone = log.job_updates(3);
    // back() on an empty list is undefined, so the test must stop here if job 3 sent no update.
    // Its last update holds the final state.
    ASSERT_FALSE(gone.empty());
    EXPECT_EQ(gone.back().state, JobState::error);
    EXPECT_EQ(gone.back().outcome.kind, ErrorKind::input_missing);
    for (int track = 0; track < 3; ++track) EXPECT_EQ(log.job_updates(track).back().state, JobState::done);
    const auto completion = log.completions();
    ASSERT_EQ(completion.size(), 1u);
    // The missing file does not stop the album: three done and one error account for all four
    // jobs.
    EXPECT_EQ(completion[0].done, 3);
    EXPECT_EQ(completion[0].error, 1);
}

}  // namespace
}  // namespace tovrelle
