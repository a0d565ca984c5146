// Track choices, in every form they have been stored in, against the stream
// arguments the converter receives: which source streams are mapped, in which
// order, with which language, title and disposition, and the subtitle codecs.
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/convert/conversion.h"
#include "core/formats/formatting.h"
#include "core/media/track_settings.h"
#include "sent_path.h"
#include "test_media.h"

using namespace tovrelle;
using Args = std::vector<std::string>;

namespace {

// The fixture sets this as the converter's path. The tests build commands without running them,
// and stream_arguments picks out only option and value pairs, so the path appears in no expected
// list.
constexpr const char* FFMPEG = "/opt/tools/ffmpeg";

// Takes language and title before the disposition, while test::make_track wants the disposition
// first, so the two argument lists are not interchangeable. A stream left with the default "und",
// like subtitle 5 of film(), gets no language argument in the expected lists.
MediaTrack track(int index, const std::string& type, const std::string& codec, const std::string& language = "und",
                 const std::string& title = "", std::map<std::string, int> disposition = {}) {
    return test::make_track(index, type, codec, std::move(disposition), language, title);
}

// One video, two audio (the first the default, the second a commentary), and
// three subtitles: text, picture (forced) and ASS without a language.
MediaMetadata film() {
    // Stream numbers run from 0 to 5 across all types. The number in "-map 0:5" is the one given
    // here, while the "s:2" of its disposition option counts mapped subtitles from 0.
    return test::make_video_item("/in/film.mkv", {track(0, "video", "h264", "und", "", {{"default", 1}})},
                                 {track(1, "audio", "aac", "eng", "Main", {{"default", 1}}),
                                  track(2, "audio", "ac3", "fre", "Commentary", {{"comment", 1}})},
                                 {track(3, "subtitle", "subrip", "eng"),
                                  track(4, "subtitle", "hdmv_pgs_subtitle", "fre", "", {{"forced", 1}}),
                                  track(5, "subtitle", "ass")});
}

// The same kind of file with its streams numbered otherwise, one audio stream
// and no picture size.
MediaMetadata other_film() {
    // Numbers 0 and 2 also occur in film(), with the same types, so a choice made there can match
    // the video and this audio stream. Subtitle 6 has no counterpart in film(), which lets the
    // last case show what happens to a stream the choice could not name.
    return test::make_video_item("/in/other.mkv", {track(0, "video", "hevc")}, {track(2, "audio", "opus", "ger")},
                                 {track(6, "subtitle", "subrip", "ger")}, 0, 0);
}

// A choice as it is stored (JSON), given to the item the way the program
// reads one: through the settings reader, against the item it was made on.
void give_stored_choice(MediaMetadata& item, const Json& stored, const MediaMetadata& made_on) {
    // The Json() of the first case is null and ends up here. The field is emptied instead of being
    // filled by the reader, so that case covers an item for which nothing was chosen.
    if (!stored.is_object()) {
        item.choices.track_settings.reset();
        return;
    }
    // The stored lists are completed from made_on, not from the item that gets them. With film()
    // as made_on, an empty subtitle list turns into dropped entries for 3, 4 and 5. Building the
    // command for other_film() then meets stream 6, which no entry names, and maps it. Reading
    // against the item itself would drop 6 as well, and the last case would fail.
    item.choices.track_settings = read_track_settings(stored, &made_on);
}

Json settings_record(const std::string& format) {
    // This is a local copy, so erasing and setting members below leaves the shared defaults as
    // they were for the next case.
    Json settings = DEFAULT_FORMAT_SETTINGS()[format];
    settings.erase("summary");
    // Fixed to one value for mkv and mp4 alike, whatever the defaults of each format hold.
    settings["audio_channels"] = "original";
    return settings;
}

// The stream arguments of a command: each "-map", "-metadata:s:...",
// "-disposition:..." and "-c:s:..." with its value, in order.
Args stream_arguments(const std::vector<std::string>& command) {
    Args picked;
    // Stopping one short guarantees that command[i + 1] exists. Written as i + 1, the bound also
    // copes with an empty command, where size() - 1 would wrap round to a huge unsigned number. An
    // option in the very last place has no value and is not picked.
    for (size_t i = 0; i + 1 < command.size(); ++i) {
        const std::string& arg = command[i];
        // rfind from position 0 can match only at the start, so each of these calls is a prefix
        // test, whereas "-map" must match whole. Codec options for video and audio do not pass,
        // which keeps encoder settings out of the expected lists.
        if (arg == "-map" || arg.rfind("-metadata:s:", 0) == 0 || arg.rfind("-disposition:", 0) == 0 ||
            arg.rfind("-c:s:", 0) == 0) {
            picked.push_back(arg);
            // The increment consumes the value together with its option, so a value that happens
            // to look like an option is not picked a second time.
            picked.push_back(command[++i]);
        }
    }
    return picked;
}

Json entry(int index, Json fields = Json::object()) {
    fields["original_index"] = index;
    // An entry always leaves here with a dispositions object, even an empty one, which gives it
    // the current form. The older-form case is written without this helper, because there the
    // flags are plain members and unnamed streams are left out instead of kept.
    if (!fields.contains("dispositions")) fields["dispositions"] = Json::object();
    return fields;
}

// The video entry as the track manager writes it.
Json video_entry() { return entry(0, {{"keep", true}, {"dispositions", {{"default", true}}}}); }

// The arguments of a run of pieces, one after another.
Args args_of(std::initializer_list<Args> pieces) {
    Args all;
    // Order is preserved between pieces and within them, which matters because the result is
    // compared as one sequence.
    for (const Args& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

// film()'s streams as they map when no choice changes them.
Args video_as_source() { return {"-map", "0:0", "-disposition:v:0", "default"}; }
// The two numbers mean different things: 0:1 is the stream's number in the source, and a:0 is its
// place among the mapped audio streams. The piece therefore fits only where this stream is the
// first audio mapped.
Args main_audio_as_source() {
    return {"-map", "0:1", "-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=Main", "-disposition:a:0",
            "default"};
}
// The fixed a:1 makes this fit only after exactly one other audio stream. In the case with unknown
// flags that is a changed stream 1, and stream 2 follows with its source values because the stored
// list does not name it.
Args commentary_as_source() {
    return {"-map", "0:2", "-metadata:s:a:1", "language=fre", "-metadata:s:a:1", "title=Commentary",
            "-disposition:a:1", "comment"};
}
// Stream 5 has no language argument because its language is "und", and streams without flags get
// "0", which tells ffmpeg to clear the disposition. The codec options stand together after the
// last subtitle, so the piece fits only where all three are mapped in file order and copied.
Args subtitles_as_source() {
    return {"-map", "0:3", "-metadata:s:s:0", "language=eng", "-disposition:s:0", "0",
            "-map", "0:4", "-metadata:s:s:1", "language=fre", "-disposition:s:1", "forced",
            "-map", "0:5", "-disposition:s:2", "0",
            "-c:s:0", "copy", "-c:s:1", "copy", "-c:s:2", "copy"};
}

struct MappingCase {
    const char* what;
    // Used both as the key into the default settings and as the extension of the output path, so
    // it has to be a format name the defaults know.
    std::string format;
    Json stored;  // as stored; not an object: no choice
    // Compared in order, so the right arguments in the wrong sequence fail too. Numbers after a:
    // and s: count mapped streams only: with stored subtitles 5, 3 and 4 and 3 dropped, 5 becomes
    // s:0 and 4 becomes s:1.
    Args expected;
    bool made_on_other = false;  // the choice was made on film() and given to other_film()
};

// Puts the tool path override in place for each case and takes it back afterwards with nullopt, so
// that tests running later in the same process do not inherit the path.
class TrackChoiceArguments : public ::testing::TestWithParam<MappingCase> {
protected:
    void SetUp() override { set_tool_path_override(MediaTool::ffmpeg, FFMPEG); }
    void TearDown() override { set_tool_path_override(MediaTool::ffmpeg, std::nullopt); }
};

// Reads the stored choice against film(), puts it on the item and lets the task merge it with the
// item's own streams. In the cross-file case only the item changes; the source stays film(), since
// the choice was made there.
TEST_P(TrackChoiceArguments, GiveTheStreamMapping) {
    const MappingCase& c = GetParam();
    const MediaMetadata source = film();
    MediaMetadata item = c.made_on_other ? other_film() : film();
    give_stored_choice(item, c.stored, source);
    ConversionOptions options;
    options.output_path = "/out/film." + c.format;
    // The track choice travels inside the item, not in the settings record, so it has to be in
    // place before the command is built.
    const auto command = ConversionTask(item, c.format, settings_record(c.format), options).build_command();
    EXPECT_EQ(stream_arguments(command), c.expected) << c.what;
}

// Stored order decides output order: audio 2 then 1 gives 0:2 as a:0 and 0:1 as a:1. Flags are
// joined in a fixed order instead, so comment, default and visual_impaired come out as
// default+visual_impaired+comment. With two defaults, stream 7 keeps the flag and stream 1 gets
// "0", although film() has no stream 7. In MP4, stored subtitles 4, 5 and 3 lose picture subtitle
// 4, so 5 becomes s:0 and 3 becomes s:1. In the older form a number may be text, as "4" is, and
// dub is ignored.
INSTANTIATE_TEST_SUITE_P(
    Choices, TrackChoiceArguments,
    ::testing::Values(
        MappingCase{"no choice: every stream in file order with its source flags",
                    "mkv",
                    Json(),
                    args_of({video_as_source(), main_audio_as_source(), commentary_as_source(),
                             subtitles_as_source()})},
        MappingCase{"current form: audio swapped and relabelled, flags combined in table order, one subtitle dropped",
                    "mkv",
                    Json{{"video_tracks", Json::array({video_entry()})},
                         {"audio_tracks",
                          Json::array({entry(2, {{"ui_id", "2"}, {"codec_name", "ac3"}, {"language", "ger"},
                                                 {"title", "Kommentar"}, {"keep", true},
                                                 {"dispositions", {{"comment", true}, {"default", true},
                                                                   {"visual_impaired", true}}}}),
                                       entry(1, {{"ui_id", "1"}, {"codec_name", "aac"}, {"language", "eng"},
                                                 {"title", ""}, {"keep", true}})})},
                         {"subtitle_tracks",
                          Json::array({entry(5, {{"codec_name", "ass"}, {"keep", true},
                                                 {"dispositions", {{"hearing_impaired", true}, {"forced", true}}}}),
                                       entry(3, {{"codec_name", "subrip"}, {"language", "eng"}, {"keep", false}}),
                                       entry(4, {{"codec_name", "hdmv_pgs_subtitle"}, {"language", "fre"},
                                                 {"keep", true}})})}},
                    {"-map", "0:0", "-disposition:v:0", "default",
                     "-map", "0:2", "-metadata:s:a:0", "language=ger", "-metadata:s:a:0", "title=Kommentar",
                     "-disposition:a:0", "default+visual_impaired+comment",
                     "-map", "0:1", "-metadata:s:a:1", "language=eng", "-disposition:a:1", "0",
                     "-map", "0:5", "-disposition:s:0", "forced+hearing_impaired",
                     "-map", "0:4", "-metadata:s:s:1", "language=fre", "-disposition:s:1", "0",
                     "-c:s:0", "copy", "-c:s:1", "copy"}},
        MappingCase{"older form: flags as members, streams it does not name left out",
                    "mkv",
                    Json{{"audio_tracks", Json::array({Json{{"original_index", 2}, {"default", true},
                                                            {"comment", true}, {"dub", true}}})},
                         {"subtitle_tracks", Json::array({Json{{"original_index", "4"}, {"language", "fre"},
                                                               {"forced", 1}, {"hearing_impaired", true}}})}},
                    {"-map", "0:0", "-disposition:v:0", "default",
                     "-map", "0:2", "-disposition:a:0", "default+comment",
                     "-map", "0:4", "-metadata:s:s:0", "language=fre", "-disposition:s:0", "forced+hearing_impaired",
                     "-c:s:0", "copy"}},
        MappingCase{"an empty audio list maps no audio; unnamed types keep their streams, one default each",
                    "mkv",
                    Json{{"audio_tracks", Json::array()}, {"subtitle_tracks", "not a list"}},
                    args_of({video_as_source(), subtitles_as_source()})},
        MappingCase{"two defaults: the first keeps it; a stream the file lacks is asked for as stored",
                    "mkv",
                    Json{{"video_tracks", Json::array({video_entry()})},
                         {"audio_tracks",
                          Json::array({entry(7, {{"codec_name", "opus"}, {"language", "jpn"}, {"keep", true},
                                                 {"dispositions", {{"default", true}}}}),
                                       entry(1, {{"keep", true}, {"dispositions", {{"default", true}}}}),
                                       entry(2, {{"keep", false}})})},
                         {"subtitle_tracks", Json::array({entry(3, {{"keep", false}}), entry(4, {{"keep", false}}),
                                                          entry(5, {{"keep", false}})})}},
                    {"-map", "0:0", "-disposition:v:0", "default",
                     "-map", "0:7", "-metadata:s:a:0", "language=jpn", "-disposition:a:0", "default",
                     "-map", "0:1", "-disposition:a:1", "0"}},
        MappingCase{"unknown flags and empty language or codec take the defaults",
                    "mkv",
                    Json{{"video_tracks", Json::array({entry(0, {{"keep", true}, {"language", ""},
                                                                 {"dispositions", {{"forced", true},
                                                                                   {"bogus", true}}}})})},
                         {"audio_tracks", Json::array({entry(1, {{"language", ""}, {"codec_name", ""},
                                                                 {"title", "Sans langue"}})})},
                         {"subtitle_tracks", Json::array()}},
                    args_of({{"-map", "0:0", "-disposition:v:0", "0",
                              "-map", "0:1", "-metadata:s:a:0", "title=Sans langue", "-disposition:a:0", "0"},
                             commentary_as_source()})},
        MappingCase{"MP4: text subtitles become mov_text, picture ones are left out",
                    "mp4",
                    Json{{"video_tracks", Json::array({video_entry()})},
                         {"subtitle_tracks",
                          Json::array({entry(4, {{"codec_name", "hdmv_pgs_subtitle"}, {"keep", true}}),
                                       entry(5, {{"codec_name", "ass"}, {"language", "jpn"}, {"keep", true},
                                                 {"dispositions", {{"default", true}}}}),
                                       entry(3, {{"codec_name", "subrip"}, {"language", "eng"}, {"keep", true},
                                                 {"title", "Full"}, {"dispositions", {{"forced", true}}}})})}},
                    args_of({video_as_source(), main_audio_as_source(), commentary_as_source(),
                             {"-map", "0:5", "-metadata:s:s:0", "language=jpn", "-disposition:s:0", "default",
                              "-map", "0:3", "-metadata:s:s:1", "language=eng", "-metadata:s:s:1", "title=Full",
                              "-disposition:s:1", "forced",
                              "-c:s:0", "mov_text", "-c:s:1", "mov_text"}})},
        MappingCase{"a choice made on one file and given to another: its streams by number, the rest kept",
                    "mkv",
                    Json{{"video_tracks", Json::array({video_entry()})},
                         {"audio_tracks",
                          Json::array({entry(2, {{"codec_name", "ac3"}, {"language", "fre"}, {"title", "Commentary"},
                                                 {"keep", true}, {"dispositions", {{"default", true}}}}),
                                       entry(1, {{"codec_name", "aac"}, {"language", "eng"}, {"keep", false}})})},
                         {"subtitle_tracks", Json::array()}},
                    {"-map", "0:0", "-disposition:v:0", "default",
                     "-map", "0:2", "-metadata:s:a:0", "language=fre", "-metadata:s:a:0", "title=Commentary",
                     "-disposition:a:0", "default",
                     "-map", "0:6", "-metadata:s:s:0", "language=ger", "-disposition:s:0", "0",
                     "-c:s:0", "copy"},
                    true}));

}  // namespace
