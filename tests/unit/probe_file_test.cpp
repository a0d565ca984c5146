// FileProber on files generated here with ffmpeg, and with stand-in ffprobe
// scripts for the failures a real ffprobe rarely shows (hangs, bad output).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/cue/cue.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/media/probe.h"
#include "test_media.h"
#include "stand_in.h"

namespace tovrelle {
namespace {

using test::TempFolder;

// Works for files that don't exist yet, as it only puts the working folder in front of a relative
// path. The tests use it both for ffmpeg's arguments and for the value they expect in `audio_ref`.
std::string abs_text(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).string();
}

// GoogleTest builds a new fixture object for each test, so the folder and both probers start
// fresh. The ffprobe override is set through a free function and isn't part of that object.
class FileProbe : public ::testing::Test {
protected:
    void TearDown() override { set_tool_path_override(MediaTool::ffprobe, std::nullopt); }

    // Replaces ffprobe by the stand-in, following `steps`, for this test.
    void use_stand_in_ffprobe(const std::vector<std::string>& steps) {
        set_tool_path_override(MediaTool::ffprobe, test::write_stand_in(folder_ / "ffprobe_stand_in", steps));
    }

    // Declared first and so destroyed last: the folder outlives both probers.
    TempFolder folder_{"tovrelle_probe"};
    FileProber prober_;
    // Stand-in ffprobe scripts only replace ffprobe, not the resident helper.
    FileProber ffprobe_only_{std::chrono::seconds(FFPROBE_TIMEOUT_SECONDS), std::nullopt};
};

// An MP3 cover is stored as a video stream, so the test checks that it sets `has_cover_art`
// without also making the song a video or an image.
TEST_F(FileProbe, Mp3WithEmbeddedCover) {
    const auto path = folder_ / "song.mp3";
    test::make_tone_with_cover(path, 1.0);
    const MediaMetadata meta = prober_.analyze(path.string());
    EXPECT_EQ(meta.audio_tracks.size(), 1u);
    EXPECT_TRUE(meta.video_tracks.empty()) << "the cover picture is not a track";
    EXPECT_FALSE(meta.has_video);
    EXPECT_FALSE(meta.is_image);
    EXPECT_TRUE(meta.has_cover_art);
    // MP3 audio is coded in whole frames, so the length can't be expected to be exactly one
    // second.
    EXPECT_NEAR(meta.duration, 1.0, 0.1);
    EXPECT_EQ(meta.source_format_name, "mp3");
    EXPECT_EQ(meta.format_tags.value("artist", ""), "Tester");
    EXPECT_EQ(meta.get_summary(), "MP3");
}

TEST_F(FileProbe, AttachedPictureBesideRealVideo) {
    // The cover is 32x32 and the film 160x120, so the size in the record shows which of the two
    // streams was taken for the video.
    const auto cover = folder_ / "cover.jpg";
    test::make_image(cover, 32, 32);
    const auto path = folder_ / "clip.mp4";
    // Inputs count from 0: test picture, sine, cover. The order of the -map options sets the order
    // of the output streams, so the cover becomes v:0 and stands before the real video v:1. A
    // prober that simply took the first video stream would report the cover.
    test::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=1",
                      "-f", "lavfi", "-i", "sine=duration=1", "-i", abs_text(cover),
                      "-map", "2:v", "-map", "0:v", "-map", "1:a",
                      "-c:v:0", "copy", "-c:v:1", "mpeg4", "-c:a", "aac",
                      "-disposition:v:0", "attached_pic", abs_text(path)});
    const MediaMetadata meta = prober_.analyze(path.string());
    // An ASSERT, because the next line indexes the vector and must not run on an empty one.
    ASSERT_EQ(meta.video_tracks.size(), 1u);
    EXPECT_EQ(meta.video_tracks[0].codec_name, "mpeg4");
    EXPECT_EQ(meta.width, 160);
    EXPECT_EQ(meta.height, 120);
    EXPECT_EQ(meta.video_codec, "mpeg4");
    EXPECT_TRUE(meta.has_cover_art);
    EXPECT_TRUE(meta.has_video);
    EXPECT_EQ(meta.get_summary(), "MPEG4 (160x120) / AAC");
}

TEST_F(FileProbe, VideoWithTwoAudioTracksAndASubtitle) {
    const auto path = folder_ / "film.mkv";
    test::make_video_with_tracks(path, 2.0);
    const MediaMetadata meta = prober_.analyze(path.string());
    ASSERT_EQ(meta.audio_tracks.size(), 2u);
    // `index` is the stream's number in the file, not its place in `audio_tracks`: the first audio
    // track has 1 and the subtitle 3, as the streams of all kinds share one count.
    EXPECT_EQ(meta.audio_tracks[0].index, 1);
    EXPECT_EQ(meta.audio_tracks[0].language, "eng");
    EXPECT_EQ(meta.audio_tracks[0].title, "Main");
    EXPECT_TRUE(meta.audio_tracks[0].is_default());
    // A track summary joins codec, language in capitals and the title in quotes.
    EXPECT_EQ(meta.audio_tracks[1].get_summary(), "AAC - FRE - \"Commentary\"");
    EXPECT_FALSE(meta.audio_tracks[1].is_default());
    ASSERT_EQ(meta.subtitle_tracks.size(), 1u);
    EXPECT_EQ(meta.subtitle_tracks[0].index, 3);
    EXPECT_FALSE(meta.has_cover_art);
    EXPECT_EQ(meta.get_default_audio_track()->index, 1);
    // With two audio tracks the summary gives a count; with a single one, as in clip.mp4 above, it
    // names the codec.
    EXPECT_EQ(meta.get_summary(), "MPEG4 (160x120) / 2x Audio / 1x Subtitles");
}

// A lone chapter divides nothing, so two is the smallest number that counts as an embedded cue.
TEST_F(FileProbe, TwoChaptersMakeAnEmbeddedCueOneDoesNot) {
    const auto tone = folder_ / "tone.wav";
    test::make_tone(tone, 4.0);
    // Writes an ffmpeg metadata file, muxes it with the tone and probes the result. Each chapter
    // lasts 2000 ms: for i = 1 it runs from 2000 to 4000 and is called "Part 2", so two chapters
    // just fill the 4 second tone.
    auto with_chapters = [&](const std::string& name, int chapters) {
        const auto metadata = folder_ / (name + ".txt");
        std::ofstream out(metadata);
        out << ";FFMETADATA1\ntitle=Book\n";
        for (int i = 0; i < chapters; ++i)
            out << "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" << i * 2000 << "\nEND=" << (i + 1) * 2000
                << "\ntitle=Part " << i + 1 << "\n";
        // Closed before ffmpeg starts, as buffered text might otherwise not be in the file yet.
        out.close();
        const auto path = folder_ / (name + ".mka");
        // Audio comes from input 0, the tone; tags and chapters come from input 1, the text file.
        test::run_ffmpeg({"-i", abs_text(tone), "-i", abs_text(metadata), "-map", "0:a",
                          "-map_metadata", "1", "-map_chapters", "1", "-c:a", "flac", abs_text(path)});
        return prober_.analyze(path.string());
    };

    const MediaMetadata two = with_chapters("two", 2);
    EXPECT_TRUE(two.has_embedded_cue);
    // Type and size are asserted first because the record is const: indexing a const JSON value
    // neither creates a missing element nor checks for it.
    ASSERT_TRUE(two.embedded_chapters.is_array());
    ASSERT_EQ(two.embedded_chapters.size(), 2u);
    EXPECT_EQ(two.embedded_chapters[1]["tags"]["title"], "Part 2");
    // The time is kept as text in seconds: 2000 ticks of 1/1000 s give "2.000000".
    EXPECT_EQ(two.embedded_chapters[1]["start_time"], "2.000000");
    EXPECT_EQ(two.format_tags.value("title", ""), "Book");

    const MediaMetadata one = with_chapters("one", 1);
    EXPECT_FALSE(one.has_embedded_cue);
    // With too few chapters the field stays null; it isn't an empty array.
    EXPECT_TRUE(one.embedded_chapters.is_null());
}

TEST_F(FileProbe, FlacCuesheetTagIsKept) {
    const auto path = folder_ / "album.flac";
    const std::string sheet =
        "FILE \"album.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n";
    test::run_ffmpeg({"-f", "lavfi", "-i", "sine=duration=2", "-metadata", "CUESHEET=" + sheet,
                      abs_text(path)});
    const MediaMetadata meta = prober_.analyze(path.string());
    // Written as CUESHEET but looked up as "cuesheet": the key is expected in lower case.
    EXPECT_TRUE(meta.format_tags.contains("cuesheet")) << meta.format_tags.dump();
    EXPECT_TRUE(meta.has_embedded_cue);
    // The text must come back unchanged, with its line breaks, indents and final newline.
    EXPECT_EQ(meta.embedded_cue_text, sheet);
}

TEST_F(FileProbe, PngIsAnImage) {
    const auto path = folder_ / "picture.png";
    test::make_image(path, 64, 48);
    const MediaMetadata meta = prober_.analyze(path.string());
    EXPECT_TRUE(meta.is_image);
    EXPECT_FALSE(meta.has_video);
    // An image puts the size before the codec, the reverse of the order used for a video.
    EXPECT_EQ(meta.get_summary(), "64x48 / PNG");
}

TEST_F(FileProbe, MissingFileGivesTheBlankRecordWithoutAnyProcess) {
    const auto marker = folder_ / "ran";
    use_stand_in_ffprobe({"touch " + test::step_path(marker), "exit 1"});
    const auto missing = folder_ / "gone.mp3";
    const MediaMetadata meta = prober_.analyze(missing.string());
    // Path and name are filled in even when nothing can be probed, so the row can still say which
    // file it stands for.
    EXPECT_EQ(meta.full_path, missing.string());
    EXPECT_EQ(meta.filename, "gone.mp3");
    EXPECT_TRUE(meta.audio_tracks.empty());
    EXPECT_EQ(meta.duration, 0.0);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "ffprobe must not run for a missing file";
    EXPECT_EQ(meta.probe_error, FILE_UNREADABLE_MESSAGE);
}

TEST_F(FileProbe, CueSheetProblemsMakeAnAlbumRowWithTheirReason) {
    // No audio file is made for these cases. The unreadable INDEX time is still reported ahead of
    // the absent a.wav, so a fault in the sheet's text comes before missing audio. `tracks` is
    // what the sheet keeps despite its error; a data track isn't counted.
    const struct {
        const char* name;
        const char* sheet;  // nullptr: "album.cue" is a folder, which cannot be read
        const char* error;
        size_t tracks;
    } cases[] = {
        {"unreadable", nullptr, "This cue sheet could not be read.", 0},
        {"several files, one missing",
         "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"b.wav\" WAVE\nTRACK 02 AUDIO\n"
         "INDEX 01 00:00:00\n",
         "Audio file referenced by the cue sheet not found: a.wav", 2},
        {"unreadable index time",
         "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 09:07:a\n",
         "Line 5 of the cue sheet has an unreadable INDEX time: INDEX 01 09:07:a", 2},
        {"only a data track", "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n",
         "This cue sheet contains no tracks.", 0},
        // A sheet is never the audio of a sheet: naming itself once recursed
        // until the program crashed.
        {"names itself", "FILE \"album.cue\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "The cue sheet names a cue sheet instead of an audio file: album.cue", 1},
        {"no tracks", "TITLE \"Empty\"\nFILE \"a.wav\" WAVE\n", "This cue sheet contains no tracks.", 0},
        {"missing audio", "FILE \"Missing Album.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "Audio file referenced by the cue sheet not found: Missing Album.flac", 1},
        {"no FILE line", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "Audio file referenced by the cue sheet not found: ?", 1},
    };
    for (const auto& c : cases) {
        // Each case has its own folder since the sheet is called album.cue every time. `name`
        // therefore has to be a valid folder name.
        const auto folder = folder_ / c.name;
        std::filesystem::create_directories(folder);
        const auto cue = folder / "album.cue";
        // The temporary stream is destroyed at the end of the statement, which writes and closes
        // the sheet before it is analyzed.
        if (c.sheet) std::ofstream(cue) << c.sheet;
        else std::filesystem::create_directories(cue);
        const MediaMetadata meta = prober_.analyze(cue.string());
        // Even a sheet that can't be read yields a `cue_sheet` object; the reason is in
        // `cue_error`.
        ASSERT_NE(meta.cue_sheet, nullptr) << c.name;
        EXPECT_EQ(meta.cue_error, c.error) << c.name;
        EXPECT_EQ(meta.cue_sheet->tracks.size(), c.tracks) << c.name;
        EXPECT_EQ(meta.duration, 0.0) << c.name;
        EXPECT_FALSE(meta.has_video || meta.is_image) << c.name;
    }
}

TEST_F(FileProbe, TwoCueSheetsNamingEachOtherAreBothErrorRows) {
    std::ofstream(folder_ / "one.cue") << "FILE \"two.cue\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    // The capitals check that the extension is recognized in either case. Where file names are
    // case-sensitive no ONE.CUE exists, yet the error is about naming a cue sheet, not about
    // missing audio.
    std::ofstream(folder_ / "two.cue") << "FILE \"ONE.CUE\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    for (const auto& [name, named] : {std::pair{"one.cue", "two.cue"}, std::pair{"two.cue", "ONE.CUE"}}) {
        const MediaMetadata meta = prober_.analyze((folder_ / name).string());
        ASSERT_NE(meta.cue_sheet, nullptr) << name;
        // The message quotes the name as the sheet spells it, not as the file is spelled on disk.
        EXPECT_EQ(meta.cue_error,
                  std::string("The cue sheet names a cue sheet instead of an audio file: ") + named);
    }
}

TEST_F(FileProbe, SheetNamingItselfStillFindsTheImageBesideIt) {
    // Shares its stem with album.cue. That match is enough to replace the sheet's reference to
    // itself, so no error remains.
    test::make_tone(folder_ / "album.flac", 1.0);
    std::ofstream(folder_ / "album.cue") << "FILE \"album.cue\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    const MediaMetadata meta = prober_.analyze((folder_ / "album.cue").string());
    ASSERT_NE(meta.cue_sheet, nullptr);
    EXPECT_EQ(meta.cue_error, "");
    EXPECT_EQ(meta.cue_sheet->audio_ref, abs_text(folder_ / "album.flac"));
}

// A FIFO would block the open for ever and a huge file would be read whole:
// neither is a cue sheet.
TEST_F(FileProbe, FifoAndHugeFileNamedCueAreUnreadableSheets) {
#ifndef _WIN32  // Windows has no named pipes in the file system
    const auto fifo = folder_ / "fifo.cue";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Should the reader block on the FIFO, this writer frees it, so a fault
    // fails the test instead of hanging it.
    std::atomic<bool> done{false};
    // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody reads, so this thread
    // never blocks. If a reader is waiting, the open succeeds and the close gives it end of file.
    std::thread writer([&] {
        while (!done) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    const MediaMetadata from_fifo = prober_.analyze(fifo.string());
    // Must precede the join, or the loop would never end. The join in turn precedes the ASSERT,
    // since leaving the test with a joinable thread would terminate the program.
    done = true;
    writer.join();
    ASSERT_NE(from_fifo.cue_sheet, nullptr);
    EXPECT_EQ(from_fifo.cue_error, "This cue sheet could not be read.");
#endif

    const auto huge = folder_ / "huge.cue";
    {
        // The inner scope closes the stream, so the text is on disk before the file is resized.
        std::ofstream out(huge);
        out << "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    }
    // Growing the file appends zero bytes and leaves the valid sheet at its start, so the size
    // alone can be the reason for refusing it.
    std::filesystem::resize_file(huge, CUE_MAX_FILE_BYTES + 1);
    const MediaMetadata from_huge = prober_.analyze(huge.string());
    ASSERT_NE(from_huge.cue_sheet, nullptr);
    EXPECT_EQ(from_huge.cue_error, "This cue sheet could not be read.");
    EXPECT_TRUE(from_huge.cue_sheet->tracks.empty());

    // One byte less is exactly the limit, which is still accepted, zero padding included. a.wav is
    // created now so that missing audio can't cause an error instead.
    std::filesystem::resize_file(huge, CUE_MAX_FILE_BYTES);
    test::make_tone(folder_ / "a.wav", 1.0);
    EXPECT_EQ(prober_.analyze(huge.string()).cue_error, "") << "1 MiB is still a sheet";
}

TEST_F(FileProbe, MultiFileSheetCutsEachTrackFromItsOwnFile) {
    test::make_tone(folder_ / "Side A.flac", 4.0);
    test::make_tone(folder_ / "Side B.flac", 6.0);
    // "Side A.wav" is found as Side A.flac by its stem. Track 03 has its INDEX 00 in side A but
    // its INDEX 01 in side B, so it belongs to side B. The data track is dropped, and its absent
    // extra.bin causes no error.
    std::ofstream(folder_ / "vinyl.cue")
        << "TITLE \"Vinyl\"\nFILE \"Side A.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
           "TRACK 02 AUDIO\nINDEX 01 00:02:00\nTRACK 03 AUDIO\nINDEX 00 00:03:00\n"
           "FILE \"Side B.flac\" WAVE\nINDEX 01 00:00:00\nTRACK 04 AUDIO\nINDEX 01 00:05:00\n"
           "FILE \"extra.bin\" BINARY\nTRACK 05 MODE2/2352\nINDEX 01 00:00:00\n";
    const MediaMetadata meta = prober_.analyze((folder_ / "vinyl.cue").string());
    ASSERT_NE(meta.cue_sheet, nullptr);
    ASSERT_EQ(meta.cue_error, "");
    const CueSheet& sheet = *meta.cue_sheet;
    // The album's length is the sum of its audio files: 4 + 6 seconds.
    EXPECT_NEAR(meta.duration, 10.0, 0.1);
    ASSERT_EQ(sheet.tracks.size(), 4u);
    const std::string side_a = abs_text(folder_ / "Side A.flac"), side_b = abs_text(folder_ / "Side B.flac");
    // Track 02 ends at 4000, the end of side A, not at 3000 where track 03's INDEX 00 lies: that
    // pregap stays with track 02. Track 03 then starts at 0 because times count from the start of
    // each file.
    const struct {
        std::string file;
        long long start_ms;
        long long end_ms;
    } expected[] = {{side_a, 0, 2000}, {side_a, 2000, 4000}, {side_b, 0, 5000}, {side_b, 5000, 6000}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cue_track_audio(sheet, sheet.tracks[i]), expected[i].file);
        EXPECT_EQ(sheet.tracks[i].start_ms, expected[i].start_ms);
        ASSERT_TRUE(sheet.tracks[i].end_ms);
        // Starts come straight from the sheet and are compared exactly. The last track of a file
        // ends where the probed audio ends, hence the tolerance.
        EXPECT_NEAR(static_cast<double>(*sheet.tracks[i].end_ms), expected[i].end_ms, 30.0);
    }
    // With several files, `audio_ref` holds the first one.
    EXPECT_EQ(sheet.audio_ref, side_a);
    EXPECT_FALSE(cue_tracks_are_whole_files(sheet));
    EXPECT_EQ(cue_audio_file_count(sheet), 2);
}

TEST_F(FileProbe, LongAudioBeforeTheFirstTrackBecomesTrackZero) {
    test::make_tone(folder_ / "disc.flac", 9.0);
    // INDEX 00 at 0 and INDEX 01 at 6 seconds leave 6000 ms before track 01, which become the
    // hidden track. short.cue differs only in having 4 seconds there, so the limit lies between
    // the two.
    std::ofstream(folder_ / "disc.cue") << "FILE \"disc.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n"
                                           "INDEX 01 00:06:00\nTRACK 02 AUDIO\nINDEX 01 00:08:00\n";
    std::ofstream(folder_ / "short.cue") << "FILE \"disc.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n"
                                            "INDEX 01 00:04:00\nTRACK 02 AUDIO\nINDEX 01 00:08:00\n";
    const MediaMetadata meta = prober_.analyze((folder_ / "disc.cue").string());
    ASSERT_NE(meta.cue_sheet, nullptr);
    ASSERT_EQ(meta.cue_sheet->tracks.size(), 3u);
    const CueTrack& hidden = meta.cue_sheet->tracks[0];
    EXPECT_EQ(hidden.number, 0);
    EXPECT_EQ(hidden.title, "Hidden track");
    EXPECT_TRUE(hidden.hidden);
    EXPECT_EQ(hidden.start_ms, 0);
    // `end_ms` is optional; an empty one compares unequal to a number, so no separate check is
    // needed.
    EXPECT_EQ(hidden.end_ms, 6000);
    // The hidden track shifts the positions: track 01 now sits at index 1. The numbered count
    // below leaves the hidden one out.
    EXPECT_EQ(meta.cue_sheet->tracks[1].start_ms, 6000);
    EXPECT_EQ(cue_numbered_track_count(*meta.cue_sheet), 2);
    // Four seconds is an ordinary pregap: no track of its own.
    const MediaMetadata ordinary = prober_.analyze((folder_ / "short.cue").string());
    ASSERT_NE(ordinary.cue_sheet, nullptr);
    EXPECT_EQ(ordinary.cue_sheet->tracks.size(), 2u);
}

TEST_F(FileProbe, CueSheetTakesItsAudioImageDurationAndTrackEnds) {
    // The sheet names a WAV that was later converted to FLAC: found by its stem.
    test::run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3",
                      (folder_ / "Album.flac").string()});
    const auto cue = folder_ / "Album.cue";
    std::ofstream(cue) << "TITLE \"Tones\"\nFILE \"Album.wav\" WAVE\n"
                          "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n";
    const MediaMetadata meta = prober_.analyze(cue.string());
    ASSERT_NE(meta.cue_sheet, nullptr);
    EXPECT_EQ(meta.cue_error, "");
    // The record keeps the sheet's own path, while duration, codec and audio track come from the
    // FLAC it refers to.
    EXPECT_EQ(meta.full_path, cue.string());
    EXPECT_NEAR(meta.duration, 3.0, 0.05);
    EXPECT_EQ(meta.audio_codec, "flac");
    ASSERT_EQ(meta.audio_tracks.size(), 1u);
    EXPECT_EQ(meta.cue_sheet->audio_ref, std::filesystem::absolute(folder_ / "Album.flac").string());
    ASSERT_EQ(meta.cue_sheet->tracks.size(), 2u);
    EXPECT_EQ(meta.cue_sheet->tracks[0].end_ms, 1000);
    // Track 1 ends where track 2 starts, at 1000 ms. Track 2 has no successor, so its end is taken
    // from the length of the audio, about 3000 ms.
    EXPECT_NEAR(static_cast<double>(*meta.cue_sheet->tracks[1].end_ms), 3000.0, 50.0);
    EXPECT_FALSE(meta.has_video);
}

TEST_F(FileProbe, HangingFfprobeIsKilledAtTheTimeOut) {
    const auto pid_file = folder_ / "pid";
    // The hanging program is the very process the prober started.
    use_stand_in_ffprobe({"pid " + test::step_path(pid_file), "sleep 30"});
    const auto path = folder_ / "tone.wav";
    test::make_tone(path, 0.5);

    const MediaMetadata meta = FileProber(std::chrono::milliseconds(500), std::nullopt).analyze(path.string());
    EXPECT_TRUE(meta.audio_tracks.empty());
    EXPECT_EQ(meta.duration, 0.0);
    EXPECT_EQ(meta.probe_error, FILE_UNREADABLE_MESSAGE);

    std::ifstream in(pid_file);
    pid_t pid = 0;
    ASSERT_TRUE(in >> pid);
#ifndef _WIN32
    errno = 0;
    // Signal 0 sends nothing and only asks whether the process exists. A killed child that hasn't
    // been waited for still exists, so the prober must also have reaped it by the time `analyze`
    // returns.
    EXPECT_EQ(::kill(pid, 0), -1) << "the hanging ffprobe must be gone";
    EXPECT_EQ(errno, ESRCH);
#endif
}

struct BadProbeCase {
    const char* what;
    std::vector<std::string> steps;
};

// `FileProbe` already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BadProbe : public FileProbe, public ::testing::WithParamInterface<BadProbeCase> {};

TEST_P(BadProbe, LeavesTheBlankRecordAndDecidesNothing) {
    use_stand_in_ffprobe(GetParam().steps);
    const auto path = folder_ / "picture.png";
    // A real, valid image: neither its content nor its .png ending may set `is_image` when the
    // probe fails.
    test::make_image(path, 16, 16);
    const MediaMetadata meta = ffprobe_only_.analyze(path.string());
    EXPECT_EQ(meta.full_path, path.string()) << GetParam().what;
    EXPECT_TRUE(meta.video_tracks.empty()) << GetParam().what;
    EXPECT_FALSE(meta.is_image) << GetParam().what << ": a failed probe decides nothing";
    EXPECT_EQ(meta.probe_error, FILE_UNREADABLE_MESSAGE) << GetParam().what << ": the row keeps the reason";
}

// Well-formed and describing a PNG, so in the case that exits with 1 only the exit status speaks
// against it.
const std::string GOOD_REPORT =
    R"({"streams":[{"index":0,"codec_type":"video","codec_name":"png"}],"format":{"format_name":"png_pipe"}})";

// The cases cover both sides of a probe: a good report with a bad exit, and a clean exit with text
// that isn't a report or with no text. The last one ends by a signal and has no exit code at all.
INSTANTIATE_TEST_SUITE_P(
    Failures, BadProbe,
    ::testing::Values(BadProbeCase{"non-zero exit with a report", {"stdout " + GOOD_REPORT, "exit 1"}},
                      BadProbeCase{"not JSON", {"stdout Invalid data found"}},
                      BadProbeCase{"no output", {"exit 0"}},
                      BadProbeCase{"killed by a signal", {"kill-self"}}));

TEST_F(FileProbe, MissingFfprobeProgram) {
    // Nothing is created at this path, so here the start of the program fails, not its run. The
    // record must look the same as after any other failed probe.
    set_tool_path_override(MediaTool::ffprobe, folder_ / "no_such_ffprobe");
    const auto path = folder_ / "tone.wav";
    test::make_tone(path, 0.5);
    const MediaMetadata meta = ffprobe_only_.analyze(path.string());
    EXPECT_TRUE(meta.audio_tracks.empty());
    EXPECT_EQ(meta.probe_error, FILE_UNREADABLE_MESSAGE);
}

TEST_F(FileProbe, FileNamedLikeAnOptionIsProbedAsAFile) {
    const auto path = folder_ / "-h.wav";
    test::make_tone(path, 0.5);
    const auto previous = std::filesystem::current_path();
    // Only a bare relative name begins with the dash; a full path would hide it. The working
    // folder belongs to the whole process, so it is restored before any check.
    std::filesystem::current_path(folder_.path());
    const MediaMetadata meta = prober_.analyze("-h.wav");
    std::filesystem::current_path(previous);
    // The name is kept as it was passed in, not made absolute.
    EXPECT_EQ(meta.full_path, "-h.wav");
    EXPECT_EQ(meta.audio_tracks.size(), 1u);
}

// Relative names that read like protocols ("http:", "pipe:", "concat:") are
// files in the working folder, for the helper and for ffprobe alike.
// Windows file names cannot hold ':' or '|'.
#ifndef _WIN32
TEST_F(FileProbe, RelativeNamesThatLookLikeProtocolsAreProbedAsFiles) {
    const std::vector<std::string> names = {"http:x.wav", "pipe:0.wav", "concat:a.wav|b.wav", "file:c.wav"};
    for (const auto& name : names) test::make_tone(folder_ / name, 0.5);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    // Results are collected first and checked after the working folder is restored, so no check
    // can leave the test while the process is in the temporary folder.
    std::vector<MediaMetadata> by_helper, by_ffprobe;
    for (const auto& name : names) {
        by_helper.push_back(prober_.analyze(name));
        by_ffprobe.push_back(ffprobe_only_.analyze(name));
    }
    std::filesystem::current_path(previous);
    for (size_t i = 0; i < names.size(); ++i) {
        // Both ways of probing must give the codec of the generated WAV files. A name taken for a
        // protocol would open something else or fail, and the summary would differ.
        EXPECT_EQ(by_helper[i].get_summary(), "PCM_S16LE") << names[i];
        EXPECT_EQ(by_ffprobe[i].get_summary(), "PCM_S16LE") << names[i];
        EXPECT_NEAR(by_helper[i].duration, 0.5, 0.05) << names[i];
    }
    // Asserted because the next line dereferences it.
    ASSERT_TRUE(prober_.workers());
    // Matching summaries alone wouldn't tell which program had answered, so the number of helper
    // starts is checked too: one process for all four names.
    EXPECT_EQ(prober_.workers()->started_count(), 1u) << "the helper answered every name itself";
}
#endif

}  // namespace
}  // namespace tovrelle
