// MergeTask: the texts it hands to ffmpeg (titles, chapter file, list,
// command), the choice between the concat demuxer and the concat filter, and
// real merges of generated media checked with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scoped_environment.h"
#include "child_processes.h"
#include "core/convert/conversion_naming.h"
#include "core/convert/conversion_progress.h"
#include "core/base/i18n.h"
#include "core/base/utf8_path.h"
#include "core/convert/conversion.h"
#include "core/convert/task_run.h"
#include "core/merge/merge_task.h"
#include "core/media/probe.h"
#include "paced_converter.h"
#ifndef _WIN32
#include "scratch_mount.h"
#endif
#include "sent_path.h"
#include "test_media.h"
#include "file_bytes.h"

namespace fs = std::filesystem;
using tovrelle::testing::read_file_bytes;
using namespace tovrelle;
using tovrelle::test::TempFolder;

namespace {

// The item is built by hand, without a probe, so its audio_tracks stay empty unless a test fills
// them in. The join tests rely on that to stand for a file whose audio is unknown.
MediaMetadata item_at(const std::string& path, double duration, const Json& tags = Json::object()) {
    MediaMetadata item(path);
    item.duration = duration;
    item.format_tags = tags;
    return item;
}

// The track gets index 0, as if audio were the file's first stream. The join tests change the
// index afterwards to make otherwise equal audio differ by its position alone.
MediaTrack audio_track(const std::string& codec, int rate, int channels, const std::string& layout) {
    MediaTrack track = test::make_track(0, "audio", codec);
    track.sample_rate = rate;
    track.channels = channels;
    track.channel_layout = layout;
    return track;
}

// Every message id comes back marked, so a test sees it went through the
// translation function.
struct MarkedTranslation {
    // The translation function is set for the whole program, not for one object, so text made
    // anywhere while this object lives carries the mark. Tests create it before the call whose
    // message they compare.
    MarkedTranslation() {
        set_translation_function([](const std::string& id) { return "[fr] " + id; });
    }
    // An empty function is put back, not the one that was set before. Two of these must therefore
    // not overlap: the end of the inner one would also end the marking of the outer one.
    ~MarkedTranslation() { set_translation_function({}); }
};

}  // namespace

// ---- the texts -----------------------------------------------------------------

TEST(MergeChapterTitle, EachNamingModeFallsBackInItsOwnOrder) {
    const MediaMetadata titled = item_at("/music/01 - Opening.mp3", 10, {{"title", "  Intro  "}});
    const MediaMetadata untitled = item_at("/music/03 - The End.mp3", 10);
    // Both the tag and the file name carry spaces here. The tag is blank once trimmed, so it
    // counts as no title, and the name " Spaced " loses its outer spaces when it is used instead.
    const MediaMetadata blank_title = item_at("/music/ Spaced .mp3", 10, {{"title", "   "}});
    // For std::filesystem a name that begins with its only dot has no extension, so the stem of
    // this path is ".mp3" itself. The chapter still gets a title that is not empty.
    const MediaMetadata no_name = item_at("/music/.mp3", 10);
    struct Case {
        const MediaMetadata* item;
        std::string naming;
        std::string title;
    };
    // Each row is asked for as chapter 4, so a fallback to the number reads "Chapter 4". The
    // untitled file shows the difference between the modes: by number it gives "Chapter 4", by
    // file name "03 - The End". A naming mode that is not known falls back to the number as well.
    const std::vector<Case> cases = {
        {&titled, CHAPTER_NAMING_TITLE_OR_NUMBER, "Intro"},
        {&untitled, CHAPTER_NAMING_TITLE_OR_NUMBER, "Chapter 4"},
        {&titled, CHAPTER_NAMING_TITLE_OR_FILENAME, "Intro"},
        {&untitled, CHAPTER_NAMING_TITLE_OR_FILENAME, "03 - The End"},
        {&blank_title, CHAPTER_NAMING_TITLE_OR_FILENAME, "Spaced"},
        {&blank_title, CHAPTER_NAMING_TITLE_OR_NUMBER, "Chapter 4"},
        {&no_name, CHAPTER_NAMING_TITLE_OR_FILENAME, ".mp3"},
        {&titled, CHAPTER_NAMING_NUMBERED, "Chapter 4"},
        {&untitled, CHAPTER_NAMING_NUMBERED, "Chapter 4"},
        {&untitled, "something else", "Chapter 4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(merge_chapter_title(*c.item, 4, c.naming), c.title) << c.item->full_path << " / " << c.naming;
    }
}

TEST(MergeChapterTitle, TheNumberedFormIsTranslated) {
    const MarkedTranslation marked;
    // The mark stands in front of the whole text and the 2 is already filled in: the message id is
    // translated first, and the number is put into the result.
    EXPECT_EQ(merge_chapter_title(item_at("/a.mp3", 1), 2, CHAPTER_NAMING_NUMBERED), "[fr] Chapter 2");
}

TEST(MergeMetadataFile, EscapesWhatTheFormatReserves) {
    // Each reserved character gets its own backslash, and the backslash itself is one of them. The
    // two characters \= therefore become four, \\\=, and a line break stays in the text with a
    // backslash before it, so that the value goes on in the next line.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"a=b", "a\\=b"},
        {"a;b#c", "a\\;b\\#c"},
        {"back\\slash", "back\\\\slash"},
        {"\\=", "\\\\\\="},
        {"two\nlines", "two\\\nlines"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(escape_ffmetadata(text), escaped) << text;
}

TEST(MergeMetadataFile, ChaptersFollowTheProbedDurations) {
    // The three lengths are 61.5 s, 120 s and unknown, given as 0. The last title holds every
    // character that needs escaping, to show that chapter titles pass through the same escaping as
    // tags.
    const std::vector<MediaMetadata> inputs = {item_at("/b/one.m4b", 61.5, {{"title", "Intro"}}),
                                               item_at("/b/two.m4b", 120.0),
                                               item_at("/b/three.m4b", 0.0, {{"title", "A=B; #1 \\ end\nnext"}})};
    // Times are whole milliseconds and each chapter starts where the one before it ended: 61.5 s
    // gives 0 to 61500, and 120 s more gives 61500 to 181500. With the tags not asked for, no
    // global title stands before the first chapter.
    EXPECT_EQ(build_merge_metadata(inputs, false, true, CHAPTER_NAMING_TITLE_OR_NUMBER),
              ";FFMETADATA1\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=61500\ntitle=Intro\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=61500\nEND=181500\ntitle=Chapter 2\n"
              // Unknown length: a chapter of no length where the last one ended.
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=181500\nEND=181500\ntitle=A\\=B\\; \\#1 \\\\ end\\\nnext\n");
}

TEST(MergeMetadataFile, KeepsTheFirstInputsTagsWhenAsked) {
    // The first input carries an encoder tag, which must not be passed on since it describes the
    // program that wrote that file, and a track given as a number, which must come out as text.
    const std::vector<MediaMetadata> inputs = {
        item_at("/a.mp3", 2.0, {{"title", "First"}, {"artist", "A=B"}, {"encoder", "Lavf"}, {"track", 1}}),
        item_at("/b.mp3", 3.0, {{"title", "Second"}, {"album", "Other"}})};
    // The tags keep the order in which they were given, title before artist, and the value of
    // artist is escaped. Nothing comes from the second input, not even its album, which the first
    // one lacks.
    EXPECT_EQ(build_merge_metadata(inputs, true, false, DEFAULT_CHAPTER_NAMING),
              ";FFMETADATA1\ntitle=First\nartist=A\\=B\ntrack=1\n");
    // With neither tags nor chapters the file is still valid: the header line alone, which ffmpeg
    // needs to recognise the format.
    EXPECT_EQ(build_merge_metadata(inputs, false, false, DEFAULT_CHAPTER_NAMING), ";FFMETADATA1\n");
}

TEST(MergeConcatList, QuotesEveryAbsolutePathAndRefusesLineBreaks) {
    // One name holds a single quote and one path is relative. ffmpeg's list reader takes a
    // relative entry from the folder of the list file, not from the program's working folder, so
    // the path has to be made absolute before it is written.
    const std::vector<MediaMetadata> inputs = {item_at("/music/it's here.mp3", 1), item_at("relative.mp3", 1)};
    // Absolute, with forward slashes (which ffmpeg's list reader takes on Windows too).
    const std::string music = fs::absolute(utf8_to_path("/music/")).generic_string();
    // Inside single quotes the list format has no escape for a single quote. It is written by
    // closing the quotes, adding an escaped quote and opening them again, so it's becomes it'\''s.
    EXPECT_EQ(build_concat_list(inputs), "file '" + music + "it'\\''s here.mp3'\nfile '" +
                                             (fs::current_path() / "relative.mp3").generic_string() + "'\n");

    const MarkedTranslation marked;
    try {
        // An entry of the list ends with its line, so this path would be read as two entries. The
        // break sits in a folder's name, yet the path is refused all the same, and the message
        // names only its last part, passwd.mp3.
        build_concat_list({item_at("/music/evil\nfile '/etc/passwd.mp3", 1)});
        FAIL() << "a name with a line break was written into the list";
    } catch (const MergeError& error) {
        EXPECT_EQ(std::string(error.what()), "[fr] passwd.mp3 cannot be merged: its name contains a line break.");
    }
}

// ---- how inputs are joined ----------------------------------------------------

TEST(MergeJoinChoice, TheFilterJoinsDifferingAudioOnlyWhenItIsReEncoded) {
    MediaMetadata mp3 = item_at("/a/one.mp3", 2);
    // This is the audio the others are compared with: MP3, 44.1 kHz, stereo. Each of the following
    // items equals it or differs in one respect that matters for the join, except the FLAC file,
    // which differs in both codec and rate.
    mp3.audio_tracks = {audio_track("mp3", 44100, 2, "stereo")};
    MediaMetadata same = item_at("/a/two.mp3", 2);
    same.audio_tracks = mp3.audio_tracks;
    MediaMetadata flac = item_at("/a/three.flac", 3);
    flac.audio_tracks = {audio_track("flac", 48000, 2, "stereo")};
    MediaMetadata mono = item_at("/a/four.mp3", 3);
    mono.audio_tracks = {audio_track("mp3", 44100, 1, "mono")};
    MediaMetadata unknown = item_at("/a/five.mp3", 3);  // never probed
    // The same audio after a cover stream: the demuxer would hand its packets
    // to the first file's stream 1.
    MediaMetadata later = item_at("/a/six.m4a", 3);
    later.audio_tracks = mp3.audio_tracks;
    later.audio_tracks[0].index = 1;

    const Json convert = test::job_settings("mp3");
    const Json copy = test::job_settings("mp3", {{"audio_mode", "copy"}});
    // A file whose audio is unknown is no reason for a refusal or for the filter. It is taken to
    // match, even when copying, and a real difference then shows when ffmpeg runs.
    EXPECT_EQ(choose_merge_join({mp3, same, unknown}, "mp3", copy), MergeJoin::concat_demuxer);
    EXPECT_EQ(choose_merge_join({mp3, same}, "m4b", convert), MergeJoin::concat_demuxer);
    EXPECT_EQ(choose_merge_join({mp3, flac}, "mp3", convert), MergeJoin::concat_filter);
    // The unknown file comes first here, and the filter is still chosen. The comparison must
    // therefore start from the first file with known audio; measured against the empty entry,
    // neither of the others would count as different.
    EXPECT_EQ(choose_merge_join({unknown, mp3, mono}, "m4b", convert), MergeJoin::concat_filter);
    EXPECT_EQ(choose_merge_join({mp3, later}, "m4b", convert), MergeJoin::concat_filter);

    const MarkedTranslation marked;
    // Returns the text of the refusal, or "(accepted)" when nothing was thrown, so that a join
    // allowed by mistake shows up in the comparisons below as a readable value and not as an
    // exception that never came.
    const auto refusal = [](const std::vector<MediaMetadata>& inputs, const std::string& format, const Json& settings) {
        try {
            choose_merge_join(inputs, format, settings);
        } catch (const MergeError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::failed);
            return std::string(error.what());
        }
        return std::string("(accepted)");
    };
    // Two of the three files match, so the message has to pick out the one that differs and name
    // the file it was compared with. The user then knows which of them to convert or leave out.
    const std::string copied = refusal({mp3, same, flac}, "mp3", copy);
    EXPECT_EQ(copied.rfind("[fr] These files cannot be joined without re-encoding", 0), 0u) << copied;
    EXPECT_NE(copied.find("three.flac"), std::string::npos) << copied;
    EXPECT_NE(copied.find("one.mp3"), std::string::npos) << copied;
    // These settings do not ask for the audio to be copied, yet differing tracks are refused: the
    // filter graph joins audio only, so a video format has no second way to fall back on.
    const std::string video = refusal({mp3, mono}, "mp4", test::job_settings("mp4"));
    EXPECT_EQ(video.rfind("[fr] These videos cannot be merged", 0), 0u) << video;
    EXPECT_NE(video.find("four.mp3"), std::string::npos) << video;
}

// ---- the command ------------------------------------------------------------------

TEST(MergeCommand, DemuxerJoinsInTheOrderOfItsParts) {
    const std::vector<MediaMetadata> inputs = {item_at("/a/one.mp3", 2), item_at("/a/two.mp3", 3)};
    // The fields are the ffmpeg program, the list file, the optional metadata file and the output.
    // Later steps of this test change two of them in place, so the order of the checks matters.
    MergeCommandFiles files{"ffmpeg", "/tmp/list.txt", std::nullopt, "/out/merged.mp3"};
    const Json copy = test::job_settings("mp3", {{"audio_mode", "copy"}, {"preserve_metadata", false}});
    // Without a metadata file there is a single input, the list, and no option about metadata at
    // all.
    EXPECT_EQ(build_merge_command(inputs, "mp3", copy, MergeJoin::concat_demuxer, files),
              tovrelle::testing::all_as_sent({"ffmpeg", "-y", "-f", "concat", "-safe", "0", "-i", "/tmp/list.txt", "-c:a", "copy", "-vn",
                            "/out/merged.mp3"}));

    // Kept tags come from the metadata file: the demuxer carries none.
    files.metadata_file = "/tmp/meta.ffmeta";
    // The metadata file is the second input after the list, so its index is 1, and that is the
    // number -map_metadata has to name. The thread count is an output option and stands after the
    // inputs, just before the output.
    const Json kept = test::job_settings("mp3", {{"audio_mode", "copy"}, {"preserve_metadata", true},
                                                 {"ffmpeg_threads", "2"}});
    EXPECT_EQ(build_merge_command(inputs, "mp3", kept, MergeJoin::concat_demuxer, files),
              tovrelle::testing::all_as_sent({"ffmpeg", "-y", "-f", "concat", "-safe", "0", "-i", "/tmp/list.txt", "-i",
                            "/tmp/meta.ffmeta", "-c:a", "copy", "-vn", "-map_metadata", "1", "-threads", "2",
                            "/out/merged.mp3"}));

    // MPEG transport streams get +genpts, which makes ffmpeg fill in missing timestamps. It has to
    // stand before the -i of the list, because ffmpeg applies such an option to the input that
    // follows it.
    const std::vector<MediaMetadata> streams = {item_at("/a/one.ts", 2), item_at("/a/two.ts", 3)};
    files.output = "/out/book.m4b";
    const Json book = test::job_settings("m4b", {{"audio_bitrate", "64k"}, {"preserve_metadata", false}});
    // An audiobook uses the metadata file even though preserve_metadata is false, since its
    // chapters are read from there. Both maps name input 1, while -map 0:a takes the sound from
    // the list and nothing from other streams.
    EXPECT_EQ(build_merge_command(streams, "m4b", book, MergeJoin::concat_demuxer, files),
              tovrelle::testing::all_as_sent({"ffmpeg", "-y", "-fflags", "+genpts", "-f", "concat", "-safe", "0", "-i", "/tmp/list.txt",
                            "-i", "/tmp/meta.ffmeta", "-ac", "2", "-c:a", "aac", "-b:a", "64k", "-vn", "-map", "0:a",
                            "-map_chapters", "1", "-map_metadata", "1", "-f", "ipod", "/out/book.m4b"}));
}

TEST(MergeCommand, FilterReadsEachInputAndCarriesTheLoudnessFilterInItsGraph) {
    MediaMetadata first = item_at("/a/one.mp3", 2);
    first.audio_tracks = {audio_track("mp3", 44100, 1, "mono")};
    // The first file is mono and MP3, the second has no known tracks, and the third is a transport
    // stream. The graph treats them alike and takes the first audio stream of each, [0:a:0] to
    // [2:a:0].
    const std::vector<MediaMetadata> inputs = {first, item_at("/a/two.flac", 3), item_at("/a/three.ts", 1)};
    const MergeCommandFiles files{"ffmpeg", "", fs::path("/tmp/meta.ffmeta"), "/out/book.m4b"};
    const Json book = test::job_settings("m4b", {{"audio_bitrate", "64k"}, {"audio_normalize_streaming", true}});
    // Here every file is an input of its own, so +genpts stands before the .ts file alone, and the
    // metadata file comes fourth, with index 3. The loudness filter has to be part of the graph:
    // ffmpeg does not accept a separate -af for a stream that comes out of -filter_complex.
    EXPECT_EQ(build_merge_command(inputs, "m4b", book, MergeJoin::concat_filter, files),
              tovrelle::testing::all_as_sent({"ffmpeg", "-y", "-i", "/a/one.mp3", "-i", "/a/two.flac", "-fflags", "+genpts", "-i",
                            "/a/three.ts", "-i", "/tmp/meta.ffmeta", "-filter_complex",
                            "[0:a:0][1:a:0][2:a:0]concat=n=3:v=0:a=1,loudnorm=I=-16:TP=-1:LRA=7[merged]", "-map",
                            "[merged]", "-ac", "2", "-c:a", "aac", "-b:a", "64k", "-ar", "44100", "-vn", "-map_chapters",
                            "3", "-map_metadata", "3", "-f", "ipod", "/out/book.m4b"}));

    const MergeCommandFiles plain{"ffmpeg", "", std::nullopt, "/out/all.mp3"};
    const Json mp3 = test::job_settings("mp3", {{"preserve_metadata", false}});
    // Dropping tags takes explicit options here. With real files as inputs ffmpeg would copy the
    // global tags and chapters of the first one by itself; the -1 turns that off. The demuxer
    // command above needs no such options.
    EXPECT_EQ(build_merge_command({first, inputs[1]}, "mp3", mp3, MergeJoin::concat_filter, plain),
              tovrelle::testing::all_as_sent({"ffmpeg", "-y", "-i", "/a/one.mp3", "-i", "/a/two.flac", "-filter_complex",
                            "[0:a:0][1:a:0]concat=n=2:v=0:a=1[merged]", "-map", "[merged]", "-ac", "2", "-c:a", "libmp3lame",
                            "-b:a", "192k", "-vn", "-map_metadata", "-1", "-map_chapters", "-1", "/out/all.mp3"}));
}

// ---- real merges ------------------------------------------------------------------

class RealMerge : public ::testing::Test {
protected:
    // gtest calls this before each test, on a fresh object, so no test sees files left by another
    // one.
    void SetUp() override {
        // The run's own files go to a temporary folder of the test's, so
        // that "nothing left behind" is seen whatever else runs on the machine.
        fs::create_directories(temporary_);
        environment_.set("TMPDIR", path_to_utf8(temporary_));
    }

    // Generates a media file with ffmpeg's lavfi source and returns its path. The extra arguments
    // stand after the input and so act on the output, for example "-ac 2" or a tag. The extension
    // of the name decides the format, and the media folder is made on the first call.
    fs::path make(const std::string& name, const std::string& source, const std::vector<std::string>& extra = {}) {
        const fs::path path = media_ / name;
        fs::create_directories(media_);
        std::vector<std::string> args = {"-f", "lavfi", "-i", source};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(path.string());
        test::run_ffmpeg(args);
        return path;
    }
    // The duration comes from a real probe, so it can differ a little from the one asked for in
    // make(). The tests compare with this value and not with the nominal length.
    static MediaMetadata probed(const fs::path& path) { return FileProber().analyze(path.string()); }

    // Three MP3s of different lengths; only the first has a title tag.
    std::vector<MediaMetadata> three_chapters() {
        return {probed(make("01 Opening.mp3", "sine=frequency=300:sample_rate=44100:duration=2",
                            {"-ac", "2", "-metadata", "title=Intro", "-metadata", "artist=Reader"})),
                probed(make("02 - Middle.mp3", "sine=frequency=500:sample_rate=44100:duration=3.5", {"-ac", "2"})),
                probed(make("03 - The End.mp3", "sine=frequency=700:sample_rate=44100:duration=1.25", {"-ac", "2"}))};
    }

    // Lists what lies directly in the folder that SetUp gave to TMPDIR. Empty after a run means
    // that the list and the metadata file were removed, whichever way the run ended.
    std::vector<std::string> temporary_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temporary_)) names.push_back(entry.path().filename().string());
        return names;
    }

    // The order of these members matters. They are initialised from top to bottom, so folder_ has
    // to exist before the two paths built from it, and they are destroyed from bottom to top, so
    // environment_ goes before the folder it points into.
    TempFolder folder_{"tovrelle_merge"};
    fs::path media_ = folder_ / "media";
    fs::path temporary_ = folder_ / "tmp";
    tovrelle::testing::ScopedEnvironment environment_;
};

TEST_F(RealMerge, AudiobookChaptersInEachNamingMode) {
    const std::vector<MediaMetadata> inputs = three_chapters();
    struct Case {
        std::string naming;
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases = {
        {CHAPTER_NAMING_TITLE_OR_NUMBER, {"Intro", "Chapter 2", "Chapter 3"}},
        {CHAPTER_NAMING_TITLE_OR_FILENAME, {"Intro", "02 - Middle", "03 - The End"}},
        {CHAPTER_NAMING_NUMBERED, {"Chapter 1", "Chapter 2", "Chapter 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.naming);
        // The naming mode is part of the name, so each round writes a new file and cannot pass by
        // reading the book of the round before.
        const fs::path output = folder_ / ("book_" + c.naming + ".m4b");
        std::vector<int> percents;
        MergeTask task(inputs, "m4b", test::job_settings("m4b", {{"m4b_chapter_naming", c.naming}}), output);
        task.run([&](int percent) { percents.push_back(percent); });

        const Json report = test::ffprobe_report(output);
        const Json& chapters = report["chapters"];
        ASSERT_EQ(chapters.size(), 3u);
        double start = 0.0;
        for (size_t i = 0; i < 3; ++i) {
            // The expected end is rounded to whole milliseconds for each input and then added up,
            // the way the chapters are written with their time base of 1/1000. Rounding only the
            // sum could drift away from the file as chapters are added. The limit of 0.0015 s
            // leaves room for one millisecond.
            const double end = start + std::round(inputs[i].duration * 1000.0) / 1000.0;
            EXPECT_EQ(chapters[i]["tags"]["title"], c.titles[i]);
            EXPECT_NEAR(std::stod(chapters[i]["start_time"].get<std::string>()), start, 0.0015);
            EXPECT_NEAR(std::stod(chapters[i]["end_time"].get<std::string>()), end, 0.0015);
            start = end;
        }
        // The length is compared with what the task itself expected. A tenth of a second allows
        // for the padding that encoders add, but would show a lost chapter, the shortest of which
        // lasts 1.25 s.
        EXPECT_NEAR(test::report_duration(report), task.total_duration(), 0.1);
        EXPECT_EQ(test::report_streams(report, "audio").at(0)["codec_name"], "aac");
        // Without this the loop below would pass on an empty list, and a merge that never reported
        // its progress would go unnoticed.
        ASSERT_FALSE(percents.empty());
        for (const int percent : percents) {
            EXPECT_GE(percent, 0);
            EXPECT_LE(percent, 100);
        }
        EXPECT_TRUE(temporary_files().empty());
    }
}

TEST_F(RealMerge, Mp3MergeKeepsTheFirstFilesTagsOnlyWhenAsked) {
    const std::vector<MediaMetadata> inputs = {
        probed(make("a.mp3", "sine=frequency=300:sample_rate=44100:duration=2",
                    {"-metadata", "title=First", "-metadata", "artist=Art", "-metadata", "album=Book"})),
        probed(make("b.mp3", "sine=frequency=600:sample_rate=44100:duration=3", {"-metadata", "title=Second"}))};
    struct Case {
        std::string audio_mode;
        bool preserve;
    };
    // Copying and converting must both keep the tags, since neither gets them from the demuxer.
    // One round with the tags dropped is enough to show that the setting is obeyed.
    for (const Case& c : std::vector<Case>{{"copy", true}, {"convert", true}, {"copy", false}}) {
        SCOPED_TRACE(c.audio_mode + (c.preserve ? " kept" : " dropped"));
        const fs::path output = folder_ / ("joined_" + c.audio_mode + std::to_string(c.preserve) + ".mp3");
        MergeTask(inputs, "mp3",
                  test::job_settings("mp3", {{"audio_mode", c.audio_mode}, {"preserve_metadata", c.preserve}}), output)
            .run();
        const Json report = test::ffprobe_report(output);
        // ffprobe leaves the tags out when a file has none, so a missing object is read as an
        // empty one.
        const Json tags = report["format"].value("tags", Json::object());
        // The second file has a title of its own, "Second". It must not appear in any round: not
        // in place of "First", nor when the tags are dropped.
        EXPECT_EQ(tags.value("title", ""), c.preserve ? "First" : "");
        EXPECT_EQ(tags.value("artist", ""), c.preserve ? "Art" : "");
        EXPECT_EQ(tags.value("album", ""), c.preserve ? "Book" : "");
        EXPECT_NEAR(test::report_duration(report), inputs[0].duration + inputs[1].duration, 0.1);
        EXPECT_TRUE(temporary_files().empty());
    }
}

TEST_F(RealMerge, AnMp3AndA48kHzFlacJoinThroughTheFilterWithTheirWholeLength) {
    const std::vector<MediaMetadata> inputs = {
        probed(make("speech.mp3", "sine=frequency=300:sample_rate=44100:duration=2.5", {"-ac", "1"})),
        probed(make("music.flac", "sine=frequency=600:sample_rate=48000:duration=3.2", {"-ac", "2"}))};
    // Stops the test if the demuxer were chosen, because the lengths checked below would then say
    // nothing about the filter.
    ASSERT_EQ(choose_merge_join(inputs, "mp3", test::job_settings("mp3")), MergeJoin::concat_filter);
    // The sum shows whether the filter brought both files to one rate. If the 48 kHz samples were
    // merely played at 44.1 kHz, the 3.2 s of music would last about 3.48 s and the sum would be
    // off by 0.28 s, well outside the limit of 0.1 s.
    const double sum = inputs[0].duration + inputs[1].duration;

    const fs::path mp3 = folder_ / "mixed.mp3";
    MergeTask(inputs, "mp3", test::job_settings("mp3"), mp3).run();
    EXPECT_NEAR(test::report_duration(test::ffprobe_report(mp3)), sum, 0.1);

    // The audiobook gets the same chapters as a demuxer join would give it.
    const fs::path book = folder_ / "mixed.m4b";
    MergeTask(inputs, "m4b", test::job_settings("m4b", {{"m4b_chapter_naming", CHAPTER_NAMING_TITLE_OR_FILENAME}}),
              book)
        .run();
    const Json report = test::ffprobe_report(book);
    EXPECT_NEAR(test::report_duration(report), sum, 0.1);
    ASSERT_EQ(report["chapters"].size(), 2u);
    EXPECT_EQ(report["chapters"][0]["tags"]["title"], "speech");
    EXPECT_EQ(report["chapters"][1]["tags"]["title"], "music");
    // The second chapter must start at the probed end of the first file, within the same
    // millisecond limit as in a demuxer join.
    EXPECT_NEAR(std::stod(report["chapters"][1]["start_time"].get<std::string>()), inputs[0].duration, 0.0015);
    EXPECT_TRUE(temporary_files().empty());
}

TEST_F(RealMerge, CopyingDifferingAudioIsRefusedBeforeAnythingIsWritten) {
    const MarkedTranslation marked;
    const std::vector<MediaMetadata> inputs = {
        probed(make("speech.mp3", "sine=frequency=300:sample_rate=44100:duration=1")),
        probed(make("music.flac", "sine=frequency=600:sample_rate=48000:duration=1"))};
    const fs::path output = folder_ / "never.mp3";
    // Creating the task does not check the inputs; the refusal comes from run(), which is why only
    // that call is inside the try.
    MergeTask task(inputs, "mp3", test::job_settings("mp3", {{"audio_mode", "copy"}}), output);
    try {
        task.run();
        FAIL() << "differing audio was copied";
    } catch (const MergeError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("[fr] ", 0), 0u);
        EXPECT_NE(std::string(error.what()).find("music.flac"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(output));
    // An empty command shows that the refusal came before ffmpeg was started, so the missing
    // output is not merely one that was cleaned up later.
    EXPECT_TRUE(task.last_command().empty());
    EXPECT_TRUE(temporary_files().empty());
}

TEST_F(RealMerge, AnInputDeletedBeforeTheRunIsNamed) {
    const MarkedTranslation marked;
    const std::vector<MediaMetadata> inputs = three_chapters();
    // The file goes after it was probed, so its metadata is complete and only the run itself can
    // notice that it is gone.
    fs::remove(inputs[1].full_path);
    const fs::path output = folder_ / "book.m4b";
    MergeTask task(inputs, "m4b", test::job_settings("m4b"), output);
    try {
        task.run();
        FAIL() << "a missing input was merged";
    } catch (const MergeError& error) {
        // A kind of its own tells a missing file apart from a merge that failed in ffmpeg. The
        // text names the file without its folder.
        EXPECT_EQ(error.kind(), ErrorKind::input_missing);
        EXPECT_EQ(std::string(error.what()), "[fr] File not found (it may have been moved or deleted): 02 - Middle.mp3");
    }
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(temporary_files().empty());
}

TEST_F(RealMerge, AFailedMergeCarriesFfmpegsWordsAndKeepsTheFileItWouldHaveReplaced) {
    const MarkedTranslation marked;
    const fs::path broken = media_ / "broken.mp3";
    const fs::path output = folder_ / "book.mp3";
    // With no known tracks this file counts as matching the others, so adding it to the three MP3s
    // still leads to the demuxer. It is the differing rates and codecs of the other list that lead
    // to the filter.
    const MediaMetadata unreadable = item_at(broken.string(), 0);  // what the probe gives such a file
    std::vector<MediaMetadata> alike = three_chapters();
    alike.push_back(unreadable);
    // Differing audio: each input is opened by ffmpeg itself, which fails on the broken one.
    const std::vector<MediaMetadata> differing = {
        probed(make("speech.mp3", "sine=frequency=300:sample_rate=44100:duration=1")),
        probed(make("music.flac", "sine=frequency=600:sample_rate=48000:duration=1")), unreadable};
    struct Case {
        std::string join;
        // A pointer to one of the two lists above, which have to outlive the cases.
        const std::vector<MediaMetadata>* inputs;
        std::string message_start;
        bool exit_failure;
    };
    const std::vector<Case> cases = {
        // The concat demuxer stops at a file it cannot open and exits with 0.
        {"demuxer", &alike, "[fr] FFmpeg could not read broken.mp3, so the merged file would lack it.\n", false},
        // ffmpeg's cause first, then the headline and the details.
        {"filter", &differing, (media_ / "broken.mp3").string() + ": Invalid argument\n\n[fr] FFmpeg merge error (code 1):\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.join);
        // Both files are written anew in each round, and the temporary streams are closed at the
        // end of their statements, so the bytes are on disk before the merge starts. The folder of
        // the broken file exists because make() has already run.
        std::ofstream(broken) << "not audio at all";
        std::ofstream(output) << "the user's old file";
        MergeTask task(*c.inputs, "mp3", test::job_settings("mp3"), output);
        try {
            task.run();
            FAIL() << "a merge with an unreadable input succeeded";
        } catch (const MergeError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::failed);
            // Searching backwards from position 0 can only match at the very start, so this asks
            // whether the message begins with the expected text.
            EXPECT_EQ(std::string(error.what()).rfind(c.message_start, 0), 0u) << error.what();
            // A missing exit status is read as 0. The demuxer round therefore expects no failing
            // status although the merge failed: the failure had to be found from what ffmpeg
            // wrote, not from how it ended.
            EXPECT_EQ(error.exit_status().value_or(0) != 0, c.exit_failure);
            EXPECT_FALSE(error.tail().empty());
            EXPECT_NE(error.tail().find("broken.mp3"), std::string::npos) << error.tail();
        }
        EXPECT_FALSE(task.stderr_lines().empty());
        EXPECT_EQ(read_file_bytes(output), "the user's old file");
        std::vector<std::string> beside;
        // The listing would show a partly written file left next to the output. It is sorted
        // because a directory iterator returns its entries in no fixed order.
        for (const auto& entry : fs::directory_iterator(folder_.path()))
            beside.push_back(entry.path().filename().string());
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"book.mp3", "media", "tmp"}));
        EXPECT_TRUE(temporary_files().empty());
    }
}

TEST_F(RealMerge, TheOutputCannotBeOneOfTheInputs) {
    const std::vector<MediaMetadata> inputs = three_chapters();
    const std::string before = read_file_bytes(inputs[2].full_path);
    // The third input is also the output. Opening it for writing would empty it before ffmpeg had
    // read it, so the task has to refuse; the bytes are compared to show that it did so in time.
    MergeTask task(inputs, "mp3", test::job_settings("mp3", {{"audio_mode", "copy"}}), inputs[2].full_path);
    EXPECT_THROW(task.run(), MergeError);
    EXPECT_EQ(read_file_bytes(inputs[2].full_path), before);
    EXPECT_TRUE(task.last_command().empty());
}

TEST_F(RealMerge, StoppingEndsFfmpegAndLeavesNoTemporaryFile) {
    // Long enough that the merge is still running at its first progress report.
    const std::vector<MediaMetadata> inputs = {
        probed(make("long1.wav", "sine=frequency=300:sample_rate=44100:duration=150")),
        probed(make("long2.wav", "sine=frequency=600:sample_rate=44100:duration=150"))};
    struct Case {
        std::string how;
        bool from_other_thread;
    };
    // In the first round the stop check answers true once progress was seen. In the second it
    // keeps answering false, and the stop comes through stop() from another thread while run() is
    // busy in this one.
    for (const Case& c : std::vector<Case>{{"stop check", false}, {"stop()", true}}) {
        SCOPED_TRACE(c.how);
        const fs::path output = folder_ / (c.from_other_thread ? "stopped2.m4b" : "stopped1.m4b");
        MergeTask task(inputs, "m4b", test::job_settings("m4b"), output);
        // Set in the progress callback, and read in the stop check and at the end. Being atomic,
        // it holds whichever threads the task calls these from.
        std::atomic<bool> progressed{false};
        std::thread stopper;
        try {
            task.run([&](int) { progressed = true; },
                     [&] {
                         if (!c.from_other_thread) return progressed.load();
                         // The check is called again and again, but only one thread may be
                         // started: assigning to a std::thread that is still joinable ends the
                         // program. joinable() is false until the first start and true from then
                         // on.
                         if (progressed && !stopper.joinable()) stopper = std::thread([&] { task.stop(); });
                         return false;
                     });
            FAIL() << "the merge ran to its end";
        } catch (const MergeError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::stopped);
            EXPECT_EQ(std::string(error.what()), STOPPED_BY_USER_MESSAGE);
        }
        // The thread uses the task by reference, so it has to end before the task does. Destroying
        // a thread that is still joinable would also end the program.
        if (stopper.joinable()) stopper.join();
        EXPECT_TRUE(progressed);
        EXPECT_TRUE(temporary_files().empty());
        EXPECT_TRUE(test::child_processes("ffmpeg").empty());
    }
}

TEST_F(RealMerge, AStopAskedBeforeTheRunStartsNoFfmpeg) {
    const std::vector<MediaMetadata> inputs = three_chapters();
    const fs::path output = folder_ / "never.m4b";
    MergeTask task(inputs, "m4b", test::job_settings("m4b"), output);
    // A stop asked for before run() has to be remembered: run() must not clear it when it begins,
    // but must end as stopped.
    task.stop();
    try {
        task.run();
        FAIL() << "a stopped merge ran";
    } catch (const MergeError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::stopped);
    }
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(temporary_files().empty());
}

// ---- an input that changes while ffmpeg reads it; a disk that fills up ----------

TEST_F(RealMerge, AnInputCutShortOrReplacedWhileFfmpegRunsFailsNamingItAndRemovesWhatWasWritten) {
    const MarkedTranslation marked;
    // A two-minute first input read at 40 times its pace: still on it when ffmpeg first reports.
    const test::PacedConverter paced(folder_ / "tools");
    struct Case {
        std::string how;
        std::function<void(const fs::path&)> change;
        bool earlier_output;  // a file of the user's already at the output path
    };
    const std::vector<Case> cases = {
        // Cut short in place, as by a program that rewrites it.
        {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 4); }, false},
        // Replaced in one rename by a 20-second version.
        {"replaced",
         [this](const fs::path& file) {
             // The new version is made in the same folder and then takes the old name, so the
             // folder holds the same two names afterwards. With 20 s in place of 120 s the joined
             // file has about 140 s of the expected 240 s.
             const fs::path other = make("other.flac", "sine=frequency=900:sample_rate=44100:duration=20");
             fs::rename(other, file);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Both inputs are made and probed again in each round, because the round before left the
        // second one changed. The probed lengths are those from before the change.
        const std::vector<MediaMetadata> inputs = {
            probed(make("first.flac", "sine=frequency=300:sample_rate=44100:duration=120")),
            probed(make("second.flac", "sine=frequency=600:sample_rate=44100:duration=120"))};
        const fs::path output = folder_ / "book.m4b";
        if (c.earlier_output) std::ofstream(output) << "the user's earlier book";
        const auto before = test::folder_sha256(media_);
        std::map<std::string, std::string> after_change;
        std::optional<int> changed_at;
        MergeTask task(inputs, "m4b", test::job_settings("m4b"), output);
        try {
            task.run([&](int percent) {
                // ffmpeg is running and reading the first file.
                if (changed_at || percent == 0) return;
                changed_at = percent;
                c.change(inputs[1].full_path);
                // Taken right after the change, so the comparison after the run can tell what the
                // test did to the files from what the merge did.
                after_change = test::folder_sha256(media_);
            });
            FAIL() << "a merge that lost most of an input was reported as done";
        } catch (const MergeError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::failed);
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("[fr] The merged file is shorter than the files it joins (", 0), 0u) << message;
            // Two inputs of 120 s give 240 s, which is 00:04:00.000. The length that was written
            // stands before it and is not compared, since it depends on how much of the file was
            // left.
            EXPECT_NE(message.find("instead of 00:04:00.000): it ends before the end of second.flac, which may have "
                                   "changed during the merge."),
                      std::string::npos)
                << message;
            EXPECT_EQ(message.find("ffmpeg version"), std::string::npos) << message;
        }
        // The value is read in the next line, which is only allowed when a change took place.
        ASSERT_TRUE(changed_at);
        // The inputs are equally long, so the first one covers the first half of the progress.
        // Below 50 the second had not been reached yet.
        EXPECT_LT(*changed_at, 50) << "the change came while ffmpeg was still on the first file";
        // The merge itself touched no input: the first as it was, the second as the change left it.
        const auto after = test::folder_sha256(media_);
        EXPECT_EQ(after, after_change);
        EXPECT_EQ(after.at("first.flac"), before.at("first.flac"));
        EXPECT_NE(after.at("second.flac"), before.at("second.flac"));
        if (c.earlier_output) {
            EXPECT_EQ(read_file_bytes(output), "the user's earlier book");
        } else {
            EXPECT_FALSE(fs::exists(output)) << "what was written is removed";
        }
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(folder_.path())) beside.push_back(entry.path().filename().string());
        std::sort(beside.begin(), beside.end());
        std::vector<std::string> expected = {"media", "tmp", "tools"};
        // The listing is sorted and "book.m4b" comes before "media", so it goes to the front of
        // the expected names.
        if (c.earlier_output) expected.insert(expected.begin(), "book.m4b");
        EXPECT_EQ(beside, expected);
        EXPECT_TRUE(temporary_files().empty());
        // Clears the way for the next round. When there is no such file, remove() just returns
        // false.
        fs::remove(output);
    }
}

TEST_F(RealMerge, AWholeMergeWithinTheToleranceSucceeds) {
    // Probed lengths and what ffmpeg writes differ by encoder padding; the
    // check leaves a merge of many short MP3s alone.
    std::vector<MediaMetadata> inputs;
    for (int i = 0; i < 8; ++i) {
        // Eight files of 1.37 s, from 300 to 650 Hz, make about 11 s in all. Many short files are
        // the hard case, because each join adds its own small difference to the total.
        inputs.push_back(probed(make("part" + std::to_string(i) + ".mp3",
                                     "sine=frequency=" + std::to_string(300 + 50 * i) + ":sample_rate=44100:duration=1.37")));
    }
    for (const std::string format : {"mp3", "m4b", "flac"}) {
        SCOPED_TRACE(format);
        const fs::path output = folder_ / ("all." + get_output_extension(format));
        MergeTask task(inputs, format, test::job_settings(format), output);
        EXPECT_NO_THROW(task.run());
        // Each MP3 decodes some 36 ms shorter than probed (encoder delay and
        // padding): well inside the tenth of a second allowed per input.
        const double written = test::report_duration(test::ffprobe_report(output));
        // For eight inputs this allows 0.4 s. Eight times 36 ms is about 0.29 s, so the expected
        // loss fits, while a missing file of 1.37 s would not.
        EXPECT_NEAR(written, task.total_duration(), 0.05 * static_cast<double>(inputs.size()));
        // The number of inputs is passed along because the allowance grows with it: at a tenth of
        // a second each, eight inputs may lose up to 0.8 s.
        EXPECT_FALSE(output_ends_early(written, task.total_duration(), inputs.size()));
    }
}

#ifndef _WIN32  // a full disk is a small tmpfs
TEST_F(RealMerge, AFullDiskFailsWithItsCauseFirstAndLeavesTheInputsAsTheyWere) {
    const MarkedTranslation marked;
    const std::vector<MediaMetadata> inputs = three_chapters();
    const auto before = test::folder_sha256(media_);
    // ffmpeg exits 0 on an MP3 whose trailer could not be written, and 1 on
    // an audiobook whose header could not.
    for (const std::string format : {"mp3", "m4b"}) {
        SCOPED_TRACE(format);
        // Each round has a small file system of its own, filled before the merge starts. Only the
        // output lies on it; inputs and temporary files are elsewhere, so a failure can only come
        // from writing the result.
        test::ScratchMount disk(folder_ / "disk", "256k");
        disk.fill();
        const fs::path output = disk.path() / ("book." + get_output_extension(format));
        MergeTask task(inputs, format, test::job_settings(format), output);
        try {
            task.run();
            FAIL() << "a merge onto a full disk was reported as done";
        } catch (const MergeError& error) {
            const std::string message = error.what();
            // Up to the first line break, or the whole message if there is none. The cause has to
            // stand there, where the user reads it first.
            const std::string first_line = message.substr(0, message.find('\n'));
            EXPECT_NE(first_line.find("No space left on device"), std::string::npos) << message;
            EXPECT_EQ(message.find("ffmpeg version"), std::string::npos) << message;
            EXPECT_EQ(message.find("configuration:"), std::string::npos) << message;
            // ffmpeg prints its build configuration at every start. It is kept out of the message
            // shown to the user, but tail() still has it.
            EXPECT_NE(error.tail().find("configuration:"), std::string::npos) << "an error report keeps every line";
            EXPECT_NE(message.find("\n\n[fr] "), std::string::npos) << "the headline after the cause: " << message;
        }
        EXPECT_FALSE(fs::exists(output));
        EXPECT_TRUE(temporary_files().empty());
    }
    EXPECT_EQ(test::folder_sha256(media_), before);
}
#endif

// ---- the worker the main window owns ----------------------------------------------

namespace {

// What a TaskRun running a merge told its owner, gathered from its worker.
struct Heard {
    // Guards both lists. The callbacks add to them from the task's worker while the test thread
    // waits and looks.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> percents;
    std::vector<TaskOutcome> outcomes;

    // The callback keeps a pointer to this object, so the object has to outlive the TaskRun it is
    // given to. The tests declare it first and put the run in an inner block.
    TaskRun::Progress progress() {
        return [this](int percent) {
            std::lock_guard lock(mutex);
            percents.push_back(percent);
            changed.notify_all();
        };
    }
    // Outcomes are collected in a list and not in a single value, so a second report of the end
    // would be seen and not just overwrite the first.
    TaskRun::Finished finished() {
        return [this](TaskOutcome outcome) {
            std::lock_guard lock(mutex);
            outcomes.push_back(std::move(outcome));
            changed.notify_all();
        };
    }
    // Returns false if the condition is not met within 60 seconds, so a worker that hangs fails
    // the test and does not block it. The condition is looked at before waiting, so an event that
    // came earlier is not missed. It runs with the mutex held and must not lock it again.
    template <typename Predicate>
    bool wait_for(Predicate predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), predicate);
    }
};

}  // namespace

TEST_F(RealMerge, TheWorkerTellsEachPercentOnceAndItsEndOnce) {
    Heard heard;
    const fs::path output = folder_ / "book.m4b";
    {
        // The run is destroyed at the end of this block. The checks after it read the lists
        // without the lock, which needs the worker to have finished by then.
        TaskRun run(std::make_unique<MergeTask>(three_chapters(), "m4b", test::job_settings("m4b"), output), "merge",
                    heard.progress(), heard.finished());
        run.start();
        ASSERT_TRUE(heard.wait_for([&] { return !heard.outcomes.empty(); }));
    }
    ASSERT_EQ(heard.outcomes.size(), 1u);
    EXPECT_TRUE(heard.outcomes[0].success);
    EXPECT_EQ(heard.outcomes[0].message, "");
    ASSERT_FALSE(heard.percents.empty());
    // adjacent_find looks for two equal neighbours, and reaching the end means there are none: the
    // same percent is not passed on twice in a row.
    EXPECT_TRUE(std::adjacent_find(heard.percents.begin(), heard.percents.end()) == heard.percents.end());
    EXPECT_EQ(test::ffprobe_report(output)["chapters"].size(), 3u);
}

TEST_F(RealMerge, AMissingInputIsAFailureThatNamesIt) {
    Heard heard;
    std::vector<MediaMetadata> inputs = three_chapters();
    fs::remove(inputs[0].full_path);
    {
        TaskRun run(std::make_unique<MergeTask>(inputs, "mp3", test::job_settings("mp3"), folder_ / "all.mp3"), "merge",
                    heard.progress(), heard.finished());
        run.start();
        ASSERT_TRUE(heard.wait_for([&] { return !heard.outcomes.empty(); }));
    }
    ASSERT_EQ(heard.outcomes.size(), 1u);
    EXPECT_FALSE(heard.outcomes[0].success);
    // A failure and a stop both have success false, so the owner needs this flag to tell them
    // apart.
    EXPECT_FALSE(heard.outcomes[0].stopped);
    EXPECT_EQ(heard.outcomes[0].kind, ErrorKind::input_missing);
    // The text has no mark in front because this test sets no translation function.
    EXPECT_EQ(heard.outcomes[0].message, "File not found (it may have been moved or deleted): 01 Opening.mp3");
}

TEST_F(RealMerge, StoppedOrDestroyedMidRunItEndsAsStoppedWithNothingLeft) {
    const std::vector<MediaMetadata> inputs = {
        probed(make("long1.wav", "sine=frequency=300:sample_rate=44100:duration=150")),
        probed(make("long2.wav", "sine=frequency=600:sample_rate=44100:duration=150"))};
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "stop()");
        // A new object for each round, so the count of outcomes below belongs to that round alone.
        Heard heard;
        {
            TaskRun run(std::make_unique<MergeTask>(inputs, "m4b", test::job_settings("m4b"), folder_ / "stopped.m4b"), "merge",
                    heard.progress(), heard.finished());
            run.start();
            // The first percent shows that the merge is under way, so the stop or the destruction
            // meets a running task and not one that is still starting.
            ASSERT_TRUE(heard.wait_for([&] { return !heard.percents.empty(); }));
            // In the other round the block ends right here, and the destructor alone has to stop
            // the merge and report its end.
            if (!destroyed) {
                run.stop();
                ASSERT_TRUE(heard.wait_for([&] { return !heard.outcomes.empty(); }));
            }
        }
        // Checked straight after the block without waiting: the destructor must not return before
        // the end was reported. In the round with stop() it must not report a second time.
        ASSERT_EQ(heard.outcomes.size(), 1u);
        EXPECT_FALSE(heard.outcomes[0].success);
        EXPECT_TRUE(heard.outcomes[0].stopped);
        EXPECT_EQ(heard.outcomes[0].message, STOPPED_BY_USER_MESSAGE);
        EXPECT_TRUE(temporary_files().empty());
        EXPECT_TRUE(test::child_processes("ffmpeg").empty());
    }
}
