/*
 * Makes the inputs that tests work on and reads results back for checking. The media makers build
 * an argument list and hand it to run_ffmpeg, which throws on a non-zero exit, so a failed
 * generation surfaces at once. Two of them first write a helper file, a cover or a subtitle,
 * beside the target and delete it after ffmpeg has used it. ffprobe_report supplies the JSON that
 * report_duration and report_streams read. make_track and make_video_item fill probe results by
 * hand without touching the disk, and the hashing functions let a test compare folders. No state
 * is kept between calls.
 */
#include "test_media.h"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "core/formats/formatting.h"
#include "core/settings/program_settings_store.h"
#include "core/base/process.h"
#include "core/base/utf8_path.h"
#include "platform/crypto.h"
#include "stand_in.h"

namespace tovrelle::test {

Json job_settings(const std::string& format, const Json& changes) {
    // What a run gets from an untouched store.
    Json settings = SettingsStore().job_settings(format);
    // Whole values are replaced, not merged: a nested object in `changes` takes the place of the
    // stored one, and a key the record lacks is added.
    for (const auto& [key, value] : changes.items()) settings[key] = value;
    return settings;
}

namespace {

// Gives a fixed notation with six decimals, so 1.5 becomes "1.500000" and a small value does not
// turn into an exponent.
std::string seconds_text(double seconds) { return std::to_string(seconds); }

// Holds for seconds 0 to 59, since hours and minutes are fixed at zero: 7 gives "00:00:07,000".
std::string srt_clock(int second) {
    char text[32];
    std::snprintf(text, sizeof text, "00:00:%02d,000", second);
    return text;
}

}  // namespace

void run_ffmpeg(const std::vector<std::string>& args) {
    // -nostdin keeps ffmpeg from reading the test's own input, and -y overwrites an existing
    // target instead of asking.
    std::vector<std::string> full = {"-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
    full.insert(full.end(), args.begin(), args.end());
    const auto run = run_and_capture("ffmpeg", full, std::chrono::seconds(120));
    if (run.exit_code != 0) {
        throw std::runtime_error("ffmpeg " + join_command_for_log(full) + " failed:\n" + run.stderr_text);
    }
}

Json ffprobe_report(const std::filesystem::path& path) {
    // The absolute path keeps a file name that starts with a dash from being read as an option.
    const auto run = run_and_capture("ffprobe",
                                     {"-v", "quiet", "-print_format", "json", "-show_format", "-show_streams",
                                      "-show_chapters", std::filesystem::absolute(path).string()},
                                     std::chrono::seconds(30));
    if (run.exit_code != 0) throw std::runtime_error("ffprobe failed on " + path.string());
    return Json::parse(run.stdout_text);
}

// ffprobe writes the duration as a JSON string such as "2.000000", hence the conversion from text
// rather than a numeric read.
double report_duration(const Json& report) {
    if (!report.contains("format") || !report["format"].contains("duration")) return 0.0;
    return std::stod(report["format"]["duration"].get<std::string>());
}

// Keeps the order of the report. A report without a stream list gives an empty result, not an
// error.
std::vector<Json> report_streams(const Json& report, const std::string& codec_type) {
    std::vector<Json> streams;
    for (const auto& stream : report.value("streams", Json::array())) {
        if (stream.value("codec_type", "") == codec_type) streams.push_back(stream);
    }
    return streams;
}

// The sine source is mono, so "-ac 2" is what makes the file stereo.
void make_tone(const std::filesystem::path& path, double seconds, int frequency) {
    run_ffmpeg({"-f", "lavfi", "-i",
                "sine=frequency=" + std::to_string(frequency) + ":sample_rate=44100:duration=" + seconds_text(seconds),
                "-ac", "2", std::filesystem::absolute(path).string()});
}

void make_tone_with_cover(const std::filesystem::path& path, double seconds) {
    // For tone.mp3 the helper picture is tone_cover.png in the same folder. The attached_pic
    // disposition below marks it as a cover rather than an ordinary video stream.
    const auto cover = path.parent_path() / (path.stem().string() + "_cover.png");
    make_image(cover, 64, 64);
    run_ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + seconds_text(seconds), "-i",
                std::filesystem::absolute(cover).string(), "-map", "0:a", "-map", "1:v", "-c:v", "png",
                "-disposition:v:0", "attached_pic", "-metadata", "title=Tone", "-metadata", "artist=Tester",
                std::filesystem::absolute(path).string()});
    std::filesystem::remove(cover);
}

// The test pattern has no duration here, so "-frames:v 1" is what ends the run.
void make_image(const std::filesystem::path& path, int width, int height) {
    run_ffmpeg({"-f", "lavfi", "-i",
                "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=1", "-frames:v", "1",
                std::filesystem::absolute(path).string()});
}

// Cue i runs from second i to i + 1 and is numbered from 1, so the first is "1", 00:00:00,000 to
// 00:00:01,000. The clock's range limits this to 59 cues.
void write_srt(const std::filesystem::path& path, int cues) {
    std::ofstream out(path);
    for (int i = 0; i < cues; ++i) {
        out << i + 1 << "\n" << srt_clock(i) << " --> " << srt_clock(i + 1) << "\nLine " << i + 1 << "\n\n";
    }
}

void make_video_with_tracks(const std::filesystem::path& path, double seconds) {
    const auto srt = path.parent_path() / (path.stem().string() + ".srt");
    // The fraction is cut off: 2.5 seconds of video get two cues.
    write_srt(srt, static_cast<int>(seconds));
    const std::string length = seconds_text(seconds);
    // The -map numbers refer to the inputs in the order given here, and the order of the maps sets
    // the stream numbers in the file. Only the first tone passes through aformat, so the second
    // stays mono.
    run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=15:duration=" + length,
                "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=44100:duration=" + length + ",aformat=channel_layouts=stereo",
                "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=22050:duration=" + length,
                "-i", std::filesystem::absolute(srt).string(),
                "-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s",
                "-c:v", "mpeg4", "-c:a", "aac", "-b:a", "64k", "-c:s", "srt",
                "-metadata:s:a:0", "language=eng", "-metadata:s:a:0", "title=Main",
                "-metadata:s:a:1", "language=fre", "-metadata:s:a:1", "title=Commentary",
                "-metadata:s:s:0", "language=eng",
                "-disposition:a:0", "default", "-disposition:a:1", "0",
                std::filesystem::absolute(path).string()});
    std::filesystem::remove(srt);
}

MediaTrack make_track(int index, const std::string& type, const std::string& codec,
                      std::map<std::string, int> disposition, const std::string& language, const std::string& title) {
    MediaTrack track;
    track.index = index;
    track.codec_type = type;
    track.codec_name = codec;
    track.language = language;
    track.title = title;
    track.disposition = std::move(disposition);
    return track;
}

// has_video is set even when `video` is empty, and the duration is 60 seconds whatever the tracks
// are.
MediaMetadata make_video_item(const std::string& path, std::vector<MediaTrack> video, std::vector<MediaTrack> audio,
                              std::vector<MediaTrack> subtitles, int width, int height) {
    MediaMetadata item(path);
    item.duration = 60.0;
    item.video_tracks = std::move(video);
    item.audio_tracks = std::move(audio);
    item.subtitle_tracks = std::move(subtitles);
    item.has_video = true;
    item.width = width;
    item.height = height;
    return item;
}

std::filesystem::path write_held_converter(const std::filesystem::path& program,
                                           const std::filesystem::path& read_mark,
                                           const std::filesystem::path& release) {
    // The steps run in this order. A test waits for `read_mark`, acts while the program is held,
    // then creates `release` to let it exit with ffmpeg's own status.
    return test::write_stand_in(program, {"ffmpeg", "touch " + test::step_path(read_mark),
                                             "wait-for " + test::step_path(release), "exit status"});
}

// Checks for the file before the deadline, so one that already exists gives true even with a limit
// of zero. It tells that the path exists, not that its writer has finished.
bool wait_for_file(const std::filesystem::path& path, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string sha256_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path_to_utf8(path));
    platform::Sha256 hash;
    // The last block is usually short: read() fails there, but gcount() still holds what arrived,
    // so the loop takes it. A file of 70000 bytes is hashed as 65536 and then 4464.
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) hash.update(std::string_view(block, in.gcount()));
    return hash.hex();
}

// The map is sorted by name, so two results compare equal whatever order the folder was walked in.
// Folders themselves are not listed, so an empty one leaves no trace.
std::map<std::string, std::string> folder_sha256(const std::filesystem::path& folder) {
    std::map<std::string, std::string> sums;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Lexically: a link is listed under its own name, not its target's.
        const std::string name = path_to_utf8(entry.path().lexically_relative(folder));
        // Links are tested first because is_regular_file() follows them and would hash the target
        // under the link's name.
        if (entry.is_symlink()) sums[name] = "-> " + path_to_utf8(std::filesystem::read_symlink(entry.path()));
        else if (entry.is_regular_file()) sums[name] = sha256_of(entry.path());
    }
    return sums;
}

}  // namespace tovrelle::test
