// Exact converter argument vectors of ConversionTask, audio, video and image.
#include <gtest/gtest.h>

#include "core/media/metadata_edit.h"
#include "core/convert/conversion.h"
#include "core/formats/formatting.h"
#include "core/media/track_settings.h"
#include "sent_path.h"
#include "test_media.h"

using namespace tovrelle;
using Args = std::vector<std::string>;

namespace {

// No test here calls run(), so this path only has to match as the first argument; no such tool has
// to exist.
constexpr const char* FFMPEG = "/opt/tools/ffmpeg";

// Points the ffmpeg lookup at FFMPEG for the length of one test. The override is set through a
// free function, not on a task, so without the reset in TearDown it would stay in force for later
// tests in the same program.
class ConversionCommand : public ::testing::Test {
protected:
    void SetUp() override { set_tool_path_override(MediaTool::ffmpeg, FFMPEG); }
    void TearDown() override { set_tool_path_override(MediaTool::ffmpeg, std::nullopt); }
};

// Language and title first: most of these cases name them and no flag.
MediaTrack track(int index, const std::string& type, const std::string& codec, const std::string& language = "und",
                 const std::string& title = "", std::map<std::string, int> disposition = {}) {
    // make_track takes the disposition before the language and title, so the arguments change
    // places here. Swapping language and title would still compile, as both are strings.
    return test::make_track(index, type, codec, std::move(disposition), language, title);
}

// An item as if already probed: one MP3 stream at index 0 and no has_cover_art. The codec stays
// "mp3" even when a test passes a .flac path, so the path and the track data are independent here.
// The duration matters to the clip tests, which read it back through duration().
MediaMetadata audio_item(const std::string& path, double duration = 200.0) {
    MediaMetadata item(path);
    item.duration = duration;
    item.audio_tracks = {track(0, "audio", "mp3")};
    item.audio_codec = "mp3";
    return item;
}

// The video stream takes index 0, so callers number their audio and subtitle tracks from 1. Those
// numbers are the input stream indexes that show up in the expected "-map 0:N" arguments. Setting
// has_video is what turns a conversion to an audio format into an extraction of one track.
MediaMetadata video_item(const std::string& path, std::vector<MediaTrack> audio, std::vector<MediaTrack> subtitles = {}) {
    MediaMetadata item(path);
    item.duration = 60.0;
    item.video_tracks = {track(0, "video", "h264")};
    item.audio_tracks = std::move(audio);
    item.subtitle_tracks = std::move(subtitles);
    item.has_video = true;
    item.width = 1920;
    item.height = 1080;
    return item;
}

// Builds the settings a task receives: the defaults of the format with single keys replaced. For
// "opus" with audio_bitrate "96k", the other Opus values stay at their defaults. A change replaces
// the whole value under its key; nested values are not merged.
Json record(const std::string& format, Json changes = Json::object()) {
    Json settings = DEFAULT_FORMAT_SETTINGS()[format];
    // The summary is a text about the other values, such as "Bitrate 128k / Stereo" for the Opus
    // defaults, and the changes applied below could make it stale.
    settings.erase("summary");
    for (const auto& [key, value] : changes.items()) settings[key] = value;
    return settings;
}

// Names the exact output file and leaves the other options at their defaults, so there is no clip
// and there are no extra tags unless a test adds them.
ConversionOptions to(const std::string& output_path) {
    ConversionOptions options;
    options.output_path = output_path;
    return options;
}

using tovrelle::testing::as_sent;

// Puts the tool path in front and passes each part through as_sent. A test that builds its own
// Args has to call as_sent on the paths itself, as the MKV tail check and the image cases do.
Args command(std::initializer_list<std::string> parts) {
    Args args = {FFMPEG};
    for (const auto& part : parts) args.push_back(as_sent(part));
    return args;
}

// Covers what the format tables say about Opus next to the command. With default settings the
// command asks for two channels and no sample rate; once a rate is set, "-ar" comes before "-ac".
// The vectors are compared whole, so the order of arguments counts as much as their values.
TEST_F(ConversionCommand, OpusIsLibopusAtItsTargetBitrate) {
    EXPECT_EQ(ConversionTask(audio_item("/in/song.mp3"), "opus", record("opus"), to("/out/song.opus")).build_command(),
              command({"-y", "-i", "/in/song.mp3", "-ac", "2", "-c:a", "libopus", "-b:a", "128k", "-vn",
                       "/out/song.opus"}));
    const auto changed = record("opus", {{"audio_bitrate", "96k"}, {"audio_channels", "1"}, {"audio_sample_rate", "48000"}});
    EXPECT_EQ(ConversionTask(audio_item("/in/song.mp3"), "opus", changed, to("/out/song.opus")).build_command(),
              command({"-y", "-i", "/in/song.mp3", "-ar", "48000", "-ac", "1", "-c:a", "libopus", "-b:a", "96k", "-vn",
                       "/out/song.opus"}));
    EXPECT_EQ(get_output_extension("opus"), "opus");
    // Empty settings are filled from the defaults before the summary is made, which is why it can
    // name 128k and Stereo.
    EXPECT_EQ(normalize_format_settings("opus", Json::object())["summary"], "Bitrate 128k / Stereo");
    // The label depends on the kind of source too: from a video the same target is described as an
    // extraction.
    EXPECT_EQ(build_format_label("opus", "audio"), "Opus - Audio");
    EXPECT_EQ(build_format_label("opus", "video"), "Opus - Audio (Extract)");
    EXPECT_FALSE(format_supports_cover("opus"));
}

TEST_F(ConversionCommand, Mp3ToMp3PlainAndWithASampleRate) {
    // With "original" the "-ac" option is left out altogether, so ffmpeg keeps the channel count
    // of the source. The defaults would add "-ac 2".
    const auto settings = record("mp3", {{"audio_channels", "original"}});
    EXPECT_EQ(ConversionTask(audio_item("/in/song.mp3"), "mp3", settings, to("/out/song.mp3")).build_command(),
              command({"-y", "-i", "/in/song.mp3", "-c:a", "libmp3lame", "-b:a", "192k", "-vn", "/out/song.mp3"}));
    // A copy, so the two commands differ in the sample rate alone and "-ar 44100" is the one
    // expected difference.
    auto with_rate = settings;
    with_rate["audio_sample_rate"] = "44100";
    EXPECT_EQ(ConversionTask(audio_item("/in/song.mp3"), "mp3", with_rate, to("/out/song.mp3")).build_command(),
              command({"-y", "-i", "/in/song.mp3", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "192k", "-vn",
                       "/out/song.mp3"}));
}

// Copying the source's cover is one choice at the end of the command: "-c:v copy" takes the place
// of "-vn". Passing true to build_command gives the form used for a second attempt, with the cover
// given up but tags and chapters still mapped.
TEST_F(ConversionCommand, PreservedMetadataCopiesTheCoverAndTheRetryDropsIt) {
    auto item = audio_item("/in/song.mp3");
    item.has_cover_art = true;
    const auto settings = record("mp3", {{"audio_channels", "original"}, {"preserve_metadata", true}});
    const ConversionTask task(item, "mp3", settings, to("/out/song.mp3"));
    EXPECT_EQ(task.build_command(), command({"-y", "-i", "/in/song.mp3", "-map_metadata", "0", "-map_chapters", "0",
                                             "-c:a", "libmp3lame", "-b:a", "192k", "-c:v", "copy", "/out/song.mp3"}));
    EXPECT_TRUE(task.copies_source_cover());
    EXPECT_EQ(task.build_command(true), command({"-y", "-i", "/in/song.mp3", "-map_metadata", "0", "-map_chapters",
                                                 "0", "-c:a", "libmp3lame", "-b:a", "192k", "-vn", "/out/song.mp3"}));
    // With the cover already dropped there is nothing more to give up, so the same argument makes
    // this false.
    EXPECT_FALSE(task.copies_source_cover(true));
}

TEST_F(ConversionCommand, AnyAudioToM4bKeepsChaptersAndUsesTheIpodMuxer) {
    // preserve_metadata is switched off on purpose: the expected command still maps metadata and
    // chapters, so for M4B the setting does not decide. The cover copy appears as well, although
    // the item reports no cover art.
    const auto settings = record("m4b", {{"preserve_metadata", false}, {"ffmpeg_threads", 2}});
    EXPECT_EQ(ConversionTask(audio_item("/in/book.flac"), "m4b", settings, to("/out/book.m4b")).build_command(),
              command({"-y", "-i", "/in/book.flac", "-map_metadata", "0", "-map_chapters", "0", "-ac", "2", "-c:a",
                       "aac", "-b:a", "128k", "-c:v", "copy", "-threads", "2", "-f", "ipod", "/out/book.m4b"}));
}

// A clip builds its command differently from a whole file. There is no "-map_metadata" and no
// cover copy even though preserve_metadata is on, and the item's own tag overrides are ignored in
// favour of extra_tags.
TEST_F(ConversionCommand, CueTrackClipSeeksBeforeTheInputAndWritesItsOwnTags) {
    ConversionOptions options = to("/out/Album/02 - Song.mp3");
    // Start and end are in milliseconds. 60000 becomes "-ss 00:01:00.000", and "-t" takes a
    // length, not an end: 245500 - 60000 = 185500 ms, written as 00:03:05.500.
    options.clip = ClipRange{60000, 245500};
    // The encoder tag must not reach the command, and title is written before track although it is
    // named second here.
    options.extra_tags = {{"track", "2/12"}, {"title", "Song"}, {"encoder", "dropped"}};
    auto item = audio_item("/in/album.flac", 3000.0);
    item.choices.metadata_overrides = metadata_overrides_from_json(Json{{"tags", {{"artist", "Not written"}}}});
    const auto settings = record("mp3", {{"audio_channels", "original"}, {"preserve_metadata", true}});
    const ConversionTask task(item, "mp3", settings, options);
    // "-ss" stands before "-i", so ffmpeg seeks in the input and does not decode and throw away
    // the first minute. The empty "cuesheet=" clears that tag, which would otherwise come over
    // from the album file.
    EXPECT_EQ(task.build_command(),
              command({"-y", "-ss", "00:01:00.000", "-i", "/in/album.flac", "-t", "00:03:05.500", "-metadata",
                       "cuesheet=", "-metadata", "title=Song", "-metadata", "track=2/12", "-c:a", "libmp3lame", "-b:a", "192k", "-vn",
                       "/out/Album/02 - Song.mp3"}));
    // The task's duration is the clip's 185.5 s, not the album's 3000 s; progress and the check of
    // the output's length depend on the right one.
    EXPECT_DOUBLE_EQ(task.duration(), 185.5);
}

// With no end there is no "-t", so ffmpeg reads from 1.5 s to the end of the input. duration()
// then gives the source's full 10 s, with the start not subtracted.
TEST_F(ConversionCommand, ClipWithoutEndHasNoLength) {
    ConversionOptions options = to("/out/tail.wav");
    options.clip = ClipRange{1500, std::nullopt};
    const ConversionTask task(audio_item("/in/a.flac", 10.0), "wav", record("wav"), options);
    EXPECT_EQ(task.build_command(), command({"-y", "-ss", "00:00:01.500", "-i", "/in/a.flac", "-metadata",
                                             "cuesheet=", "-c:a", "pcm_s16le",
                                             "-vn", "/out/tail.wav"}));
    EXPECT_DOUBLE_EQ(task.duration(), 10.0);
}

// Input and output numbering differ: "-map 0:3" names the input stream, while "a:1" counts the
// audio streams already mapped. Track 3 is thus the second audio output. A language of "und"
// writes no language tag, and a disposition of "0" clears the flags that ffmpeg would otherwise
// carry over.
TEST_F(ConversionCommand, VideoToMkvMapsKeptAudioWithLanguageDispositionsAndLoudness) {
    const auto item = video_item("/in/film.mkv", {track(1, "audio", "ac3", "und", "", {{"default", 1}}),
                                                  track(3, "audio", "aac", "fre", "", {{"default", 0}})});
    // The loudness filter is expected once per mapped audio track, with its output index, since
    // each track has to be measured by itself.
    const auto settings = record("mkv", {{"audio_normalize_streaming", true}});
    EXPECT_EQ(ConversionTask(item, "mkv", settings, to("/out/film.mkv")).build_command(),
              command({"-y", "-i", "/in/film.mkv", "-map", "0:0", "-disposition:v:0", "0", "-map", "0:1",
                       "-disposition:a:0", "default", "-map", "0:3", "-metadata:s:a:1", "language=fre",
                       "-disposition:a:1", "0", "-ac", "2", "-c:a", "aac", "-b:a", "192k", "-filter:a:0",
                       STREAMING_LOUDNORM_FILTER, "-filter:a:1", STREAMING_LOUDNORM_FILTER, "-c:v", "libx264", "-crf",
                       "22", "-preset", "medium", "-pix_fmt", "yuv420p", "-profile:v", "high", "/out/film.mkv"}));
}

// The order of the entries in settings.audio becomes the order of the "-map" options, and so of
// the output streams. Input stream 2 comes first and turns into a:0, stream 1 into a:1. Stream 4
// is not kept, so it has no "-map" and needs no subtitle codec.
TEST_F(ConversionCommand, UserTrackSettingsReorderLabelAndDropStreams) {
    auto item = video_item("/in/film.mkv",
                           {track(1, "audio", "aac", "eng", "Main", {{"default", 1}}), track(2, "audio", "aac", "fre")},
                           {track(3, "subtitle", "subrip", "eng"), track(4, "subtitle", "hdmv_pgs_subtitle", "fre")});
    TrackSettings settings = build_default_track_settings(item);
    // Commentary first and default, main second and labelled; the picture subtitle dropped.
    TrackEntry main = settings.audio[0], second = settings.audio[1];
    second.set_disposition("default", true);
    second.title = "Commentaire";
    // The old default has to be cleared as well, or both audio tracks would carry the flag.
    main.set_disposition("default", false);
    main.set_disposition("visual_impaired", true);
    settings.audio = {second, main};
    settings.subtitle[0].set_disposition("forced", true);
    settings.subtitle[1].keep = false;
    item.choices.track_settings = settings;
    // SubRip text is turned into mov_text, the text subtitle codec that MP4 can hold.
    EXPECT_EQ(ConversionTask(item, "mp4", record("mp4", {{"audio_channels", "original"}}), to("/out/film.mp4"))
                  .build_command(),
              command({"-y", "-i", "/in/film.mkv", "-map", "0:0", "-disposition:v:0", "0", "-map", "0:2",
                       "-metadata:s:a:0", "language=fre", "-metadata:s:a:0", "title=Commentaire", "-disposition:a:0",
                       "default", "-map", "0:1", "-metadata:s:a:1", "language=eng", "-metadata:s:a:1", "title=Main",
                       "-disposition:a:1", "visual_impaired", "-map", "0:3", "-metadata:s:s:0", "language=eng",
                       "-disposition:s:0", "forced", "-c:a", "aac", "-b:a", "192k", "-c:v", "libx264", "-crf", "22",
                       "-preset", "medium", "-pix_fmt", "yuv420p", "-profile:v", "high", "-c:s:0", "mov_text",
                       "/out/film.mp4"}));
}

TEST_F(ConversionCommand, Mp4DropsPictureSubtitlesAndWritesNoSubtitleCodecWhenNoneIsLeft) {
    // hdmv_pgs_subtitle is made of pictures, so it cannot be turned into MP4's text subtitles.
    // With no subtitle left, the command must have no "-c:s" option either.
    const auto item = video_item("/in/film.mkv", {track(1, "audio", "aac")}, {track(2, "subtitle", "hdmv_pgs_subtitle")});
    const auto args =
        ConversionTask(item, "mp4", record("mp4", {{"audio_channels", "original"}}), to("/out/film.mp4")).build_command();
    EXPECT_EQ(args, command({"-y", "-i", "/in/film.mkv", "-map", "0:0", "-disposition:v:0", "0", "-map", "0:1",
                            "-disposition:a:0", "0", "-c:a", "aac", "-b:a", "192k", "-c:v", "libx264", "-crf", "22",
                            "-preset", "medium", "-pix_fmt", "yuv420p", "-profile:v", "high", "/out/film.mp4"}));
    // The same picture subtitle is copied as it is into MKV.
    const auto mkv_args =
        ConversionTask(item, "mkv", record("mkv", {{"audio_channels", "original"}}), to("/out/film.mkv")).build_command();
    // Compares just the last three arguments, which holds as long as the subtitle codec is the
    // last option before the output path.
    EXPECT_EQ(Args(mkv_args.end() - 3, mkv_args.end()), Args({"-c:s:0", "copy", as_sent("/out/film.mkv")}));
    // The codec option alone would not show that the stream is selected, so the map of input
    // stream 2 is looked for too.
    EXPECT_NE(std::find(mkv_args.begin(), mkv_args.end(), "0:2"), mkv_args.end());
}

TEST_F(ConversionCommand, NoKeptVideoStreamFailsWithTheFileName) {
    auto item = video_item("/in/Holiday film.mkv", {track(1, "audio", "aac")});
    TrackSettings settings = build_default_track_settings(item);
    // An empty list stands for a user who kept no video. The item still has its video track, so
    // the failure comes from the settings and not from the source.
    settings.video.clear();
    item.choices.track_settings = settings;
    const ConversionTask task(item, "mkv", record("mkv"), to("/out/x.mkv"));
    try {
        // The error is raised while the command is built, before any process is involved. The
        // constructor is outside the try block, so it has to accept these settings. The message
        // carries the file name without its folder.
        task.build_command();
        FAIL() << "no failure";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "No video track selected for Holiday film.mkv");
        EXPECT_EQ(e.kind(), ConversionFailureKind::failed);
    }
}

// The track to extract is looked up in three steps: the stream the user chose, then the track
// flagged as default, then the first one. Its language and title go onto the single output stream.
TEST_F(ConversionCommand, VideoToAudioExtractsTheChosenTrackElseTheDefaultElseTheFirst) {
    auto item = video_item("/in/film.mkv", {track(1, "audio", "aac", "eng", "", {{"default", 0}}),
                                            track(2, "audio", "aac", "fre", "Commentary", {{"default", 1}}),
                                            track(3, "audio", "ac3", "ger")});
    const auto settings = record("aac", {{"audio_channels", "original"}, {"preserve_metadata", true}});
    const Args chosen_second = command({"-y", "-i", "/in/film.mkv", "-map", "0:2", "-metadata:s:a:0", "language=fre",
                                        "-metadata:s:a:0", "title=Commentary", "-map_metadata", "0", "-map_chapters",
                                        "0", "-c:a", "aac", "-b:a", "192k", "-vn", "/out/film.m4a"});
    // A null choice stands for a user who made none. The tracks are part of the case because the
    // fallback depends on their default flags.
    struct Case {
        Json choice;
        std::vector<MediaTrack> tracks;
        Args expected;
    };
    // original_index is a stream index, not a position in the list: in the fourth row the list has
    // two entries, yet 3 finds the AC-3 track and gives "-map 0:3". In the last row the first
    // track is "und", so no language tag is written.
    const std::vector<Case> cases = {
        {{{"original_index", 2}}, item.audio_tracks, chosen_second},
        // A choice naming a stream that is gone falls back to the default track (stream 2).
        {{{"original_index", 9}}, item.audio_tracks, chosen_second},
        {nullptr, item.audio_tracks, chosen_second},
        // No default flag: the first audio track.
        {{{"original_index", 3}},
         {track(1, "audio", "aac", "eng"), track(3, "audio", "ac3", "ger")},
         command({"-y", "-i", "/in/film.mkv", "-map", "0:3", "-metadata:s:a:0", "language=ger", "-map_metadata", "0",
                  "-map_chapters", "0", "-c:a", "aac", "-b:a", "192k", "-vn", "/out/film.m4a"})},
        {nullptr,
         {track(1, "audio", "aac", "und"), track(3, "audio", "ac3", "ger")},
         command({"-y", "-i", "/in/film.mkv", "-map", "0:1", "-map_metadata", "0", "-map_chapters", "0", "-c:a", "aac",
                  "-b:a", "192k", "-vn", "/out/film.m4a"})},
    };
    for (const auto& c : cases) {
        // The item is shared by all rows, so both the tracks and the choice are set again each
        // time; otherwise a row would inherit the previous one's.
        item.audio_tracks = c.tracks;
        item.choices.audio_extract_track = read_audio_track_choice(c.choice);
        EXPECT_EQ(ConversionTask(item, "aac", settings, to("/out/film.m4a")).build_command(), c.expected) << c.choice;
    }
}

// The picture is input 1 and needs its own "-map 1:0". As soon as one "-map" is given, ffmpeg
// stops choosing streams itself, so the audio must be mapped too; "0:a" leaves out a picture
// already in the source. Having an override also brings in "-map_metadata", which the plain MP3
// command lacks.
TEST_F(ConversionCommand, ReplacedCoverIsTheSecondInputMarkedAsAttachedPicture) {
    auto item = audio_item("/in/song.mp3");
    item.choices.metadata_overrides = metadata_overrides_from_json(Json{{"cover", {{"action", "replace"}, {"path", "/covers/front.jpg"}}}});
    EXPECT_EQ(ConversionTask(item, "mp3", record("mp3", {{"audio_channels", "original"}}), to("/out/song.mp3"))
                  .build_command(),
              command({"-y", "-i", "/in/song.mp3", "-i", "/covers/front.jpg", "-map", "0:a", "-map", "1:0",
                       "-map_metadata", "0", "-map_chapters", "0", "-c:a", "libmp3lame", "-b:a", "192k", "-c:v",
                       "copy", "-disposition:v:0", "attached_pic", "-metadata:s:v:0", "title=Album cover",
                       "/out/song.mp3"}));
    // Into a format that cannot carry a cover the picture is not used at all.
    const auto ogg = ConversionTask(item, "ogg", record("ogg", {{"audio_channels", "original"}}), to("/out/song.ogg"))
                         .build_command();
    // The second input and both maps are gone, while metadata is still carried because the
    // override remains set on the item.
    EXPECT_EQ(ogg, command({"-y", "-i", "/in/song.mp3", "-map_metadata", "0", "-map_chapters", "0", "-c:a",
                            "libvorbis", "-q:a", "6", "-vn", "/out/song.ogg"}));
}

// The audio is mapped as "0:1", the extracted track, where an audio source gets "0:a". With "0:a"
// a film with several audio tracks would put all of them into the FLAC.
TEST_F(ConversionCommand, ReplacedCoverOnAVideoToAudioKeepsTheExtractionMap) {
    auto item = video_item("/in/film.mkv", {track(1, "audio", "aac", "und", "", {{"default", 1}})});
    item.choices.metadata_overrides = metadata_overrides_from_json(Json{{"cover", {{"action", "replace"}, {"path", "/covers/front.png"}}}});
    EXPECT_EQ(ConversionTask(item, "flac", record("flac"), to("/out/film.flac")).build_command(),
              command({"-y", "-i", "/in/film.mkv", "-i", "/covers/front.png", "-map", "0:1", "-map", "1:0",
                       "-map_metadata", "0", "-map_chapters", "0", "-c:a", "flac", "-compression_level", "5", "-c:v",
                       "copy", "-disposition:v:0", "attached_pic", "-metadata:s:v:0", "title=Album cover",
                       "/out/film.flac"}));
}

TEST_F(ConversionCommand, RemovedCoverIsNotCopiedThoughMetadataIsCarried) {
    auto item = audio_item("/in/song.mp3");
    item.has_cover_art = true;
    // The action is read without regard to case. Tags are written as title, album, comment
    // whatever their order here, and an empty value becomes "comment=", which tells ffmpeg to
    // clear that tag.
    item.choices.metadata_overrides = metadata_overrides_from_json(
        Json{{"tags", {{"album", "B"}, {"title", "A"}, {"comment", ""}}}, {"cover", {{"action", "REMOVE"}}}});
    const auto settings = record("mp3", {{"audio_channels", "original"}, {"preserve_metadata", true}});
    // Both has_cover_art and preserve_metadata speak for copying the cover, so "-vn" shows that
    // the removal wins over them.
    EXPECT_EQ(ConversionTask(item, "mp3", settings, to("/out/song.mp3")).build_command(),
              command({"-y", "-i", "/in/song.mp3", "-map_metadata", "0", "-map_chapters", "0", "-metadata", "title=A",
                       "-metadata", "album=B", "-metadata", "comment=", "-c:a", "libmp3lame", "-b:a", "192k", "-vn",
                       "/out/song.mp3"}));
}

TEST_F(ConversionCommand, TransportStreamInputGetsGeneratedTimestamps) {
    // The extension is matched without regard to case. "-fflags +genpts" applies to the input and
    // so has to come before "-i". A task built from a bare path knows no tracks, hence no "-map":
    // ffmpeg picks the streams itself.
    const auto args =
        ConversionTask(std::filesystem::path("/in/rec.M2TS"), "mp4", record("mp4"), to("/out/rec.mp4")).build_command();
    EXPECT_EQ(args, command({"-y", "-fflags", "+genpts", "-i", "/in/rec.M2TS", "-ac", "2", "-c:a", "aac", "-b:a",
                             "192k", "-c:v", "libx264", "-crf", "22", "-preset", "medium", "-pix_fmt", "yuv420p",
                             "-profile:v", "high", "/out/rec.mp4"}));
}

// Without a track list there is no index to attach the loudness filter to, so a single "-filter:a"
// covers the audio. In copy mode it has to go: ffmpeg cannot filter a stream that it copies
// without decoding.
TEST_F(ConversionCommand, BarePathLoudnessUsesOneFilterAndCopyModeSkipsIt) {
    const auto normalized = record("wav", {{"audio_normalize_streaming", true}});
    EXPECT_EQ(ConversionTask(std::filesystem::path("/in/a.wav"), "wav", normalized, to("/out/a.wav")).build_command(),
              command({"-y", "-i", "/in/a.wav", "-c:a", "pcm_s16le", "-filter:a", STREAMING_LOUDNORM_FILTER, "-vn",
                       "/out/a.wav"}));
    auto copied = normalized;
    copied["audio_mode"] = "copy";
    EXPECT_EQ(ConversionTask(std::filesystem::path("/in/a.wav"), "wav", copied, to("/out/a.wav")).build_command(),
              command({"-y", "-i", "/in/a.wav", "-c:a", "copy", "-vn", "/out/a.wav"}));
}

TEST_F(ConversionCommand, PathsBecomeAbsoluteSoNoNameActsAsAnOptionOrProtocol) {
    const auto cwd = std::filesystem::current_path();
    // A leading dash would be read as an option, and "concat:" as ffmpeg's protocol that joins
    // files. With the working directory in front, neither stands at the start of the argument.
    for (const std::string name : {"-i.mp3", "concat:a.mp3|b.mp3"}) {
        const auto args = ConversionTask(std::filesystem::path(name), "mp3", record("mp3"), to("-out.mp3")).build_command();
        // Index 3 is the input path: the tool, "-y" and "-i" come before it.
        EXPECT_EQ(args[3], (cwd / name).string());
        EXPECT_EQ(args.back(), (cwd / "-out.mp3").string());
    }
    // Without an output path the output is named beside the absolute input.
    const auto args = ConversionTask(std::filesystem::path("rel/x.flac"), "mp3", record("mp3")).build_command();
    EXPECT_EQ(args.back(), path_to_utf8(cwd / "rel" / "x.mp3"));
}

// One row of the image table. The arguments around the middle part are the same for each row, so
// the test adds them itself.
struct ImageCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores, as GoogleTest demands.
    const char* name;
    std::string format;
    Json changes;
    Args middle;  // between the input and the output
};

// Derives from the fixture above so that the same tool path override is in force.
class ImageCommand : public ConversionCommand, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageCommand, ArgumentsBetweenInputAndOutput) {
    const auto& c = GetParam();
    // The output ends in ".img", which names no image format, so the arguments have to follow from
    // the format passed in.
    const ConversionTask task(std::filesystem::path("/in/p.png"), c.format, record(c.format, c.changes),
                              to("/out/p.img"));
    EXPECT_TRUE(task.is_image_target());
    Args expected = {FFMPEG, "-y", "-i", as_sent("/in/p.png")};
    expected.insert(expected.end(), c.middle.begin(), c.middle.end());
    // "-update 1" tells ffmpeg's image writer to write one file under this name instead of
    // treating it as a numbered sequence.
    expected.insert(expected.end(), {"-update", "1", as_sent("/out/p.img")});
    EXPECT_EQ(task.build_image_command(), expected);
}

// JPEG quality runs against ffmpeg's "-q:v" scale, where lower is better. The expected values fit
// 31 minus the whole part of quality * 29 / 100: 85 gives 31 - 24 = 7, 50 gives 31 - 14 = 17 and
// 100 gives 2. An unreadable quality ends at the same 7 as the untouched default in
// invalid_resize_ignored. WebP takes the quality as it is, or none when lossless. A resize with a
// zero or non-numeric side adds no filter, and PNG compression 12 is cut to 9.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageCommand,
    ::testing::Values(
        ImageCase{"jpeg_resize_q85", "jpeg", {{"image_resize", "1280x720"}, {"image_quality", 85}},
                  {"-vf", "scale=1280:720:force_original_aspect_ratio=decrease", "-q:v", "7", "-an"}},
        ImageCase{"jpeg_q100", "jpeg", {{"image_quality", 100}}, {"-q:v", "2", "-an"}},
        ImageCase{"jpeg_q75", "jpeg", {{"image_quality", 75}}, {"-q:v", "10", "-an"}},
        ImageCase{"jpeg_q50", "jpeg", {{"image_quality", 50}}, {"-q:v", "17", "-an"}},
        ImageCase{"jpeg_q1", "jpeg", {{"image_quality", 1}}, {"-q:v", "31", "-an"}},
        ImageCase{"jpeg_q0_clamped", "jpeg", {{"image_quality", 0}}, {"-q:v", "31", "-an"}},
        ImageCase{"jpeg_unreadable_quality", "jpeg", {{"image_quality", "best"}}, {"-q:v", "7", "-an"}},
        ImageCase{"invalid_resize_ignored", "jpeg", {{"image_resize", "axb"}}, {"-q:v", "7", "-an"}},
        ImageCase{"zero_resize_ignored", "jpeg", {{"image_resize", "0x720"}}, {"-q:v", "7", "-an"}},
        ImageCase{"png_compression_clamped", "png", {{"image_compression", 12}}, {"-compression_level", "9", "-an"}},
        ImageCase{"png_default", "png", Json::object(), {"-compression_level", "6", "-an"}},
        ImageCase{"webp_lossy", "webp", {{"image_quality", 90}}, {"-c:v", "libwebp", "-quality", "90", "-an"}},
        ImageCase{"webp_lossless", "webp", {{"image_lossless", true}}, {"-c:v", "libwebp", "-lossless", "1", "-an"}},
        ImageCase{"tiff_none_is_raw", "tiff", {{"image_compression", "NONE"}}, {"-compression_algo", "raw", "-an"}},
        ImageCase{"tiff_unknown_is_lzw", "tiff", {{"image_compression", "zip"}}, {"-compression_algo", "lzw", "-an"}},
        ImageCase{"bmp_resize_threads", "bmp", {{"image_resize", "800x600"}, {"ffmpeg_threads", 3}},
                  {"-vf", "scale=800:600:force_original_aspect_ratio=decrease", "-an", "-threads", "3"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
