// Reading ffprobe's JSON report into a media item, from hand-written reports:
// no process runs here.
#include <gtest/gtest.h>

#include <climits>

#include "core/media/probe.h"
#include "sent_path.h"

namespace tovrelle {
namespace {

// A report with the given streams, format fields and chapters.
std::string report(const Json& streams, const Json& format, const Json& chapters = Json::array()) {
    // Serialised to text because read_probe_report takes the raw JSON that ffprobe would print, so
    // each test goes through the parser as well as the field reading.
    return Json{{"streams", streams}, {"chapters", chapters}, {"format", format}}.dump();
}

// The three named fields are set first and extra is merged over them, so a key in extra replaces
// one of the same name. The merge is shallow: a "disposition" or "tags" object in extra goes in
// whole.
Json stream(int index, const std::string& type, const std::string& codec, Json extra = Json::object()) {
    Json result = {{"index", index}, {"codec_type", type}, {"codec_name", codec}};
    result.update(extra);
    return result;
}

// Starts with every listed flag at 0, so a test names just the flags it sets:
// disposition({{"default", 1}}) gives one 1 and six zeros. A name outside the list would be added
// as a new key.
Json disposition(std::initializer_list<std::pair<const char*, int>> flags) {
    Json all = {{"default", 0}, {"dub", 0}, {"original", 0}, {"comment", 0}, {"forced", 0},
                {"attached_pic", 0}, {"timed_thumbnails", 0}};
    for (const auto& [name, value] : flags) all[name] = value;
    return all;
}

// The attached_pic flag is what turns the mjpeg stream into cover art. It then gives no video
// track, so has_video stays false, the width stays 0 and the summary comes from the audio codec
// alone.
TEST(ProbeReport, Mp3WithCoverIsAudioWithCoverArt) {
    const auto meta = read_probe_report(
        "/music/song.mp3",
        report(Json::array({stream(0, "audio", "mp3", {{"disposition", disposition({{"default", 1}})}}),
                            stream(1, "video", "mjpeg",
                                   {{"width", 500}, {"height", 500},
                                    {"disposition", disposition({{"attached_pic", 1}})}})}),
               {{"format_name", "mp3"}, {"duration", "181.344000"},
                {"tags", {{"TITLE", "Song"}, {"Artist", "Band"}}}}));
    EXPECT_EQ(meta.full_path, "/music/song.mp3");
    EXPECT_EQ(meta.filename, "song.mp3");
    EXPECT_EQ(meta.audio_tracks.size(), 1u);
    EXPECT_TRUE(meta.video_tracks.empty());
    EXPECT_FALSE(meta.has_video);
    EXPECT_FALSE(meta.is_image);
    EXPECT_TRUE(meta.has_cover_art);
    EXPECT_EQ(meta.width, 0) << "the cover's size is not the item's";
    EXPECT_DOUBLE_EQ(meta.duration, 181.344);
    EXPECT_EQ(meta.audio_codec, "mp3");
    EXPECT_EQ(meta.source_format_name, "mp3");
    // Keys of the format tags are lower-cased ("TITLE" becomes "title") while their values keep
    // their case.
    EXPECT_EQ(meta.format_tags, (Json{{"title", "Song"}, {"artist", "Band"}}));
    EXPECT_EQ(meta.get_summary(), "MP3");
}

// The cover comes first in the report, so taking the first video stream would give 600x600 mjpeg.
// Size and codec must come from stream 1, the first video stream that is not a picture.
TEST(ProbeReport, AttachedPictureBesideRealVideoIsLeftOut) {
    const auto meta = read_probe_report(
        "/v/film.mkv",
        report(Json::array({stream(0, "video", "mjpeg",
                                   {{"width", 600}, {"height", 600},
                                    {"disposition", disposition({{"attached_pic", 1}})}}),
                            stream(1, "video", "h264", {{"width", 1920}, {"height", 1080}}),
                            stream(2, "audio", "aac", {{"tags", {{"language", "fre"}, {"title", "VF"}}}}),
                            stream(3, "audio", "ac3", {{"tags", {{"LANGUAGE", "eng"}}}}),
                            stream(4, "subtitle", "subrip"),
                            stream(5, "data", "bin_data"),
                            stream(6, "attachment", "ttf")}),
               {{"format_name", "matroska,webm"}, {"duration", "60.0"}}));
    ASSERT_EQ(meta.video_tracks.size(), 1u);
    // A track keeps the stream number from the report, not its position in the list: the only
    // video track sits at position 0 but has index 1.
    EXPECT_EQ(meta.video_tracks[0].index, 1);
    EXPECT_EQ(meta.width, 1920);
    EXPECT_EQ(meta.height, 1080);
    EXPECT_EQ(meta.video_codec, "h264");
    EXPECT_TRUE(meta.has_video);
    EXPECT_TRUE(meta.has_cover_art);
    ASSERT_EQ(meta.audio_tracks.size(), 2u);
    EXPECT_EQ(meta.audio_tracks[0].language, "fre");
    EXPECT_EQ(meta.audio_tracks[0].title, "VF");
    // The summary upper-cases codec and language and quotes the title. An "und" language and a
    // missing title are left out, which is why the second track is plain "AC3".
    EXPECT_EQ(meta.audio_tracks[0].get_summary(), "AAC - FRE - \"VF\"");
    EXPECT_EQ(meta.audio_tracks[1].language, "und") << "only the lower-case tag name counts";
    EXPECT_EQ(meta.audio_tracks[1].get_summary(), "AC3");
    EXPECT_EQ(meta.subtitle_tracks.size(), 1u);
    EXPECT_EQ(meta.get_summary(), "H264 (1920x1080) / 2x Audio / 1x Subtitles");
}

// Three flags hide a stream here: timed_thumbnails, dependent and metadata. The last two come in
// dispositions that hold a single key, so flags that are absent must count as not set.
TEST(ProbeReport, HiddenStreamsAreNotTracks) {
    const auto meta = read_probe_report(
        "/v/clip.mp4",
        report(Json::array({stream(0, "video", "h264", {{"width", 320}, {"height", 240}}),
                            stream(1, "video", "mjpeg", {{"disposition", disposition({{"timed_thumbnails", 1}})}}),
                            stream(2, "audio", "aac", {{"disposition", {{"dependent", 1}}}}),
                            stream(3, "subtitle", "mov_text", {{"disposition", {{"metadata", 1}}}}),
                            stream(4, "audio", "opus")}),
               {{"format_name", "mov,mp4,m4a,3gp,3g2,mj2"}, {"duration", "10"}}));
    EXPECT_EQ(meta.video_tracks.size(), 1u);
    ASSERT_EQ(meta.audio_tracks.size(), 1u);
    EXPECT_EQ(meta.audio_tracks[0].index, 4);
    // The codec of the item comes from the audio track that was kept. Stream 2 is also audio and
    // comes earlier, but its aac must not show up here.
    EXPECT_EQ(meta.audio_codec, "opus");
    EXPECT_TRUE(meta.subtitle_tracks.empty());
    EXPECT_FALSE(meta.has_cover_art) << "a thumbnail track is not a cover";
}

// One row of the image decision table. The two expected flags are separate because an audio file
// is neither an image nor a video; no row expects both to be true.
struct ImageCase {
    const char* what;
    std::string path;
    Json streams;
    Json format;
    bool is_image;
    bool has_video;
};

class ImageDetection : public ::testing::TestWithParam<ImageCase> {};

// Runs once for each row. The row's text is added to a failure, since the parameter index alone
// would not tell which rule broke.
TEST_P(ImageDetection, DecidesImageAndVideo) {
    const auto meta = read_probe_report(GetParam().path, report(GetParam().streams, GetParam().format));
    EXPECT_EQ(meta.is_image, GetParam().is_image) << GetParam().what;
    EXPECT_EQ(meta.has_video, GetParam().has_video) << GetParam().what;
}

// A single video stream with no audio, shared by the rows where only the path, format name or
// duration should decide. Json::array keeps the lone stream wrapped in a list.
const Json one_frame = Json::array({stream(0, "video", "png", {{"width", 64}, {"height", 48}})});

// The first rows show signs that settle the matter alone: a .PNG extension wins over an audio
// stream and 12 seconds, and image2 or PNG_PIPE, in either case, wins over a duration. Without
// such a sign, an image needs a video stream, no audio and no duration. The same frame under "xyz"
// is an image with no duration but a video at 3.5 seconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageDetection,
    ::testing::Values(
        ImageCase{"png by extension whatever the report", "/p/a.PNG",
                  Json::array({stream(0, "video", "png"), stream(1, "audio", "aac")}),
                  {{"format_name", "matroska"}, {"duration", "12"}}, true, false},
        ImageCase{"image2 demuxer", "/p/a.dat", one_frame, {{"format_name", "image2"}, {"duration", "5"}}, true, false},
        ImageCase{"png_pipe demuxer", "/p/a", one_frame, {{"format_name", "PNG_PIPE"}, {"duration", "1"}}, true, false},
        ImageCase{"one frame, no audio, no duration", "/p/a.xyz", one_frame, {{"format_name", "xyz"}}, true, false},
        ImageCase{"video with a duration", "/p/a.xyz", one_frame, {{"format_name", "xyz"}, {"duration", "3.5"}}, false, true},
        ImageCase{"video and audio without duration", "/p/a.xyz",
                  Json::array({stream(0, "video", "h264"), stream(1, "audio", "aac")}),
                  {{"format_name", "xyz"}, {"duration", "N/A"}}, false, true},
        ImageCase{"audio only without duration", "/p/a.xyz", Json::array({stream(0, "audio", "aac")}),
                  {{"format_name", "xyz"}}, false, false}));

// The summary is worked out from the fields on each call, so the test edits one item and asks
// again. An image puts its size before the codec, the reverse of a video.
TEST(ProbeReport, ImageSummary) {
    auto meta = read_probe_report("/p/a.png", report(one_frame, {{"format_name", "png_pipe"}}));
    EXPECT_EQ(meta.get_summary(), "64x48 / PNG");
    // Clearing the width alone is enough to drop the size, although the height is still 48.
    meta.width = 0;
    EXPECT_EQ(meta.get_summary(), "PNG");
    meta.video_codec.clear();
    EXPECT_EQ(meta.get_summary(), "Image");
}

// Both the tag name and the TRACK keyword match in any case: "CUESHEET" is found, and so is the
// lower-case "track 01". The text is kept exactly, final newline included. A sheet with no track,
// such as "REM nothing", counts as no sheet and leaves the text empty.
TEST(ProbeReport, CuesheetTagIsFoundInAnyCase) {
    const Json audio = Json::array({stream(0, "audio", "flac")});
    const std::string sheet = "FILE \"a.flac\" WAVE\n  track 01 AUDIO\n    INDEX 01 00:00:00\n";
    const auto meta = read_probe_report(
        "/m/album.flac", report(audio, {{"format_name", "flac"}, {"duration", "100"},
                                        {"tags", {{"CUESHEET", sheet}}}}));
    EXPECT_TRUE(meta.has_embedded_cue);
    EXPECT_EQ(meta.embedded_cue_text, sheet);
    // Null, not an empty array, is what stands for no chapters being used as the cue.
    EXPECT_TRUE(meta.embedded_chapters.is_null());

    const auto no_tracks = read_probe_report(
        "/m/album.flac", report(audio, {{"format_name", "flac"}, {"tags", {{"cuesheet", "REM nothing"}}}}));
    EXPECT_FALSE(no_tracks.has_embedded_cue);
    EXPECT_EQ(no_tracks.embedded_cue_text, "");
}

// One chapter splits nothing, so the threshold is two. From there on the chapters are kept as the
// JSON objects of the report, with start_time still a string.
TEST(ProbeReport, SeveralChaptersCountAsAnEmbeddedCue) {
    const Json audio = Json::array({stream(0, "audio", "aac")});
    const Json chapter1 = {{"id", 0}, {"start_time", "0.000000"}, {"tags", {{"title", "One"}}}};
    const Json chapter2 = {{"id", 1}, {"start_time", "30.000000"}, {"tags", {{"title", "Two"}}}};
    const Json format = {{"format_name", "matroska,webm"}, {"duration", "60"}};

    const auto one = read_probe_report("/m/a.mka", report(audio, format, Json::array({chapter1})));
    EXPECT_FALSE(one.has_embedded_cue);
    EXPECT_TRUE(one.embedded_chapters.is_null());

    const auto two = read_probe_report("/m/a.mka", report(audio, format, Json::array({chapter1, chapter2})));
    EXPECT_TRUE(two.has_embedded_cue);
    EXPECT_EQ(two.embedded_chapters, Json::array({chapter1, chapter2}));

    // A cue sheet with tracks wins over the chapters.
    Json tagged_format = format;
    // The tag goes into a copy, so format stays without a cue sheet for the picture below.
    tagged_format["tags"] = {{"cuesheet", "TRACK 01 AUDIO"}};
    const auto both = read_probe_report("/m/a.mka", report(audio, tagged_format, Json::array({chapter1, chapter2})));
    EXPECT_EQ(both.embedded_cue_text, "TRACK 01 AUDIO");
    EXPECT_TRUE(both.embedded_chapters.is_null());

    // Pictures are never examined for a cue sheet.
    const auto image = read_probe_report("/m/a.jpg", report(one_frame, format, Json::array({chapter1, chapter2})));
    EXPECT_FALSE(image.has_embedded_cue);
}

// The streams are written by hand because stream() would fill in the index and codec name. A
// stream entry that is not an object is skipped, and tags that are not a map read as empty;
// neither makes the whole report fail.
TEST(ProbeReport, MissingFieldsTakeTheirDefaults) {
    const auto meta = read_probe_report(
        "/m/odd.bin",
        Json{{"streams", Json::array({Json{{"codec_type", "audio"}}, Json("junk")})},
             {"format", {{"duration", "abc"}, {"tags", "not a map"}}}}.dump());
    ASSERT_EQ(meta.audio_tracks.size(), 1u);
    EXPECT_EQ(meta.audio_tracks[0].index, -1);
    EXPECT_EQ(meta.audio_tracks[0].codec_name, "unknown");
    EXPECT_EQ(meta.audio_tracks[0].language, "und");
    EXPECT_TRUE(meta.audio_tracks[0].disposition.empty());
    // "abc" is not a number, so the duration falls back to 0 instead of raising an error.
    EXPECT_EQ(meta.duration, 0.0);
    EXPECT_TRUE(meta.format_tags.empty());
    EXPECT_EQ(meta.get_summary(), "UNKNOWN");

    // An empty object is a readable report with nothing in it. The error is kept for text that
    // does not parse, empty text included, and for valid JSON whose top level is not an object.
    EXPECT_FALSE(read_probe_report("/m/x", "{}").has_video);
    EXPECT_THROW(read_probe_report("/m/x", "not json"), ProbeReportError);
    EXPECT_THROW(read_probe_report("/m/x", "[1, 2]"), ProbeReportError);
    EXPECT_THROW(read_probe_report("/m/x", ""), ProbeReportError);
}

// Lookup goes by stream number, so 3 finds the third audio track, and 0 finds nothing because only
// audio tracks are searched.
TEST(MediaMetadata, AudioTrackLookups) {
    const auto meta = read_probe_report(
        "/v/film.mkv",
        report(Json::array({stream(0, "video", "h264"), stream(1, "audio", "aac"),
                            stream(2, "audio", "ac3", {{"disposition", disposition({{"default", 1}})}}),
                            stream(3, "audio", "opus", {{"disposition", disposition({{"default", 1}, {"forced", 1}})}})}),
               {{"duration", "5"}}));
    ASSERT_TRUE(meta.get_audio_track_by_index(3).has_value());
    EXPECT_TRUE(meta.get_audio_track_by_index(3)->is_forced());
    EXPECT_FALSE(meta.get_audio_track_by_index(0).has_value()) << "stream 0 is the video";
    ASSERT_TRUE(meta.get_default_audio_track().has_value());
    // Streams 2 and 3 both carry the default flag; the first in report order wins, and the forced
    // flag on 3 does not change that.
    EXPECT_EQ(meta.get_default_audio_track()->index, 2);

    // With no default flag anywhere the first audio track is used, here stream 4. The result is
    // empty only when there are no audio tracks at all.
    const auto no_default = read_probe_report(
        "/v/a.mkv", report(Json::array({stream(4, "audio", "aac"), stream(5, "audio", "aac")}), {}));
    EXPECT_EQ(no_default.get_default_audio_track()->index, 4);
    EXPECT_FALSE(MediaMetadata("/v/none.mkv").get_default_audio_track().has_value());
    EXPECT_EQ(MediaMetadata("/v/none.mkv").get_summary(), "");
}

// A file named "-i" would be taken by ffprobe as an option. Made absolute, the path starts with
// the root instead. The pattern type "none" keeps characters in a file name from being read as an
// image sequence pattern.
TEST(ProbeArguments, AreExactAndThePathIsAbsolute) {
    const auto args = build_probe_arguments("-i");
    // Must stop the test on a wrong size, since the next check steps back from end() to leave out
    // the path.
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.end() - 1),
              (std::vector<std::string>{"-v", "quiet", "-print_format", "json", "-show_format",
                                        "-show_streams", "-show_chapters", "-pattern_type", "none"}));
    EXPECT_EQ(args.back(), (std::filesystem::current_path() / "-i").string());
    EXPECT_EQ(build_probe_arguments("/abs/song.mp3").back(), testing::as_sent("/abs/song.mp3"));
}

}  // namespace
}  // namespace tovrelle

namespace tovrelle {
namespace {

// Numbers no real file has, as a damaged or hostile file can make ffprobe
// print them: each must land on a bound, never wrap or overflow.
TEST(ProbeReport, OutOfRangeNumbersAreClamped) {
    // 1e300 is a valid double but far outside int, and such a conversion is undefined in C++, so
    // the bound has to be applied before the cast. The explicit attached_pic of 0 keeps the first
    // stream a video track.
    const Json streams = Json::array(
        {Json{{"index", 1e300}, {"codec_type", "video"}, {"codec_name", "h264"}, {"width", 1e300},
              {"height", -1e300}, {"disposition", {{"default", 1e300}, {"attached_pic", 0}}}},
         Json{{"index", 1}, {"codec_type", "audio"}, {"codec_name", "aac"}, {"sample_rate", "inf"}},
         Json{{"index", 2}, {"codec_type", "audio"}, {"codec_name", "aac"}, {"sample_rate", "1e300"}}});
    // Infinity and NaN appear as strings because JSON has no number for them. Durations are held
    // between 0 and 1e9: "-5" gives 0, "inf" gives 1e9, "nan" gives 0, and 12.5 passes unchanged.
    // 1e300 is tried both as a string and as a number.
    const struct {
        Json duration;
        double expected;
    } durations[] = {{"1e300", 1e9}, {"nan", 0.0}, {"inf", 1e9}, {"-5", 0.0}, {1e300, 1e9}, {"12.5", 12.5}};
    for (const auto& d : durations) {
        SCOPED_TRACE(d.duration.dump());
        const auto meta = read_probe_report("/v/odd.mkv", Json{{"streams", streams},
                                                               {"format", {{"duration", d.duration}}}}
                                                              .dump());
        EXPECT_EQ(meta.duration, d.expected);
        ASSERT_EQ(meta.video_tracks.size(), 1u);
        EXPECT_EQ(meta.video_tracks[0].index, INT_MAX);
        EXPECT_EQ(meta.width, INT_MAX);
        // Sizes are clamped to the range of int only, so a negative height stays negative, unlike
        // a negative duration.
        EXPECT_EQ(meta.height, INT_MIN);
        EXPECT_EQ(meta.video_tracks[0].disposition.at("default"), INT_MAX);
        ASSERT_EQ(meta.audio_tracks.size(), 2u);
        // Sample rates have a tighter bound of their own, ten million, which infinity and a huge
        // finite value both reach.
        EXPECT_EQ(meta.audio_tracks[0].sample_rate, 10'000'000);
        EXPECT_EQ(meta.audio_tracks[1].sample_rate, 10'000'000);
    }
}

}  // namespace
}  // namespace tovrelle

namespace tovrelle {
namespace {

// The brackets and braces balance, so the text is well-formed JSON and only its depth of 50000
// arrays can be the reason for the error. Tags of the wrong type at a normal depth would merely
// read as empty.
TEST(ProbeReport, AReportNestedBeyondTheLimitCannotBeRead) {
    std::string text = "{\"format\": {\"tags\": ";
    for (int i = 0; i < 50000; ++i) text += "[";
    for (int i = 0; i < 50000; ++i) text += "]";
    text += "}}";
    EXPECT_THROW(read_probe_report("/v/deep.mp3", text), ProbeReportError);
}

}  // namespace
}  // namespace tovrelle

namespace tovrelle {
namespace {

// What a merge compares to tell whether inputs can be joined without decoding.
TEST(ProbeReport, AudioChannelsAndLayoutAreRead) {
    // The three streams cover a normal entry, one with both fields absent, and one with bad
    // values. The report has no format or chapters key either, and the tracks must still be read.
    const Json streams = Json::array(
        {Json{{"index", 0}, {"codec_type", "audio"}, {"codec_name", "flac"}, {"sample_rate", "48000"},
              {"channels", 2}, {"channel_layout", "stereo"}},
         Json{{"index", 1}, {"codec_type", "audio"}, {"codec_name", "aac"}},
         Json{{"index", 2}, {"codec_type", "audio"}, {"codec_name", "aac"}, {"channels", 1e12},
              {"channel_layout", 5}}});
    const auto meta = read_probe_report("/a/mixed.mka", Json{{"streams", streams}}.dump());
    ASSERT_EQ(meta.audio_tracks.size(), 3u);
    EXPECT_EQ(meta.audio_tracks[0].channels, 2);
    EXPECT_EQ(meta.audio_tracks[0].channel_layout, "stereo");
    EXPECT_EQ(meta.audio_tracks[1].channels, 0);
    EXPECT_EQ(meta.audio_tracks[1].channel_layout, "");
    // 1e12 channels is cut to the bound of 1024, while the layout given as the number 5 is not a
    // string and reads as empty, the same as a missing one.
    EXPECT_EQ(meta.audio_tracks[2].channels, 1024);
    EXPECT_EQ(meta.audio_tracks[2].channel_layout, "");
}

}  // namespace
}  // namespace tovrelle
