#pragma once
// Media made on the fly with ffmpeg's lavfi sources, in temporary folders, so
// the repository holds no binary fixtures. Everything is short and small to
// keep the suite quick on two cores. The system's ffmpeg and ffprobe are used
// directly, whatever stand-in a test installs for the engine.
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/base/json.h"
#include "core/media/probe.h"
#include "temp_folder.h"

namespace tovrelle::test {

// The shared temporary folder of tests and benchmarks.
using TempFolder = tovrelle::testing::TempFolder;

// A format's settings record as a conversion receives it: normalised, with the
// global keys a run adds, then `changes` laid over it.
Json job_settings(const std::string& format, const Json& changes = Json::object());

// Runs the system's ffmpeg with "-hide_banner -loglevel error -y" and `args`;
// throws std::runtime_error with its diagnostics when it fails.
void run_ffmpeg(const std::vector<std::string>& args);
// The ffprobe JSON report (format, streams, chapters) of a file.
Json ffprobe_report(const std::filesystem::path& path);
// Container duration from the report, 0 when absent.
double report_duration(const Json& report);
// Streams of one codec_type ("audio", "video", "subtitle") in the report.
std::vector<Json> report_streams(const Json& report, const std::string& codec_type);

// A sine tone; the container and codec follow the extension.
void make_tone(const std::filesystem::path& path, double seconds, int frequency = 440);
// An MP3 (or other cover-capable file) with a tone and a PNG attached picture.
void make_tone_with_cover(const std::filesystem::path& path, double seconds);
// One still picture from the test pattern, format by extension.
void make_image(const std::filesystem::path& path, int width, int height);
// A small SRT file with one cue per second.
void write_srt(const std::filesystem::path& path, int cues);
// An MKV: test-pattern video (stream 0, MPEG-4 part 2, an encoder every
// ffmpeg has, 160x120), two tones told apart by
// their shape (stream 1: eng "Main", default, 44100 Hz stereo; stream 2: fre
// "Commentary", 22050 Hz mono) and an SRT subtitle (stream 3, eng).
void make_video_with_tracks(const std::filesystem::path& path, double seconds);
// A probed stream as the probe reports it, for tests that build items by hand.
MediaTrack make_track(int index, const std::string& type, const std::string& codec,
                      std::map<std::string, int> disposition = {}, const std::string& language = "und",
                      const std::string& title = "");
// A probed video file built by hand: sixty seconds, the given streams, and a
// picture of `width` x `height` (0 where the probe found none).
MediaMetadata make_video_item(const std::string& path, std::vector<MediaTrack> video, std::vector<MediaTrack> audio,
                              std::vector<MediaTrack> subtitles = {}, int width = 1920, int height = 1080);
// A stand-in ffmpeg at `program` (".exe" added on Windows) that runs the
// system's ffmpeg with its arguments, then creates `read_mark` and holds its
// exit (with ffmpeg's status) until `release` exists, at most five minutes:
// the run it serves is still under way, its input read and its output
// written, while the test acts. Returns the program's path.
std::filesystem::path write_held_converter(const std::filesystem::path& program,
                                           const std::filesystem::path& read_mark,
                                           const std::filesystem::path& release);
// Waits for `path` to appear, at most `limit`; false when it never did.
bool wait_for_file(const std::filesystem::path& path, std::chrono::seconds limit = std::chrono::seconds(60));

// The SHA-256 of a file's bytes, in hexadecimal.
std::string sha256_of(const std::filesystem::path& path);
// File name (relative to `folder`) to SHA-256, for every regular file below
// it; a symbolic link is listed as "-> <target>" instead.
std::map<std::string, std::string> folder_sha256(const std::filesystem::path& folder);

}  // namespace tovrelle::test
