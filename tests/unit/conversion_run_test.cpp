// ConversionTask runs: real conversions on this machine's ffmpeg, checked with
// ffprobe, and the failure paths (stop, missing input, truncated output,
// exit status) with stand-in converters written by the tests.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "core/media/metadata_edit.h"
#include "core/convert/conversion.h"
#include "core/formats/formatting.h"
#include "core/base/process.h"
#include "core/media/track_settings.h"
#include "child_processes.h"
#include "test_media.h"
#include "stand_in.h"

using namespace tovrelle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Fixes the exact output file. Tests that set output_dir instead leave the file name to the task
// and ask output_path() for it afterwards.
ConversionOptions to(const fs::path& output_path) {
    ConversionOptions options;
    options.output_path = output_path;
    return options;
}

// Looks a tag up without regard to the case of its name in the report; the key itself has to be
// given in lower case. The container's tags win over those of the first stream. A missing tag
// gives an empty string, so it cannot be told from an empty one.
std::string tag(const Json& report, const std::string& key) {
    // Ogg keeps its comments on the stream, the other containers on the format.
    for (const Json* tags : {&report["format"]["tags"], &report["streams"][0]["tags"]}) {
        if (!tags->is_object()) continue;
        for (const auto& [name, value] : tags->items()) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            if (lower == key) return value.get<std::string>();
        }
    }
    return {};
}

// ffprobe lists a cover as a video stream, so counting video streams would not tell a cover from a
// film. The attached_pic flag does.
bool has_attached_picture(const Json& report) {
    for (const auto& stream : test::report_streams(report, "video")) {
        if (stream["disposition"].value("attached_pic", 0) == 1) return true;
    }
    return false;
}

// ---- real conversions -------------------------------------------------------------

struct AudioTarget {
    // The name of the target as the task takes it, which need not be the container: "aac" and
    // "alac" both end up in an MP4 file.
    std::string format;
    std::string format_name_part;  // in ffprobe's format_name
    std::string codec;
    bool carries_cover;
};

// Sends one tagged source through each audio target and reads the result back with ffprobe. The
// cover must arrive exactly where the table says so, and be absent elsewhere without the
// conversion failing.
TEST(RealConversion, ToneToEveryAudioFormatWithTagsAndCover) {
    test::TempFolder folder;
    const auto source = folder / "tone.mp3";
    test::make_tone_with_cover(source, 2.0);
    MediaMetadata item = FileProber().analyze(source.string());
    // Without a cover in the source, the rows that expect none would pass for the wrong reason.
    ASSERT_TRUE(item.has_cover_art);
    // The accented artist name also checks that text outside ASCII survives the command line and
    // each container.
    item.choices.metadata_overrides = metadata_overrides_from_json(Json{{"tags", {{"title", "Sinus"}, {"artist", "Générateur"}, {"album", "Essais"}}}});

    const std::vector<AudioTarget> targets = {
        {"mp3", "mp3", "mp3", true},           {"aac", "mp4", "aac", true},     {"m4b", "mp4", "aac", true},
        {"wav", "wav", "pcm_s16le", false},    {"flac", "flac", "flac", true},  {"alac", "mp4", "alac", true},
        {"ogg", "ogg", "vorbis", false},       {"wma", "asf", "wmav2", false},
        // The ogg muxer takes no attached picture, so Opus carries no cover.
        {"opus", "ogg", "opus", false},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.format);
        ConversionOptions options;
        // Just the folder is given, so the task names the file itself: the source's "tone" plus
        // the extension of the target format.
        options.output_dir = folder / "out";
        fs::create_directories(options.output_dir);
        ConversionTask task(item, target.format, test::job_settings(target.format, {{"preserve_metadata", true}}), options);
        std::vector<int> progress;
        task.run([&](int percent) { progress.push_back(percent); });

        const auto output = task.output_path();
        EXPECT_EQ(output, folder / "out" / ("tone." + get_output_extension(target.format)));
        const Json report = test::ffprobe_report(output);
        EXPECT_NE(report["format"]["format_name"].get<std::string>().find(target.format_name_part), std::string::npos);
        const auto audio = test::report_streams(report, "audio");
        ASSERT_EQ(audio.size(), 1u);
        EXPECT_EQ(audio[0]["codec_name"], target.codec);
        // Some of these encoders work in whole frames and may pad the sound, so the length is
        // compared with some room.
        EXPECT_NEAR(test::report_duration(report), 2.0, 0.15);
        EXPECT_EQ(tag(report, "title"), "Sinus");
        EXPECT_EQ(tag(report, "artist"), "Générateur");
        EXPECT_EQ(tag(report, "album"), "Essais");
        EXPECT_EQ(has_attached_picture(report), target.carries_cover);
        // Equal neighbours are allowed; what must not happen is a percentage that goes back.
        for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
        // back() on an empty vector is undefined, so the test has to stop here if no progress came
        // in.
        ASSERT_FALSE(progress.empty());
        // The last report may come before the very end of the file, so 100 is not required.
        EXPECT_GE(progress.back(), 90);
    }
}

// A track cut from an album keeps the album's ordinary tags but never the
// embedded cue sheet, which describes the whole album, not the track.
TEST(RealConversion, ClipDropsTheAlbumsCueSheetAndWritesItsOwnTags) {
    test::TempFolder folder;
    const auto source = folder / "album.flac";
    test::run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-metadata",
                      "CUESHEET=FILE \"album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "-metadata",
                      "ARTIST=Band", source.string()});
    MediaMetadata item = FileProber().analyze(source.string());
    // If the sheet had not been stored or recognised, its absence at the end would prove nothing.
    ASSERT_TRUE(item.has_embedded_cue);

    ConversionOptions options;
    options.output_path = folder / "01 - Intro.flac";
    // Milliseconds: from 1 s to 2 s of a 3 s file, so the result has to be 1 s long.
    options.clip = ClipRange{1000, 2000};
    options.extra_tags = {{"title", "Intro"}, {"track", "1/2"}};
    ConversionTask task(item, "flac", test::job_settings("flac"), options);
    task.run();

    const Json report = test::ffprobe_report(options.output_path);
    EXPECT_NEAR(test::report_duration(report), 1.0, 0.05);
    EXPECT_EQ(tag(report, "title"), "Intro");
    // The artist is not among the extra tags, so it has to come from the album file. ffmpeg
    // carries the input's tags over by default, and for the same reason the cue sheet has to be
    // cleared explicitly.
    EXPECT_EQ(tag(report, "artist"), "Band");
    // Probes with the same class that found the sheet in the source, so both answers rest on the
    // same rule.
    EXPECT_FALSE(FileProber().analyze(options.output_path.string()).has_embedded_cue);
}

// The source video is made once for the suite, as encoding it for each test would be slow. The
// tests share its folder and must leave the source alone; a new test needs an output name of its
// own there.
class VideoConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new test::TempFolder("tovrelle_video");
        // source() goes through folder_, so the folder has to exist before this call.
        test::make_video_with_tracks(source(), 3.0);
    }
    static void TearDownTestSuite() {
        delete folder_;
        // Cleared so that the pointer does not dangle once the suite is over.
        folder_ = nullptr;
    }
    // Valid between SetUpTestSuite and TearDownTestSuite; outside of that it would dereference a
    // null pointer.
    static fs::path source() { return *folder_ / "pattern.mkv"; }
    static inline test::TempFolder* folder_ = nullptr;
};

// Runs a track selection like that of the command tests through the real converter, to show that
// ffmpeg takes the arguments as meant: order, language, default flag and subtitle codec are read
// back from the file.
TEST_F(VideoConversion, ToMp4WithReorderedLabelledAudioAndAForcedSubtitle) {
    MediaMetadata item = FileProber().analyze(source().string());
    // The entries are accessed by index below, so the test has to stop if the source has other
    // tracks than expected.
    ASSERT_EQ(item.audio_tracks.size(), 2u);
    ASSERT_EQ(item.subtitle_tracks.size(), 1u);
    TrackSettings settings = build_default_track_settings(item);
    TrackEntry main = settings.audio[0], commentary = settings.audio[1];
    commentary.title = "Commentaire";
    commentary.set_disposition("default", true);
    main.set_disposition("default", false);
    // This order becomes the stream order of the output. Both entries are copies, so replacing the
    // list does not affect them.
    settings.audio = {commentary, main};
    // A changed language has to reach the output in place of the one in the source; it is checked
    // at the end as "fre".
    settings.subtitle[0].language = "fre";
    item.choices.track_settings = settings;

    const auto output = *folder_ / "user_tracks.mp4";
    // A fast encoder preset keeps the run short; the checks do not look at picture quality.
    ConversionTask task(item, "mp4", test::job_settings("mp4", {{"video_encoder_preset", "veryfast"}}), to(output));
    task.run();

    const Json report = test::ffprobe_report(output);
    EXPECT_NE(report["format"]["format_name"].get<std::string>().find("mp4"), std::string::npos);
    const auto video = test::report_streams(report, "video");
    const auto audio = test::report_streams(report, "audio");
    const auto subtitles = test::report_streams(report, "subtitle");
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 2u);
    ASSERT_EQ(subtitles.size(), 1u);
    EXPECT_EQ(video[0]["codec_name"], "h264");
    EXPECT_EQ(video[0]["width"], 160);
    // The commentary (22050 Hz mono in the source) now comes first and is the default.
    // (This ffmpeg's MP4 muxer keeps no stream titles; the MKV test checks them.)
    EXPECT_EQ(audio[0]["tags"]["language"], "fre");
    // The sample rate belongs to the sound itself, so it identifies the commentary even if the
    // language tags had been attached to the wrong stream.
    EXPECT_EQ(audio[0]["sample_rate"], "22050");
    EXPECT_EQ(audio[0]["disposition"]["default"], 1);
    EXPECT_EQ(audio[0]["codec_name"], "aac");
    EXPECT_EQ(audio[1]["tags"]["language"], "eng");
    EXPECT_EQ(audio[1]["disposition"]["default"], 0);
    EXPECT_EQ(subtitles[0]["codec_name"], "mov_text");
    EXPECT_EQ(subtitles[0]["tags"]["language"], "fre");
    EXPECT_NEAR(test::report_duration(report), 3.0, 0.2);
}

// Covers what the MP4 test cannot: a stream title that survives, a dropped audio track and two
// flags on the same subtitle.
TEST_F(VideoConversion, ToMkvKeepingOneAudioTrackAndAForcedSubtitle) {
    MediaMetadata item = FileProber().analyze(source().string());
    TrackSettings settings = build_default_track_settings(item);
    // With the first track gone the second becomes output stream a:0. Its title and language must
    // follow it there instead of keeping the old index.
    settings.audio[0].keep = false;
    settings.audio[1].title = "Seule piste";
    settings.subtitle[0].set_disposition("forced", true);
    settings.subtitle[0].set_disposition("default", true);
    item.choices.track_settings = settings;

    const auto output = *folder_ / "user_tracks.mkv";
    // The MKV default seen in the command tests is AAC, so Opus in the result shows that the
    // audio_codec setting was used.
    ConversionTask task(item, "mkv",
                        test::job_settings("mkv", {{"video_encoder_preset", "veryfast"}, {"audio_codec", "opus"},
                                       {"audio_channels", "original"}, {"audio_bitrate", "64k"}}),
                        to(output));
    task.run();

    const Json report = test::ffprobe_report(output);
    EXPECT_NE(report["format"]["format_name"].get<std::string>().find("matroska"), std::string::npos);
    const auto audio = test::report_streams(report, "audio");
    const auto subtitles = test::report_streams(report, "subtitle");
    ASSERT_EQ(test::report_streams(report, "video").size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0]["codec_name"], "opus");
    // "original" channels keep the commentary's single channel; the default would have asked for
    // two.
    EXPECT_EQ(audio[0]["channels"], 1);
    EXPECT_EQ(audio[0]["tags"]["title"], "Seule piste");
    EXPECT_EQ(audio[0]["tags"]["language"], "fre");
    ASSERT_EQ(subtitles.size(), 1u);
    // MKV can hold SubRip, so the subtitle keeps its codec, where the MP4 test gets mov_text.
    EXPECT_EQ(subtitles[0]["codec_name"], "subrip");
    EXPECT_EQ(subtitles[0]["disposition"]["forced"], 1);
    EXPECT_EQ(subtitles[0]["disposition"]["default"], 1);
    EXPECT_NEAR(test::report_duration(report), 3.0, 0.2);
}

TEST_F(VideoConversion, ToAudioExtractsTheChosenTrack) {
    MediaMetadata item = FileProber().analyze(source().string());
    ASSERT_TRUE(item.has_video);
    // 2 is the stream index of the commentary: video is stream 0 and the main audio stream 1.
    item.choices.audio_extract_track = read_audio_track_choice(Json{{"original_index", 2}, {"codec_name", "aac"}, {"language", "fre"}});
    const auto output = *folder_ / "extracted.ogg";
    ConversionTask task(item, "ogg", test::job_settings("ogg", {{"audio_channels", "original"}}), to(output));
    task.run();

    const Json report = test::ffprobe_report(output);
    EXPECT_NE(report["format"]["format_name"].get<std::string>().find("ogg"), std::string::npos);
    ASSERT_EQ(report["streams"].size(), 1u);  // no video, one audio
    const auto& audio = report["streams"][0];
    EXPECT_EQ(audio["codec_name"], "vorbis");
    EXPECT_EQ(audio["sample_rate"], "22050");
    EXPECT_EQ(audio["channels"], 1);
    // The language and title come from the chosen source track. In an Ogg file they sit on the
    // stream, which is why tag() looks there as well.
    EXPECT_EQ(tag(report, "language"), "fre");
    EXPECT_EQ(tag(report, "title"), "Commentary");
    EXPECT_NEAR(test::report_duration(report), 3.0, 0.2);
}

TEST(RealConversion, ImageToEveryImageFormatWithAResize) {
    test::TempFolder folder;
    const auto source = folder / "wide.png";
    // Twice as wide as high, and larger than the 800x600 box in one direction only. The smaller of
    // 800/1000 = 0.8 and 600/500 = 1.2 is applied to both sides, which gives 800x400.
    test::make_image(source, 1000, 500);
    // The second name is the codec as ffprobe reports it, so a JPEG file counts as "mjpeg".
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"jpeg", "mjpeg"}, {"png", "png"}, {"webp", "webp"}, {"tiff", "tiff"}, {"bmp", "bmp"}};
    for (const auto& [format, codec] : targets) {
        SCOPED_TRACE(format);
        ConversionOptions options;
        options.output_dir = folder / "images";
        fs::create_directories(options.output_dir);
        ConversionTask task(source, format, test::job_settings(format, {{"image_resize", "800x600"}}), options);
        task.run();
        const auto output = task.output_path();
        EXPECT_EQ(output.extension(), "." + get_output_extension(format));
        const Json report = test::ffprobe_report(output);
        const auto video = test::report_streams(report, "video");
        ASSERT_EQ(video.size(), 1u);
        EXPECT_EQ(video[0]["codec_name"], codec);
        // Fitted inside 800x600 with the 2:1 shape kept.
        EXPECT_EQ(video[0]["width"], 800);
        EXPECT_EQ(video[0]["height"], 400);
        // No override is set in this test, so the command has to start with the ffmpeg the program
        // finds by itself.
        EXPECT_EQ(task.last_command().front(), get_ffmpeg_path().string());
    }
}

// ---- stop, missing input -----------------------------------------------------------

// The children are read from /proc and reaped with waitpid.
#ifndef _WIN32
TEST(ConversionStop, EndsTheConverterWithinASecondAndLeavesNoChild) {
    test::TempFolder folder;
    const auto source = folder / "long.mkv";
    // Twenty seconds of video, encoded below with the "slow" preset, so that the converter is
    // still at work when the stop arrives.
    test::run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=20", "-c:v", "libx264", "-preset",
                      "ultrafast", source.string()});
    const MediaMetadata item = FileProber().analyze(source.string());
    ASSERT_GT(item.duration, 19.0);

    ConversionTask task(item, "mp4", test::job_settings("mp4", {{"video_encoder_preset", "slow"}}), to(folder / "long.mp4"));
    // The flags are atomic because both threads use them while the worker runs. The failure text,
    // kind and end time are plain variables: the worker writes them and the test reads them after
    // join().
    std::atomic<bool> stop_flag{false};
    std::atomic<bool> progressed{false};
    std::atomic<bool> finished{false};
    std::string failure;
    // Starts as a different kind than the one expected, so the check for "stopped" cannot pass
    // unless the exception set it.
    ConversionFailureKind kind = ConversionFailureKind::failed;
    std::chrono::steady_clock::time_point ended;
    std::thread worker([&] {
        try {
            task.run([&](int) { progressed = true; }, [&] { return stop_flag.load(); });
        } catch (const ConversionError& e) {
            failure = e.what();
            kind = e.kind();
        }
        ended = std::chrono::steady_clock::now();
        finished = true;
    });
    const auto wait_start = std::chrono::steady_clock::now();
    // Waits for the first progress report, which proves that the converter is running. It also
    // ends if the task finishes early or after 30 s, so a broken converter cannot hang the test.
    while (!progressed && !finished && std::chrono::steady_clock::now() - wait_start < 30s) {
        std::this_thread::sleep_for(10ms);
    }
    // Taken while the converter runs: its process number is needed afterwards to see that this
    // very process is gone.
    const auto children = test::child_pids();
    if (!progressed || children.size() != 1) {
        stop_flag = true;
        task.stop();
        // FAIL returns from the function, and destroying a thread that has not been joined ends
        // the whole program, so the worker is stopped and joined first.
        worker.join();
        FAIL() << "no running converter reporting progress; failure: " << failure;
    }

    const auto stopped_at = std::chrono::steady_clock::now();
    // Both ways to stop are used: the callback that run() asks, and the direct call from another
    // thread. The clock was read before either, so the whole reaction counts towards the one
    // second.
    stop_flag = true;
    task.stop();
    worker.join();
    EXPECT_LT(ended - stopped_at, 1s);
    EXPECT_EQ(failure, "Stopped by user");
    EXPECT_EQ(kind, ConversionFailureKind::stopped);
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(children[0])));
    EXPECT_TRUE(test::child_pids().empty());
    // With WNOHANG a child still running would give 0 and an ended but uncollected one its process
    // number. The result -1 means that this process has no children at all.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // not even a zombie left to reap
    task.stop();                                      // after the end: harmless
}
#endif

// Nothing is asserted: the test passes if both calls return. The input need not exist, because no
// run opens it.
TEST(ConversionStop, StopBeforeAndWithoutARunIsHarmless) {
    ConversionTask task(fs::path("/nowhere/a.mp3"), "mp3", test::job_settings("mp3"));
    task.stop();
    task.stop();
}

// Replaces ffmpeg, and where wanted ffprobe, by small programs that follow a list of steps, so
// exit codes, reports and output files can be chosen freely. TearDown clears both overrides even
// if a test set one or none.
class StandInConverter : public ::testing::Test {
protected:
    void TearDown() override {
        set_tool_path_override(MediaTool::ffmpeg, std::nullopt);
        set_tool_path_override(MediaTool::ffprobe, std::nullopt);
    }
    // May be called again within a test: the new steps are written to the same path and apply to
    // the next run.
    void use_converter(const std::vector<std::string>& steps) {
        converter_ = test::write_stand_in(folder_ / "ffmpeg", steps);
        set_tool_path_override(MediaTool::ffmpeg, converter_);
    }
    // An ffprobe that leaves a mark and calls every file an hour long: were
    // it asked, no output would ever look short.
    void use_marking_probe() {
        // The mark is what the tests look for afterwards: if the file is missing, this probe was
        // not started.
        set_tool_path_override(MediaTool::ffprobe, test::write_stand_in(folder_ / "ffprobe",
                                                                        {"touch " + test::step_path(probe_mark()),
                                                                         "stdout 3600.000000", "exit 0"}));
    }
    fs::path probe_mark() const { return folder_ / "probed"; }
    // With the "args-line" step each converter run adds one line, so the number of lines is the
    // number of runs. A log that was not written gives an empty list.
    std::vector<std::string> logged_commands() const {
        std::ifstream log(folder_ / "calls.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        return lines;
    }
    // GoogleTest makes a new fixture object for each test, so scripts, logs and marks from one
    // test are not seen by the next.
    test::TempFolder folder_{"tovrelle_standin"};
    fs::path converter_;
};

// Niceness: the Windows runner lowers the priority class instead.
#ifndef _WIN32
TEST_F(StandInConverter, ConverterRunsAtALowerPriorityThanTheProgram) {
    test::make_tone(folder_ / "in.wav", 1.0);
    // The stand-in records its niceness, then writes a real output.
    use_converter({"niceness " + test::step_path(folder_ / "calls.log"), "copy-to-last " + test::step_path(folder_ / "in.wav"), "exit 0"});
    MediaMetadata item((folder_ / "in.wav").string());
    item.duration = 1.0;
    ConversionTask task(item, "wav", test::job_settings("wav"), to(folder_ / "out.wav"));
    // The result of the run is of no interest, but an exception must not end the test before the
    // log is read.
    try {
        task.run();
    } catch (const std::exception&) {
        // Only the priority the converter ran at matters here.
    }
    const auto calls = logged_commands();
    ASSERT_FALSE(calls.empty());
    // The converter's niceness is this program's own plus 10, limited to 19, the highest Linux
    // has. Started at 0 it runs at 10; started at 12 it runs at 19, not 22.
    EXPECT_EQ(calls[0], std::to_string(std::min(::getpriority(PRIO_PROCESS, 0) + 10, 19)));
}
#endif

TEST_F(StandInConverter, MissingInputFailsBeforeAnyProcessStarts) {
    use_converter({"touch " + test::step_path(folder_ / "started"), "exit 0"});
    // An item probed earlier whose file has since gone: it has a path and a duration, but the file
    // was not created.
    MediaMetadata item((folder_ / "gone.mp3").string());
    item.duration = 30;
    ConversionTask task(item, "mp3", test::job_settings("mp3"), to(folder_ / "out.mp3"));
    try {
        task.run();
        FAIL() << "no failure";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.kind(), ConversionFailureKind::input_missing);
        // The message gives the file name without its folder.
        EXPECT_STREQ(e.what(), "File not found (it may have been moved or deleted): gone.mp3");
    }
    EXPECT_FALSE(fs::exists(folder_ / "started"));
    // The check for the input comes before the command is recorded, so there is no command to
    // show.
    EXPECT_TRUE(task.last_command().empty());
    // A folder where the file was is not a file either.
    fs::create_directories(folder_ / "dir.mp3");
    ConversionTask on_folder(folder_ / "dir.mp3", "mp3", test::job_settings("mp3"), to(folder_ / "out.mp3"));
    try {
        on_folder.run();
        FAIL() << "no failure";
    } catch (const ConversionError& e) {
        EXPECT_EQ(e.kind(), ConversionFailureKind::input_missing);
    }
}

TEST_F(StandInConverter, TruncatedOutputWithACopiedCoverIsRetriedOnceWithoutIt) {
    test::make_tone(folder_ / "short.mp3", 1.0);
    test::make_tone(folder_ / "full.mp3", 10.0);
    // Truncated while the cover is copied; complete once it is dropped ("-vn").
    use_converter({"args-line " + test::step_path(folder_ / "calls.log"), "if-args  -vn ", "copy-to-last " + test::step_path(folder_ / "full.mp3"),
                   "else", "copy-to-last " + test::step_path(folder_ / "short.mp3"), "end-if", "exit 0"});
    MediaMetadata item((folder_ / "full.mp3").string());
    // Set by hand, this is the length that the output is judged against.
    item.duration = 10.0;
    item.has_cover_art = true;
    ConversionTask task(item, "mp3", test::job_settings("mp3", {{"preserve_metadata", true}}), to(folder_ / "out.mp3"));
    task.run();
    const auto calls = logged_commands();
    // Exactly two: the second output is complete, so nothing leads to another attempt.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find("-c:v copy"), std::string::npos);
    EXPECT_NE(calls[1].find(" -vn "), std::string::npos);
    EXPECT_EQ(calls[1].find("-c:v copy"), std::string::npos);
    // last_command() tells of the latest attempt, the one that made the file now in place.
    EXPECT_NE(std::find(task.last_command().begin(), task.last_command().end(), "-vn"), task.last_command().end());
}

// ffmpeg's closing "time=" says how long the file it wrote is: a short one
// is retried without the cover, and no second process reads the file again.
TEST_F(StandInConverter, ShortClosingTimeReportIsRetriedWithoutTheCoverAndNothingProbesTheOutput) {
    test::make_tone(folder_ / "full.mp3", 10.0);
    use_marking_probe();
    // The full ten-second file is written both times and only the reported time differs: 1 s while
    // the cover is copied, 10 s with "-vn". A retry can therefore come from the report alone.
    use_converter({"args-line " + test::step_path(folder_ / "calls.log"), "copy-to-last " + test::step_path(folder_ / "full.mp3"),
                   "if-args  -vn ", "stderr size=160kB time=00:00:10.00 bitrate= 128.0kbits/s speed=50x", "else",
                   "stderr size=16kB time=00:00:01.00 bitrate= 128.0kbits/s speed=50x", "end-if", "exit 0"});
    MediaMetadata item((folder_ / "full.mp3").string());
    item.duration = 10.0;
    item.has_cover_art = true;
    ConversionTask task(item, "mp3", test::job_settings("mp3", {{"preserve_metadata", true}}), to(folder_ / "out.mp3"));
    task.run();
    const auto calls = logged_commands();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find("-c:v copy"), std::string::npos);
    EXPECT_NE(calls[1].find(" -vn "), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(folder_ / "out.mp3"));
    EXPECT_FALSE(fs::exists(probe_mark()));
}

// The real converter on a source that lost two thirds of its samples after it
// was probed: ffmpeg reads to the early end, exits with 0, and its closing
// report alone shows the output is short.
TEST_F(StandInConverter, RealConverterOnASourceCutShortAfterProbingFailsAsShort) {
    const auto source = folder_ / "long.wav";
    // The override for ffmpeg is not set in this test, so the real one makes the source and
    // converts it.
    test::run_ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "60", source.string()});
    MediaMetadata item(source.string());
    // Stands for a probe made before the file was cut.
    item.duration = 60.0;
    // Two thirds of the data go while the header at the front stays as it was. About 20 s are
    // left, below the 30 s that half of the 60 s source asks for.
    fs::resize_file(source, fs::file_size(source) / 3);
    use_marking_probe();
    ConversionTask task(item, "mp3", test::job_settings("mp3"), to(folder_ / "out.mp3"));
    try {
        task.run();
        FAIL() << "no failure";
    } catch (const ConversionError& e) {
        // rfind with position 0 can match just at the start, so this asks whether the message
        // begins with the text; the converter's lines may follow.
        EXPECT_EQ(std::string(e.what()).rfind("The converted file is unexpectedly short — the conversion likely failed.",
                                              0),
                  0u)
            << e.what();
    }
    // A short result must not be left behind where a user could take it for a finished file.
    EXPECT_FALSE(fs::exists(folder_ / "out.mp3"));
    EXPECT_FALSE(fs::exists(probe_mark()));
}

// Both attempts report 1 s for a 10 s source. The item names no cover art, yet preserve_metadata
// is enough to cause the second attempt; after that the task gives up.
TEST_F(StandInConverter, TruncatedRetryFailsWithTheShortMessageAndNoThirdRun) {
    test::make_tone(folder_ / "short.mp3", 1.0);
    use_marking_probe();
    use_converter({"args-line " + test::step_path(folder_ / "calls.log"), "stderr size=1kB time=00:00:01.00",
                   "copy-to-last " + test::step_path(folder_ / "short.mp3"), "exit 0"});
    MediaMetadata item((folder_ / "short.mp3").string());
    item.duration = 10.0;
    ConversionTask task(item, "mp3", test::job_settings("mp3", {{"preserve_metadata", true}}), to(folder_ / "out.mp3"));
    try {
        task.run();
        FAIL() << "no failure";
    } catch (const ConversionError& e) {
        // The program's own finding stands first, with no separate cause and no blank line. The
        // same report follows twice, once from each attempt.
        EXPECT_EQ(std::string(e.what()),
                  "The converted file is unexpectedly short — the conversion likely failed.\n"
                  "size=1kB time=00:00:01.00\nsize=1kB time=00:00:01.00");
        EXPECT_EQ(e.kind(), ConversionFailureKind::failed);
    }
    EXPECT_EQ(logged_commands().size(), 2u);
    EXPECT_EQ(task.stderr_lines().size(), 2u);  // the retry's lines are added to the first run's
    EXPECT_FALSE(fs::exists(probe_mark()));
    EXPECT_FALSE(fs::exists(folder_ / "out.mp3"));
}

// Checks the limits through the closing report. Half of 60 s is 30 s, so 29.98 fails and 31
// passes; half of 7200 s is 3600 s, so 59:59 fails and 1:00:00.5 passes. For the 4 s source even 1
// s passes, because lengths are not judged at or below five seconds.
TEST_F(StandInConverter, ClosingTimeReportIsJudgedAgainstHalfTheSourceAboveFiveSeconds) {
    test::make_tone(folder_ / "tone.wav", 1.0);
    use_marking_probe();
    struct Case {
        double source_seconds;
        std::string reported;
        bool fails;
    };
    // The file written is the same every time; only the report differs.
    // For a clip the source is the clip's length.
    const std::vector<Case> cases = {{4.0, "00:00:01.00", false}, {60.0, "00:00:20.00", true},
                                     {60.0, "00:00:29.98", true}, {60.0, "00:00:31.00", false},
                                     {7200.0, "00:59:59.00", true}, {7200.0, "01:00:00.50", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported + " for " + std::to_string(c.source_seconds));
        // Reports before the last one do not count: the closing one does.
        use_converter({"copy-to-last " + test::step_path(folder_ / "tone.wav"),
                       "stderr-raw size=0kB time=00:00:00.50 bitrate=N/A\rsize=9kB time=" + c.reported +
                           " bitrate=1411.2kbits/s speed=99x\n",
                       "exit 0"});
        MediaMetadata item((folder_ / "tone.wav").string());
        item.duration = c.source_seconds;
        ConversionTask task(item, "wav", test::job_settings("wav"), to(folder_ / "out.wav"));
        if (c.fails) {
            try {
                task.run();
                // ADD_FAILURE notes the failure and goes on, where FAIL would leave the function
                // and skip the remaining cases.
                ADD_FAILURE() << "no failure";
            } catch (const ConversionError& e) {
                EXPECT_EQ(std::string(e.what()).rfind(
                              "The converted file is unexpectedly short — the conversion likely failed.", 0),
                          0u)
                    << e.what();
            }
        } else {
            EXPECT_NO_THROW(task.run());
        }
    }
    // A clip of 90 s of a long source is judged against the 90 s.
    use_converter({"copy-to-last " + test::step_path(folder_ / "tone.wav"), "stderr size=9kB time=00:00:50.00",
                   "exit 0"});
    MediaMetadata item((folder_ / "tone.wav").string());
    item.duration = 3600.0;
    ConversionOptions clip = to(folder_ / "clip.wav");
    // 690000 - 600000 ms is 90 s, and half of that is 45 s, so the reported 50 s is enough.
    // Measured against the whole 3600 s it would fall short of 1800 s.
    clip.clip = ClipRange{600000, 690000};
    EXPECT_NO_THROW(ConversionTask(item, "wav", test::job_settings("wav"), clip).run());
    EXPECT_FALSE(fs::exists(probe_mark()));
}

// The same rule, judged by the file instead of the report. ffprobe is not replaced here, so the
// real one reads the length.
TEST_F(StandInConverter, TruncationIsJudgedAgainstHalfTheSourceAboveFiveSeconds) {
    test::TempFolder media;
    const auto make_silence = [&](const std::string& name, int seconds) {
        test::run_ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", std::to_string(seconds),
                          (media / name).string()});
    };
    // The two lengths lie on either side of 30 s, half of the 60 s source used in most cases.
    make_silence("s20.wav", 20);
    make_silence("s31.wav", 31);
    // Closing the new stream at once leaves a file of zero bytes, which fails even for the 4 s
    // source.
    std::ofstream(media / "empty.wav").close();
    struct Case {
        double source_seconds;
        std::string produced;
        bool fails;
        // Adds a line with "time=N/A", which holds no time to parse and so must count as no
        // report.
        bool unreported = false;
    };
    // An empty output fails whatever the source's length; the length itself
    // is only judged above five seconds. With no "time=" report at all, the
    // length is the one ffprobe reads from the file.
    const std::vector<Case> cases = {{4.0, "empty.wav", true},       {4.0, "s20.wav", false},
                                     {60.0, "s20.wav", true},        {60.0, "s31.wav", false},
                                     {60.0, "", true},               {60.0, "s20.wav", true, true},
                                     {60.0, "s31.wav", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.produced + " for " + std::to_string(c.source_seconds));
        // The last argument is the output path, which the cases share. Removing it first keeps the
        // file of an earlier case from being taken for a new one, above all in the case that
        // produces nothing.
        std::vector<std::string> steps = {"remove-last"};
        if (!c.produced.empty()) steps.push_back("copy-to-last " + test::step_path(media / c.produced));
        // A run that never says where it is: its file is probed instead.
        if (c.unreported) steps.push_back("stderr size=0kB time=N/A bitrate=N/A speed=N/A");
        steps.push_back("exit 0");
        use_converter(steps);
        MediaMetadata item((media / "s20.wav").string());
        // The source on disk is the same each time; the length given here, not the real one, is
        // what the output is judged against.
        item.duration = c.source_seconds;
        ConversionTask task(item, "wav", test::job_settings("wav"), to(folder_ / "out.wav"));
        if (c.fails) {
            EXPECT_THROW(task.run(), ConversionError);
        } else {
            EXPECT_NO_THROW(task.run());
        }
    }
}

// Follows one failing run from raw bytes to the final message: lines are split at carriage returns
// as well as line feeds, the byte 0xff that is not valid UTF-8 disappears, and the exit code goes
// into both text and exception.
TEST_F(StandInConverter, NonZeroExitCarriesTheCodeAndTheTailAndProgressComesFromCrLines) {
    use_converter({"stderr-raw Input #0\\nsize=1kB time=00:00:05.00\\rsize=2kB time=00:00:10.00\\r\\nbad \\xffbyte\\n",
                   "exit 3"});
    MediaMetadata item((folder_ / "in.wav").string());
    test::make_tone(item.full_path, 0.5);
    item.duration = 20.0;
    ConversionTask task(item, "mp3", test::job_settings("mp3"), to(folder_ / "out.mp3"));
    std::vector<int> progress;
    try {
        task.run([&](int percent) { progress.push_back(percent); });
        FAIL() << "no failure";
    } catch (const ConversionError& e) {
        // The cause first, as a screen reader reads from the top; the details after.
        EXPECT_EQ(std::string(e.what()),
                  "bad byte\n\nFFmpeg error (code 3):\nInput #0\nsize=1kB time=00:00:05.00\nsize=2kB "
                  "time=00:00:10.00\nbad byte");
        EXPECT_EQ(e.exit_code(), 3);
        EXPECT_EQ(e.kind(), ConversionFailureKind::failed);
    }
    // 5 s and 10 s of 20 s are 25 and 50 percent. No further value follows, so a failed run does
    // not jump to 100.
    EXPECT_EQ(progress, (std::vector<int>{25, 50}));
    EXPECT_EQ(task.last_command().front(), path_to_utf8(converter_));
}

TEST_F(StandInConverter, MissingConverterFailsToStartAndIsNotAnInputMissingFailure) {
    set_tool_path_override(MediaTool::ffmpeg, folder_ / "no-such-ffmpeg");
    // The input is there, so the converter is the one thing missing. The failure to start has its
    // own exception type, which lets a caller tell it from a source that has gone.
    test::make_tone(folder_ / "in.wav", 0.5);
    ConversionTask task(folder_ / "in.wav", "mp3", test::job_settings("mp3"), to(folder_ / "out.mp3"));
    EXPECT_THROW(task.run(), ProcessStartError);
}

}  // namespace

namespace {

// The batch's Stop reaches a task that may not have started its converter yet:
// the request is kept, and no converter starts afterwards.
TEST_F(StandInConverter, AStopBeforeAnImageConverterStartsIsNotLost) {
    use_converter({"touch " + test::step_path(folder_ / "started"), "exit 0"});
    const auto picture = folder_ / "p.png";
    // The content does not matter, since the converter must not start; the file only has to exist
    // to get past the check for a missing input.
    std::ofstream(picture) << "not really a picture";
    // One image target and one audio target, because their commands are built separately and a
    // stop has to hold for both.
    for (const std::string format : {"jpeg", "mp3"}) {
        SCOPED_TRACE(format);
        ConversionTask task(picture, format, test::job_settings(format), to(folder_ / ("out." + format)));
        // Called before run(), when there is no process to end. The task has to remember the
        // request until run() looks for it.
        task.stop();
        try {
            task.run();
            FAIL() << "the task ran to its end";
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.kind(), ConversionFailureKind::stopped);
        }
        // The exception alone would not rule out that the converter had been started and then
        // ended; the missing mark does.
        EXPECT_FALSE(fs::exists(folder_ / "started"));
    }
}

}  // namespace
