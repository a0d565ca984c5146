// Every row of the format table, read the way the program reads it: its
// label on each tab, its default record and summary, the dialog rows its
// codec offers and the converter command of its default record and of a few
// changed records. The expected text was taken from the program before the
// table carried these facts, so a row that changes any of them shows here.
#include <gtest/gtest.h>

#include <sstream>

#include "core/base/utf8_path.h"
#include "core/convert/conversion.h"
#include "core/formats/formatting.h"
#include "ui/models/settings_dialog_model.h"
#include "format_table_snapshot.h"
#include "test_media.h"

using namespace tovrelle;

namespace {

// Writes the whole format table out as one text and compares it with a stored snapshot. For each
// key the text holds the labels, the default record, its summary and its command; formats other
// than images go on with each codec they offer and a fixed set of changed records. Commands come
// from a ConversionTask built over a made-up media item, and path arguments are put back into one
// spelling before they are joined. The ffmpeg path is overridden before the text is built and
// cleared afterwards, so the commands do not depend on an installed tool.
constexpr const char* FFMPEG = "/opt/tools/ffmpeg";

// The path must stay the same text as the audio input named in command_of, which finds the
// argument by that text and rewrites it.
MediaMetadata audio_item() {
    MediaMetadata item("/in/song.flac");
    item.duration = 200.0;
    item.audio_tracks = {test::make_track(0, "audio", "flac", {}, "und", "")};
    item.audio_tracks[0].sample_rate = 44100;
    item.audio_codec = "flac";
    return item;
}

MediaMetadata video_item() {
    return test::make_video_item("/in/clip.mkv", {test::make_track(0, "video", "h264")},
                                 {test::make_track(1, "audio", "aac")});
}

MediaMetadata image_item() {
    MediaMetadata item("/in/photo.png");
    item.width = 640;
    item.height = 480;
    return item;
}

// Starts at index 1, so the first argument never reaches the snapshot: {"a", "-i", "b"} gives "-i
// b". Nothing is quoted, so the result is for comparing only.
std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (size_t i = 1; i < args.size(); ++i) out += (i > 1 ? " " : "") + args[i];
    return out;
}

std::string values(const DialogChoices& choices) {
    std::string out;
    for (const auto& choice : choices) out += (out.empty() ? "" : ",") + choice.value;
    return out;
}

// Each name brings its own leading space, so the result can follow "rows" directly and is empty
// when no row is shown. The order of the names is part of the snapshot.
std::string rows_text(const AudioRows& rows) {
    std::string out;
    if (rows.codec) out += " codec";
    if (rows.rate_mode) out += " rate_mode";
    if (rows.bitrate) out += " bitrate";
    if (rows.quality) out += " quality(" + rows.quality_label + ")";
    if (rows.bit_depth) out += " bit_depth";
    if (rows.compression) out += " compression";
    return out;
}

std::string command_of(const std::string& key, Json changes) {
    // A copy, so the changes laid over it do not reach the shared defaults.
    Json settings = DEFAULT_FORMAT_SETTINGS()[key];
    // The changes go in without normalising, so the command shows what the task makes of the raw
    // values, while the summary printed beside it comes from a normalised record.
    for (const auto& [member, value] : changes.items()) settings[member] = value;
    const std::string output = "/out/x." + get_output_extension(key);
    // The choice between image, container and audio is made again for the input path below; the
    // two must agree, or the input argument is not recognised.
    MediaMetadata item = is_image_format_key(key) ? image_item()
                         : is_video_container_format_key(key) ? video_item()
                                                              : audio_item();
    ConversionOptions options;
    options.output_path = output;
    ConversionTask task(item, key, settings, options);
    std::vector<std::string> args = is_image_format_key(key) ? task.build_image_command() : task.build_command();
    // The paths are written as this system passes them (a drive letter on
    // Windows); the table is the same on every system.
    const std::string input = is_image_format_key(key) ? "/in/photo.png"
                              : is_video_container_format_key(key) ? "/in/clip.mkv"
                                                                   : "/in/song.flac";
    // Only an argument that equals a path as a whole is rewritten; a path inside a longer argument
    // stays as it is.
    for (auto& arg : args) {
        if (arg == converter_path_argument(utf8_to_path(input))) arg = input;
        if (arg == converter_path_argument(utf8_to_path(output))) arg = output;
    }
    return joined(args);
}

std::string describe_every_row() {
    std::ostringstream out;
    for (const auto& key : FORMAT_SETTINGS_KEYS) {
        out << "[" << key << "]\n";
        out << "label " << build_format_label(key, "audio") << " | " << build_format_label(key, "video") << " | "
            << build_format_label(key, "image") << "\n";
        out << "defaults " << DEFAULT_FORMAT_SETTINGS()[key].dump() << "\n";
        const Json normalised = normalize_format_settings(key, Json::object());
        out << "summary " << normalised["summary"].get<std::string>() << "\n";
        out << "command " << command_of(key, Json::object()) << "\n";
        if (is_image_format_key(key)) continue;
        // Formats that are not containers get a single empty codec name, so the loop below still
        // runs once for them.
        const std::vector<std::string> codecs = is_video_container_format_key(key)
                                                    ? get_container_audio_codec_options(key)
                                                    : std::vector<std::string>{""};
        for (const auto& chosen : codecs) {
            const std::string codec = active_audio_codec(key, chosen);
            AudioChoices choices = load_audio_choices(key, Json{{"audio_codec", chosen}});
            out << "codec " << codec << " (" << get_audio_codec_label(codec) << ")"
                << " rates " << values(rate_mode_choices(codec)) << " quality " << values(quality_choices(codec))
                << " rows" << rows_text(decide_audio_rows(key, choices));
            // The same choices are described again with only the rate mode changed, which shows
            // the rows that depend on it.
            choices.rate_mode = "vbr";
            out << " vbr-rows" << rows_text(decide_audio_rows(key, choices)) << "\n";
            for (const Json& change :
                 {Json{{"audio_codec", chosen}, {"rate_mode", "vbr"}, {"audio_qscale", 4}},
                  Json{{"audio_codec", chosen}, {"rate_mode", "abr"}, {"audio_bitrate", "256k"}},
                  Json{{"audio_codec", chosen}, {"audio_sample_rate", "48000"}, {"audio_channels", "1"},
                       {"audio_bit_depth", "24"}, {"flac_compression", 8}},
                  Json{{"audio_codec", chosen}, {"audio_normalize_streaming", true}},
                  Json{{"audio_codec", chosen}, {"audio_mode", "copy"}}}) {
                const Json record = normalize_format_settings(key, change);
                out << "  " << record["summary"].get<std::string>() << " : " << command_of(key, change) << "\n";
            }
        }
    }
    return out.str();
}

TEST(FormatTableSnapshot, EveryRowReadsAsBefore) {
    set_tool_path_override(MediaTool::ffmpeg, FFMPEG);
    const std::string described = describe_every_row();
    // Cleared before the comparison, so tests that run later in the same process do not see this
    // path.
    set_tool_path_override(MediaTool::ffmpeg, std::nullopt);
    const std::string expected = test::format_table_snapshot();
    EXPECT_EQ(described, expected);
    if (described != expected) std::cout << described;
}

}  // namespace
