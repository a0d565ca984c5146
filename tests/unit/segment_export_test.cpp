// The one-file export of a cut: its commands, both ways of making it on real
// generated media (the discarded part holds a tone of its own, which must
// not be heard in the output), stops, failures, and what stays on disk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_processes.h"
#include "core/convert/conversion.h"
#include "core/convert/conversion_naming.h"
#include "core/edit/segment_export.h"
#include "core/edit/segments.h"
#include "core/media/probe.h"
#include "i18n_test_support.h"
#include "paced_converter.h"
#ifndef _WIN32
#include "scratch_mount.h"
#endif
#include "sent_path.h"
#include "test_media.h"

namespace tovrelle {
namespace {

namespace fs = std::filesystem;
using test::BracketedTranslation;
using test::TempFolder;

// The three numbers fit together. A 100 ms block at 8000 Hz is 800 samples, so its frequency steps
// are 10 Hz wide, and 440 and 1500 are both multiples of 10. Whole cycles fill a block (44 and
// 150), so a pure tone at one of them adds almost nothing to the other's share. A new frequency
// should be a multiple of 10 and stay below 4000 Hz, half the rate.
constexpr int TONE_HZ = 440;
constexpr int MARKER_HZ = 1500;
constexpr int ANALYSIS_RATE = 8000;

// A 440 Hz tone with a 1500 Hz marker from 4.3 s to 5.3 s, inside the
// discarded 4-6 s. A copied cut starts at the key frame before its start, so
// the marker ends more than a key-frame distance (0.4 s) before 6 s.
std::string marked_tone(double seconds) {
    // A bare comma would end the filter in ffmpeg's graph syntax, so the commas inside if() and
    // between() carry a backslash, doubled here for C++.
    return "aevalsrc=sin(2*PI*if(between(t\\,4.3\\,5.3)\\," + std::to_string(MARKER_HZ) + "\\," +
           std::to_string(TONE_HZ) + ")*t):s=44100:d=" + std::to_string(seconds);
}

// In milliseconds, with the end as the far edge of what is kept. The gap from 4000 to 6000
// encloses the marker with room on both sides.
const std::vector<KeptRegion> TWO_REGIONS = {{0, 4000}, {6000, 10000}};
// 4 s from each of the two regions above. It must be changed together with them.
constexpr double KEPT_SECONDS = 8.0;

void make_marked_audio(const fs::path& path) {
    // The title and artist are read back at the end of the test of both ways, to show that a
    // copied export still carries them.
    test::run_ffmpeg({"-f", "lavfi", "-i", marked_tone(10), "-metadata", "title=Lecture", "-metadata", "artist=Ana",
                      "-c:a", "libmp3lame", "-b:a", "128k", path.string()});
}

// H.264 with a key frame every 0.4 s (10 frames at 25 a second) and the
// marked tone as its sound.
void make_marked_video(const fs::path& path, double seconds = 10) {
    // The equal -g and -keyint_min, with scene detection off, keep x264 from placing key frames
    // anywhere but on the 10-frame grid. The tolerance for the copied video relies on that
    // distance.
    test::run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=" + std::to_string(seconds), "-f",
                      "lavfi", "-i", marked_tone(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-g", "10",
                      "-keyint_min", "10", "-sc_threshold", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                      path.string()});
}

MediaMetadata probed(const fs::path& path) { return FileProber().analyze(fs::absolute(path).string()); }

// The file's sound as mono 16-bit samples at ANALYSIS_RATE.
std::vector<double> decoded_samples(const fs::path& media, const fs::path& folder) {
    // The name is the same for each call with one folder, so a decode replaces the one before.
    // That is harmless because the samples are read into memory before returning.
    const fs::path raw = folder / "decoded.raw";
    // -vn leaves the picture out, so video and audio files go through the same path, and the
    // downmix to one channel lets the samples be read as one plain sequence.
    test::run_ffmpeg({"-i", fs::absolute(media).string(), "-vn", "-ac", "1", "-ar", std::to_string(ANALYSIS_RATE),
                      "-f", "s16le", raw.string()});
    std::ifstream in(raw, std::ios::binary);
    std::vector<double> samples;
    // The bytes are read straight into the integer, which matches s16le on a little-endian
    // machine. Dividing by 32768 brings the samples into the range from -1 to just under 1. The
    // loop ends at the first read that cannot fill both bytes.
    std::int16_t value = 0;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value / 32768.0);
    return samples;
}

// Share of a block's power at `frequency` (Goertzel): about 1 for a pure
// tone at that frequency, about 0 when it is absent.
double frequency_share(const std::vector<double>& samples, size_t from, size_t count, int frequency) {
    // The recurrence below needs just this one factor per frequency: about 1.88 for 440 Hz and
    // 0.77 for 1500 Hz. The caller must make sure that from + count does not pass the end of the
    // samples, as nothing here checks it.
    const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / ANALYSIS_RATE);
    double previous = 0.0, before = 0.0, energy = 0.0;
    for (size_t i = from; i < from + count; ++i) {
        const double current = samples[i] + coefficient * previous - before;
        before = previous;
        previous = current;
        energy += samples[i] * samples[i];
    }
    // The squared size of the block's component at the frequency, taken from the last two states
    // alone. For a full-scale sine over 800 samples it is (800 / 2)² = 160000.
    const double power = previous * previous + before * before - coefficient * previous * before;
    // Dividing by the block's energy makes the result independent of loudness. The sine above has
    // an energy of 400, so its share is 2 * 160000 / (800 * 400) = 1. A silent block has no energy
    // and gives 0 instead of a division by zero.
    return energy > 0 ? 2.0 * power / (static_cast<double>(count) * energy) : 0.0;
}

// The largest share of the frequency over the file's 100 ms blocks.
double loudest_share(const std::vector<double>& samples, int frequency) {
    const size_t block = ANALYSIS_RATE / 10;
    double loudest = 0.0;
    // Only whole blocks are measured, so a rest of fewer than 800 samples is ignored, and a file
    // shorter than one block gives 0. A low result alone therefore does not prove that there was
    // sound to measure.
    for (size_t from = 0; from + block <= samples.size(); from += block) {
        loudest = std::max(loudest, frequency_share(samples, from, block, frequency));
    }
    return loudest;
}

// Gives each real export its own folder for sources and outputs, and a temporary folder inside it
// whose leftovers can be listed once a run has ended. The order of the members matters: the
// temporary folder's path is built from the first member, and it is destroyed before the folder
// that contains it.
class SegmentExportRun : public ::testing::Test {
protected:
    TempFolder folder{"tovrelle_segment_export"};
    testing::SystemTemporaryFolder temporary{folder / "tmp"};
};

// ---- commands ---------------------------------------------------------------

TEST(SegmentExportCommands, TimesAreWrittenAsEachWayReadsThem) {
    // A filter graph takes plain seconds, so a minute is not split off: 61500 ms stays 61.500. A
    // negative time becomes zero in both notations.
    EXPECT_EQ(_format_filter_time(61500), "61.500");
    EXPECT_EQ(_format_filter_time(12000), "12.000");
    EXPECT_EQ(_format_filter_time(-5), "0.000");
    // 3723004 ms is 3600000 + 120000 + 3000 + 4, one part for each field.
    EXPECT_EQ(_format_ffmpeg_time(3723004), "01:02:03.004");
    EXPECT_EQ(_format_ffmpeg_time(-1), "00:00:00.000");
}

// Copying is chosen only when all streams that reach the output are to be copied. One converted
// stream sends the whole export through the filter graph, and a missing audio mode counts as
// converting. For an audio format the picture never reaches the output, so the last case copies
// although its video mode says convert.
TEST(SegmentExportCommands, TheSettingsAndTheItemChooseTheWay) {
    MediaMetadata audio("/media/talk.mp3");
    MediaMetadata video("/media/film.mkv");
    video.has_video = true;
    const struct {
        const char* name;
        const MediaMetadata* item;
        const char* format;
        Json changes;
        bool copy;
    } cases[] = {
        {"audio copied", &audio, "mp3", {{"audio_mode", "copy"}}, true},
        {"audio converted", &audio, "mp3", {{"audio_mode", "convert"}}, false},
        {"audio mode absent", &audio, "mp3", Json::object(), false},
        {"video, both copied", &video, "mkv", {{"audio_mode", "copy"}, {"video_mode", "copy"}}, true},
        {"video copied, audio converted", &video, "mp4", {{"audio_mode", "convert"}, {"video_mode", "copy"}}, false},
        {"audio copied, video converted", &video, "mp4", {{"audio_mode", "copy"}, {"video_mode", "convert"}}, false},
        {"sound of a video, copied", &video, "mp3", {{"audio_mode", "copy"}, {"video_mode", "convert"}}, true},
    };
    for (const auto& c : cases) {
        Json settings = test::job_settings(c.format);
        // Both modes are removed first so that the case with no mode really has none, whatever the
        // shared settings helper fills in. The case's own changes are then laid over the rest.
        settings.erase("audio_mode");
        settings.erase("video_mode");
        for (const auto& [key, value] : c.changes.items()) settings[key] = value;
        const SegmentExportTask task(*c.item, TWO_REGIONS, c.format, settings, "/out/cut." + std::string(c.format));
        EXPECT_EQ(task._is_copy_mode(), c.copy) << c.name;
    }
}

// Compares whole argument lists, since ffmpeg applies an option to the file that follows it: -ss
// before -i seeks in the source, while -t after it limits what is written. No command is started,
// so the paths need not exist.
TEST(SegmentExportCommands, CopyWayCutsEachRegionByInputSeekAndJoinsWithTheConcatDemuxer) {
    MediaMetadata item("/media/talk.mp3");
    // Two tags with opposite fates: the title has to appear in the join command below, the cue
    // sheet must not.
    item.format_tags = {{"title", "Lecture"}, {"cuesheet", "FILE x"}};
    const SegmentExportTask task(item, {{0, 10000}, {20000, 30000}}, "mp3",
                                 test::job_settings("mp3", {{"audio_mode", "copy"}}), "/out/talk (cut).mp3");
    ASSERT_TRUE(task._is_copy_mode());
    EXPECT_EQ(task.total_kept_ms(), 20000);
    // The program's name or path depends on the machine, so it is taken from a command the task
    // built and reused in the expected lists.
    const std::string ffmpeg = task._build_piece_command({0, 1}, "/tmp/p").front();

    EXPECT_EQ(task._build_piece_command({0, 10000}, "/tmp/tovrelle_cut_a.mp3"),
              testing::all_as_sent({ffmpeg, "-y", "-ss", "00:00:00.000", "-i", "/media/talk.mp3", "-t",
                                        "00:00:10.000", "-map", "0:a:0", "-c", "copy", "-avoid_negative_ts",
                                        "make_zero", "-map_chapters", "-1", "/tmp/tovrelle_cut_a.mp3"}));
    // -t is a length and not an end: the region from 20 s to 30 s is written as 10 s after a seek
    // to 20 s. With the end time in its place the piece would run to 50 s.
    EXPECT_EQ(task._build_piece_command({20000, 30000}, "/tmp/tovrelle_cut_b.mp3"),
              testing::all_as_sent({ffmpeg, "-y", "-ss", "00:00:20.000", "-i", "/media/talk.mp3", "-t",
                                        "00:00:10.000", "-map", "0:a:0", "-c", "copy", "-avoid_negative_ts",
                                        "make_zero", "-map_chapters", "-1", "/tmp/tovrelle_cut_b.mp3"}));
    // The concat demuxer drops the source's tags: they are written back, the
    // cue sheet of the whole file excepted.
    EXPECT_EQ(task._build_join_command("/tmp/tovrelle_cutlist_c.txt", "/out/talk (cut).mp3"),
              testing::all_as_sent({ffmpeg, "-y", "-f", "concat", "-safe", "0", "-i",
                                        "/tmp/tovrelle_cutlist_c.txt", "-c", "copy", "-metadata", "title=Lecture",
                                        "/out/talk (cut).mp3"}));
    // A piece holds copied streams, so it takes the extension of the source and not that of the
    // output. A source without an extension falls back to .mkv, even when the output is an MP3.
    EXPECT_EQ(task._piece_extension(), ".mp3");
    EXPECT_EQ(SegmentExportTask(MediaMetadata("/media/noext"), TWO_REGIONS, "mp3", test::job_settings("mp3"), "/o.mp3")
                  ._piece_extension(),
              ".mkv");
}

TEST(SegmentExportCommands, AnAudiobookJoinNamesItsMuxerAndAThreadCount) {
    const SegmentExportTask task(MediaMetadata("/media/book.m4a"), TWO_REGIONS, "m4b",
                                 test::job_settings("m4b", {{"audio_mode", "copy"}, {"ffmpeg_threads", "2"}}),
                                 "/out/book.m4b");
    const auto join = task._build_join_command("/tmp/list.txt", "/out/book.m4b");
    // Only the end of the command is compared. The muxer name has to stand before the output path,
    // as an option placed after the last file would not apply to it.
    const std::vector<std::string> tail(join.end() - 5, join.end());
    EXPECT_EQ(tail, testing::all_as_sent({"-threads", "2", "-f", "ipod", "/out/book.m4b"}));
}

TEST(SegmentExportCommands, ReencodeWayTrimsAndJoinsInOneFilterGraph) {
    MediaMetadata film("/media/film.mkv");
    film.has_video = true;
    film.audio_codec = "aac";
    // Video copy with audio converted still re-encodes: a filter graph cannot copy.
    const SegmentExportTask video_task(film, {{12000, 30500}, {40000, 41000}}, "mp4",
                                       test::job_settings("mp4", {{"video_mode", "copy"}, {"audio_mode", "convert"}}),
                                       "/out/film (cut).mp4");
    ASSERT_FALSE(video_task._is_copy_mode());
    const auto video = video_task._build_reencode_command("/out/film (cut).mp4");
    const auto graph = std::find(video.begin(), video.end(), "-filter_complex");
    ASSERT_NE(graph, video.end());
    // Trimmed frames keep their old times, so setpts and asetpts move each part back to zero
    // before it is joined. The concat filter takes its inputs segment by segment, picture before
    // sound, which is why the labels run v0 a0 v1 a1 and not v0 v1 a0 a1. Here n is the number of
    // regions and v and a are the streams per region.
    EXPECT_EQ(*(graph + 1),
              "[0:v:0]trim=start=12.000:end=30.500,setpts=PTS-STARTPTS[v0];"
              "[0:a:0]atrim=start=12.000:end=30.500,asetpts=PTS-STARTPTS[a0];"
              "[0:v:0]trim=start=40.000:end=41.000,setpts=PTS-STARTPTS[v1];"
              "[0:a:0]atrim=start=40.000:end=41.000,asetpts=PTS-STARTPTS[a1];"
              "[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]");
    // The mapped names must be the labels at the end of the graph. Mapping the input's streams
    // instead would export the uncut film.
    const std::vector<std::string> maps(graph + 2, graph + 8);
    EXPECT_EQ(maps, (std::vector<std::string>{"-map", "[outv]", "-map", "[outa]", "-c:v", "libx264"}));
    EXPECT_EQ(std::count(video.begin(), video.end(), "copy"), 0) << "nothing is copied";
    EXPECT_NE(std::find(video.begin(), video.end(), "aac"), video.end());
    EXPECT_EQ(video.back(), testing::as_sent("/out/film (cut).mp4"));

    // The sound of a video: audio filters only, no picture.
    const SegmentExportTask audio_task(film, {{0, 1000}, {2000, 3000}}, "mp3", test::job_settings("mp3"),
                                       "/out/film (cut).mp3");
    const auto audio = audio_task._build_reencode_command("/out/film (cut).mp3");
    const auto audio_graph = std::find(audio.begin(), audio.end(), "-filter_complex");
    ASSERT_NE(audio_graph, audio.end());
    // With v=0 the concat filter expects one sound input per region and gives no picture output,
    // so the graph has neither [v] labels nor [outv].
    EXPECT_EQ(*(audio_graph + 1),
              "[0:a:0]atrim=start=0.000:end=1.000,asetpts=PTS-STARTPTS[a0];"
              "[0:a:0]atrim=start=2.000:end=3.000,asetpts=PTS-STARTPTS[a1];"
              "[a0][a1]concat=n=2:v=0:a=1[outa]");
    EXPECT_EQ(std::vector<std::string>(audio_graph + 2, audio_graph + 5),
              (std::vector<std::string>{"-map", "[outa]", "-vn"}));
    EXPECT_NE(std::find(audio.begin(), audio.end(), "libmp3lame"), audio.end());
    // The source's chapters would fall at the wrong times.
    const auto chapters = std::find(audio.begin(), audio.end(), "-map_chapters");
    ASSERT_NE(chapters, audio.end());
    EXPECT_EQ(*(chapters + 1), "-1");
}

TEST(SegmentExportCommands, TransportStreamsGetGeneratedTimestamps) {
    MediaMetadata broadcast("/media/news.ts");
    broadcast.has_video = true;
    // Both ways are checked because they build their commands separately: the copy way in its
    // piece command, the other in its single filter command.
    for (const auto& mode : {"copy", "convert"}) {
        const SegmentExportTask task(broadcast, TWO_REGIONS, "mkv",
                                     test::job_settings("mkv", {{"audio_mode", mode}, {"video_mode", mode}}),
                                     "/out/news.mkv");
        const auto command = task._is_copy_mode() ? task._build_piece_command({0, 1000}, "/tmp/p.ts")
                                                  : task._build_reencode_command("/out/news.mkv");
        // The flag is an input option and must come before -i. The comparison starts at the second
        // argument to pass over the program itself.
        EXPECT_EQ(std::vector<std::string>(command.begin() + 1, command.begin() + 4),
                  (std::vector<std::string>{"-y", "-fflags", "+genpts"}))
            << mode;
    }
}

TEST(SegmentExportCommands, ThePieceListQuotesEveryPathForTheConcatDemuxer) {
    // Inside single quotes the concat demuxer knows no escape, so a quote in a path closes the
    // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    EXPECT_EQ(SegmentExportTask::_build_concat_list({"/tmp/tovrelle_cut_a.mp3", "/tmp/it's here/b.mp3"}),
              "file '/tmp/tovrelle_cut_a.mp3'\n"
              "file '/tmp/it'\\''s here/b.mp3'\n");
    // Backslashes become forward slashes whatever platform the test runs on, so the conversion
    // must not depend on the build.
    EXPECT_EQ(SegmentExportTask::_build_concat_list({"C:\\Temp\\tovrelle_cut_a.mkv"}),
              "file 'C:/Temp/tovrelle_cut_a.mkv'\n");
}

TEST(SegmentExportCommands, RegionsWithoutLengthAreLeftOutAndCountAsNothing) {
    // One region that starts before zero, one of no length, one that runs backwards and one plain
    // region.
    const SegmentExportTask task(MediaMetadata("/media/talk.mp3"), {{-500, 1000}, {3000, 3000}, {5000, 4000}, {6000, 7000}},
                                 "mp3", test::job_settings("mp3"), "/out/cut.mp3");
    EXPECT_EQ(task.regions(), (std::vector<KeptRegion>{{0, 1000}, {6000, 7000}}));
    // The total comes from the regions as they were given, not from the tidied list. The first
    // counts 1000 - (-500) = 1500, the middle two 0 and the last 1000, which makes 2500, while the
    // list above adds up to 2000.
    EXPECT_EQ(task.total_kept_ms(), 2500) << "the Part's sum: negative lengths count 0, a start before 0 counts";
}

// ---- real exports -------------------------------------------------------------

struct ExportCase {
    // Also the output's file name, so it must be unique among the cases and valid in a path.
    const char* name;
    bool video_source;
    const char* format;
    // Kept apart from the format because they can differ: the aac format is written to an .m4a
    // file.
    const char* extension;
    Json changes;
    bool copy;
    double tolerance;  // seconds the output may differ from the kept length
    size_t video_streams;
};

// Runs each case from probe to finished file, then measures the result from outside with ffprobe
// and a fresh decode. Length, stream counts, sound, progress and leftovers are each checked on
// their own, since a file of the right length could still hold the wrong part.
TEST_F(SegmentExportRun, BothWaysKeepExactlyTheKeptRegionsAndNoneOfTheMarker) {
    const fs::path audio_source = folder / "talk.mp3";
    const fs::path video_source = folder / "film.mkv";
    make_marked_audio(audio_source);
    make_marked_video(video_source);

    // The analysis finds the marker where it is.
    const auto source_samples = decoded_samples(audio_source, folder.path());
    // The later check that the marker is absent means nothing unless this analysis can hear it, so
    // the test ends here if it cannot.
    ASSERT_GT(loudest_share(source_samples, MARKER_HZ), 0.8);
    ASSERT_GT(loudest_share(source_samples, TONE_HZ), 0.8);

    const ExportCase cases[] = {
        // Every MP3 frame is a key frame; a copied cut may take a few frames more.
        {"mp3 copied", false, "mp3", "mp3", {{"audio_mode", "copy"}}, true, 0.1, 0},
        // One AAC frame: 1024 samples at 44.1 kHz.
        {"aac re-encoded", false, "aac", "m4a", {{"audio_mode", "convert"}}, false, 1024.0 / 44100.0, 0},
        // A copied video cut starts on the key frame before its start: up to
        // one key-frame distance more, and an audio frame.
        {"mkv copied", true, "mkv", "mkv", {{"audio_mode", "copy"}, {"video_mode", "copy"}}, true, 0.45, 1},
        // One video frame at 25 frames a second.
        {"mp4 re-encoded", true, "mp4", "mp4", {{"audio_mode", "convert"}, {"video_mode", "copy"}}, false, 0.04, 1},
        {"sound of a video re-encoded to flac", true, "flac", "flac", {{"audio_mode", "convert"}}, false, 0.03, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaMetadata item = probed(c.video_source ? video_source : audio_source);
        // Nothing here makes the "out" folder, so the first case also depends on the export
        // creating it.
        const fs::path output = folder / "out" / (std::string(c.name) + "." + c.extension);
        SegmentExportTask task(item, TWO_REGIONS, c.format, test::job_settings(c.format, c.changes), output);
        ASSERT_EQ(task._is_copy_mode(), c.copy);

        std::vector<int> percents;
        task.run([&](int percent) { percents.push_back(percent); });

        const Json report = test::ffprobe_report(output);
        const double duration = test::report_duration(report);
        EXPECT_NEAR(duration, KEPT_SECONDS, c.tolerance);
        // Copying may take a little more, never less of what was kept.
        if (c.copy) {
            // Tighter than the tolerance below the kept length: the copied video may last from
            // 7.97 s to 8.45 s, not from 7.55 s.
            EXPECT_GT(duration, KEPT_SECONDS - 0.03);
        }
        EXPECT_EQ(test::report_streams(report, "video").size(), c.video_streams);
        EXPECT_EQ(test::report_streams(report, "audio").size(), 1u);
        const auto samples = decoded_samples(output, folder.path());
        EXPECT_LT(loudest_share(samples, MARKER_HZ), 0.05) << "the discarded part's marker is heard";
        // Guards the check before it: silence or an empty decode would also have no marker, but it
        // fails here for want of the 440 Hz tone.
        EXPECT_GT(loudest_share(samples, TONE_HZ), 0.8);

        ASSERT_FALSE(percents.empty());
        EXPECT_EQ(percents.front(), 0);
        EXPECT_EQ(percents.back(), 100);
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        if (c.copy) {
            // The exact value must be reported, not merely passed, so a jump from below the
            // ceiling straight to 100 fails.
            EXPECT_NE(std::find(percents.begin(), percents.end(), CUT_PIECES_PROGRESS_CEILING), percents.end())
                << "the pieces end at 95 %, the join brings 100 %";
        }
        EXPECT_TRUE(temporary.leftovers().empty()) << "a temporary piece or list survived";
        EXPECT_TRUE(test::child_processes("ffmpeg").empty());
    }
    // The copy way writes back the tags the join drops.
    const Json copied = test::ffprobe_report(folder / "out" / "mp3 copied.mp3");
    EXPECT_EQ(copied["format"]["tags"].value("title", ""), "Lecture");
    EXPECT_EQ(copied["format"]["tags"].value("artist", ""), "Ana");
}

// Stops the copy way through the second callback of run(), which ends the export when it returns
// true. The same task type is stopped once in each of its two steps, and both must leave neither
// output nor temporary files.
TEST_F(SegmentExportRun, AStopDuringAPieceOrTheJoinEndsWithNothingLeft) {
    const fs::path source = folder / "talk.mp3";
    make_marked_audio(source);
    const MediaMetadata item = probed(source);
    const fs::path output = folder / "talk (cut).mp3";
    const Json copy = test::job_settings("mp3", {{"audio_mode", "copy"}});

    // Stopped as soon as the first piece's ffmpeg runs, then once the pieces
    // are done and the join runs.
    for (const bool during_join : {false, true}) {
        SCOPED_TRACE(during_join ? "during the join" : "during the first piece");
        SegmentExportTask task(item, TWO_REGIONS, "mp3", copy, output);
        int highest = 0;
        try {
            task.run([&](int percent) { highest = percent; },
                     [&] {
                         const auto running = task.last_command();
                         // A join command starts with the program, -y, -f and concat, so its
                         // fourth argument tells it from a piece, which has the start time there.
                         // The size is tested first because the command may still be shorter than
                         // that.
                         return !during_join || (running.size() > 3 && running[3] == "concat");
                     });
            FAIL() << "the export was not stopped";
        } catch (const SegmentExportError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::stopped);
            EXPECT_STREQ(error.what(), STOPPED_BY_USER_MESSAGE);
        }
        // The last progress shows how far the run got: still 0 in the first piece, and exactly the
        // ceiling once all pieces are done and the join has not finished.
        EXPECT_EQ(highest, during_join ? CUT_PIECES_PROGRESS_CEILING : 0);
        const auto command = task.last_command();
        ASSERT_GE(command.size(), 4u);
        EXPECT_EQ(command[3] == "concat", during_join) << "the step that was stopped";
        EXPECT_FALSE(fs::exists(output));
        EXPECT_TRUE(temporary.leftovers().empty());
        EXPECT_TRUE(test::child_processes("ffmpeg").empty());
    }
}

// Checks stop() called from a second thread while run() is busy. Two promises fix the order: the
// progress callback signals that ffmpeg is working, the other thread calls stop(), and the
// callback returns only after that call has. So stop() must not wait for run() to end, or both
// threads would hang.
TEST_F(SegmentExportRun, StopFromAnotherThreadKillsTheEncoderAndKeepsTheOlderOutput) {
    const fs::path source = folder / "film.mkv";
    make_marked_video(source, 30);
    const MediaMetadata item = probed(source);
    const fs::path output = folder / "film (cut).mp4";
    // Its content is compared after the stop, so the new export may not write over this file
    // before it is complete.
    test::write_file(output, "an earlier export");
    // A slow encoder, so the stop surely lands while it works.
    SegmentExportTask task(item, {{0, 14000}, {16000, 30000}}, "mp4",
                           test::job_settings("mp4", {{"video_encoder_preset", "veryslow"}}), output);
    ASSERT_FALSE(task._is_copy_mode());

    std::promise<void> working;
    std::promise<void> stopped;
    std::thread main_window([&] {
        working.get_future().wait();
        task.stop();
        stopped.set_value();
    });
    bool first_report = true;
    bool asked = false;
    try {
        task.run([&](int) {
            // The first report comes before ffmpeg starts; wait for its own.
            if (first_report) {
                first_report = false;
                return;
            }
            // A promise can be set only once and a second set_value() would throw, so reports
            // after the first one from ffmpeg return at once.
            if (asked) return;
            asked = true;
            working.set_value();
            stopped.get_future().wait();
        });
        // FAIL() would return from the test here and destroy a thread that was not joined, which
        // ends the whole program. ADD_FAILURE() notes the failure and lets the join below happen.
        ADD_FAILURE() << "the export was not stopped";
    } catch (const SegmentExportError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::stopped);
        EXPECT_STREQ(error.what(), STOPPED_BY_USER_MESSAGE);
    }
    main_window.join();
    EXPECT_EQ(test::read_file(output), "an earlier export");
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder.path())) beside.push_back(entry.path().filename().string());
    // A partial file under another name would escape the content check above, so the entries are
    // counted too.
    EXPECT_EQ(beside.size(), 3u) << "source, older output, temporary folder: nothing half-written beside them";
    EXPECT_TRUE(temporary.leftovers().empty());
    EXPECT_TRUE(test::child_processes("ffmpeg").empty());
}

TEST_F(SegmentExportRun, RefusalsAndFailuresAreTypedTranslatedAndLeaveFilesAsTheyWere) {
    // While this object lives, translated text comes back with "[fr] " in front. The prefix in the
    // expected messages proves that they went through the translation, and ffmpeg's own lines must
    // lack it.
    const BracketedTranslation french;
    const fs::path source = folder / "talk.mp3";
    make_marked_audio(source);
    const MediaMetadata item = probed(source);
    const std::string source_bytes = test::read_file(source);
    const fs::path output = folder / "talk (cut).mp3";
    const Json copy = test::job_settings("mp3", {{"audio_mode", "copy"}});

    // Returns the error of a failed run, or nothing when the run succeeds. An exception of another
    // type is not caught, so it fails the test by itself.
    const auto failure_of = [](SegmentExportTask& task) -> std::optional<SegmentExportError> {
        try {
            task.run();
        } catch (const SegmentExportError& error) {
            return error;
        }
        return std::nullopt;
    };

    {
        SegmentExportTask nothing_kept(item, {}, "mp3", copy, output);
        const auto error = failure_of(nothing_kept);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ErrorKind::failed);
        EXPECT_STREQ(error->what(), "[fr] At least one segment must be kept.");
        // Regions are given but none has a length, so the refusal has to look at what is left
        // after they are tidied and not at whether the list was empty.
        SegmentExportTask only_empty_regions(item, {{3000, 3000}, {5000, 2000}}, "mp3", copy, output);
        ASSERT_TRUE(failure_of(only_empty_regions));
    }
    {
        // The extra "." makes the path differ as text from the item's path while it names the same
        // file, so comparing strings would not be enough to protect the source.
        SegmentExportTask onto_itself(item, TWO_REGIONS, "mp3", copy, folder / "." / "talk.mp3");
        const auto error = failure_of(onto_itself);
        ASSERT_TRUE(error);
        EXPECT_STREQ(error->what(), "[fr] The export cannot replace its own source file: talk.mp3");
        EXPECT_EQ(test::read_file(source), source_bytes);
    }
    {
        // ffmpeg cannot read it: its error lines come with the code.
        const fs::path broken = folder / "broken.mp3";
        test::write_file(broken, std::string(4096, 'x'));
        // Built by hand from the path alone, since the content is no media that a probe could
        // describe. The failure thus comes from the export's own ffmpeg run.
        MediaMetadata broken_item(fs::absolute(broken).string());
        test::write_file(output, "an earlier export");
        for (const char* mode : {"copy", "convert"}) {
            SegmentExportTask task(broken_item, TWO_REGIONS, "mp3", test::job_settings("mp3", {{"audio_mode", mode}}),
                                   output);
            const auto error = failure_of(task);
            ASSERT_TRUE(error) << mode;
            // ffmpeg's cause first, then the headline, then its lines without its banner.
            const std::string message = error->what();
            // rfind with position 0 can match only at the start, so this tests how the message
            // begins. The exit code after the opening bracket is left open.
            EXPECT_EQ(message.rfind(fs::absolute(broken).string() + ": Invalid argument\n\n[fr] FFmpeg cut error (code ", 0),
                      0u)
                << message;
            EXPECT_TRUE(error->exit_code());
            EXPECT_FALSE(error->tail().empty());
            EXPECT_NE(error->tail().find("configuration:"), std::string::npos) << "the report keeps every line";
            EXPECT_EQ(message.find("configuration:"), std::string::npos) << message;
            EXPECT_EQ(message.find("ffmpeg version"), std::string::npos) << message;
            // The last line of the tail has to appear in the message. If the tail is a single
            // line, rfind gives npos, and npos + 1 wraps to 0, so the whole tail is looked for.
            EXPECT_NE(message.find(error->tail().substr(error->tail().rfind('\n') + 1)), std::string::npos);
            EXPECT_EQ(test::read_file(output), "an earlier export") << mode;
            EXPECT_TRUE(temporary.leftovers().empty()) << mode;
        }
        // The next block expects that no output exists, so the earlier export has to go first.
        fs::remove(output);
    }
    {
        const fs::path moved = folder / "moved.mp3";
        fs::copy_file(source, moved);
        // Probed while the file still exists and removed afterwards, so the item is complete and
        // only the run can find the source missing. This has a kind of its own, unlike the other
        // failures here.
        const MediaMetadata gone = probed(moved);
        fs::remove(moved);
        SegmentExportTask task(gone, TWO_REGIONS, "mp3", copy, output);
        const auto error = failure_of(task);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), ErrorKind::input_missing);
        EXPECT_STREQ(error->what(), "[fr] File not found (it may have been moved or deleted): moved.mp3");
        EXPECT_FALSE(fs::exists(output));
    }
    EXPECT_TRUE(temporary.leftovers().empty());
    EXPECT_TRUE(test::child_processes("ffmpeg").empty());
}

TEST_F(SegmentExportRun, ASourceCutShortWhileFfmpegReadsItFailsNamingItAndRemovesWhatWasWritten) {
    const BracketedTranslation french;
    // The source has a folder to itself, with output and tools kept outside it, so a changed hash
    // of this folder can only mean that the source was touched.
    const fs::path media = folder / "media";
    fs::create_directories(media);
    const fs::path source = media / "talk.wav";
    // Kept: 0-10 s and 20-120 s, 110 s in all, read at 40 times their pace.
    const std::vector<KeptRegion> regions = {{0, 10000}, {20000, 120000}};
    const test::PacedConverter paced(folder / "tools");
    struct Case {
        const char* way;
        const char* format;
        Json changes;
    };
    const Case cases[] = {
        {"copy", "wav", {{"audio_mode", "copy"}}},
        {"re-encode", "mp3", {{"audio_mode", "convert"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        // Made anew for each case, because the case before has left the file cut to a third.
        test::make_tone(source, 120.0);
        const MediaMetadata item = probed(source);
        const fs::path output = folder / (std::string("talk (cut).") + c.format);
        SegmentExportTask task(item, regions, c.format, test::job_settings(c.format, c.changes), output);
        ASSERT_EQ(task._is_copy_mode(), std::string(c.way) == "copy");
        const auto before = test::folder_sha256(media);
        std::map<std::string, std::string> after_change;
        // Holds the percentage at which the source was cut, and also marks that it happened, so
        // the file is shortened once only.
        std::optional<int> changed_at;
        try {
            task.run([&](int percent) {
                // ffmpeg is running and has reported: the source is cut to its first 40 s.
                if (changed_at || percent == 0) return;
                changed_at = percent;
                // Uncompressed sound takes the same number of bytes for each second, so a third of
                // the size is about 40 s of 120. Of the kept parts, 0-10 s and 20-40 s remain,
                // about 30 s of the 110 s expected.
                fs::resize_file(source, fs::file_size(source) / 3);
                after_change = test::folder_sha256(media);
            });
            FAIL() << "an export that lost most of its kept part was reported as done";
        } catch (const SegmentExportError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::failed);
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("[fr] The cut file is shorter than the kept parts (", 0), 0u) << message;
            // The expected length is 10 s + 100 s = 110 s, written as 00:01:50.000. The actual
            // length before it is not fixed, as it depends on how much was read in time.
            EXPECT_NE(message.find(" instead of 00:01:50.000): talk.wav may have changed during the export."),
                      std::string::npos)
                << message;
            EXPECT_EQ(message.find("ffmpeg version"), std::string::npos) << message;
        }
        ASSERT_TRUE(changed_at);
        // 20 % of 110 s is 22 s of kept sound, which lies at about 32 s in the source because
        // 10-20 s is skipped. That is still before the new end at 40 s, so ffmpeg runs into the
        // missing part later.
        EXPECT_LT(*changed_at, 20) << "the change came while ffmpeg was still before the cut";
        // The export touched its source no more than the change did.
        EXPECT_NE(after_change, before);
        EXPECT_EQ(test::folder_sha256(media), after_change);
        EXPECT_FALSE(fs::exists(output)) << "what was written is removed";
        EXPECT_TRUE(temporary.leftovers().empty());
        EXPECT_TRUE(test::child_processes("ffmpeg").empty());
    }
}

#ifndef _WIN32  // a full disk is a small tmpfs
TEST_F(SegmentExportRun, AFullDiskFailsWithItsCauseFirstAndLeavesTheSourceAsItWas) {
    const BracketedTranslation french;
    const fs::path source = folder / "talk.mp3";
    make_marked_audio(source);
    const MediaMetadata item = probed(source);
    const std::string before = test::sha256_of(source);
    for (const char* mode : {"copy", "convert"}) {
        SCOPED_TRACE(mode);
        test::ScratchMount disk(folder / "disk", "64k");
        // Filled before the export starts, so the failure does not depend on how large the output
        // would be.
        disk.fill();
        const fs::path output = disk.path() / "talk (cut).mp3";
        SegmentExportTask task(item, TWO_REGIONS, "mp3", test::job_settings("mp3", {{"audio_mode", mode}}), output);
        try {
            task.run();
            FAIL() << "an export onto a full disk was reported as done";
        } catch (const SegmentExportError& error) {
            const std::string message = error.what();
            // Only the first line is searched: the system's reason must stand there and not
            // somewhere further down among ffmpeg's lines.
            EXPECT_NE(message.substr(0, message.find('\n')).find("No space left on device"), std::string::npos)
                << message;
            EXPECT_NE(message.find("\n\n[fr] "), std::string::npos) << "the headline after the cause: " << message;
            EXPECT_EQ(message.find("configuration:"), std::string::npos) << message;
        }
        // Has to be checked inside the loop, while the mounted disk still exists. After it is gone
        // the path would be missing in any case.
        EXPECT_FALSE(fs::exists(output));
        EXPECT_TRUE(temporary.leftovers().empty());
    }
    EXPECT_EQ(test::sha256_of(source), before);
}
#endif

TEST_F(SegmentExportRun, AMissingOutputFolderIsMade) {
    const fs::path source = folder / "talk.mp3";
    make_marked_audio(source);
    // Two levels are missing, so making just the last folder would not be enough.
    const fs::path output = folder / "new" / "deeper" / "talk (cut).mp3";
    SegmentExportTask task(probed(source), TWO_REGIONS, "mp3", test::job_settings("mp3", {{"audio_mode", "copy"}}),
                           output);
    task.run();
    // Reading the length from the finished file shows that the export was completed there, with
    // the same tolerance as the copied MP3 above.
    EXPECT_NEAR(test::report_duration(test::ffprobe_report(output)), KEPT_SECONDS, 0.1);
}

}  // namespace
}  // namespace tovrelle
