#pragma once
// One input converted into one output file by one ffmpeg run: a plain
// conversion of a media item, or a clip of it (a cue-sheet track, a kept
// region of a cut). Builds the converter's argument list, runs it with
// progress, honours a stop, detects a truncated output and retries once
// without a copied cover. Image targets take a simpler path.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/convert/conversion_command.h"
#include "core/convert/conversion_naming.h"
#include "core/convert/conversion_progress.h"
#include "core/convert/converter_run.h"
#include "core/base/errors.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/convert/long_task.h"
#include "core/base/json.h"
#include "core/media/probe.h"

namespace tovrelle {

class ChildProcess;

// Compared by callers, so never translated.
inline constexpr const char* STOPPED_BY_USER_MESSAGE = "Stopped by user";
inline constexpr int IMAGE_CONVERSION_TIMEOUT_SECONDS = 120;
inline constexpr int PROBE_DURATION_TIMEOUT_SECONDS = 30;
// Outputs of sources this short are never judged truncated.
inline constexpr double TRUNCATION_CHECK_MIN_SECONDS = 5.0;
// Subtitle codecs an MP4 (or MOV) output can carry, as mov_text.
inline const std::vector<std::string> MP4_TEXT_SUBTITLE_CODECS = {"ass",  "srt",    "ssa",     "text",
                                                                   "subrip", "webvtt", "mov_text"};
// Picture subtitles: they cannot become text. Matroska takes them as they are;
// MP4 takes only DVD ones.
inline const std::vector<std::string> BITMAP_SUBTITLE_CODECS = {"dvd_subtitle", "dvb_subtitle", "hdmv_pgs_subtitle",
                                                                "xsub"};
// The subtitle encoder for one kept subtitle of `codec_name` in a
// `target_format` output: "copy", a text encoder, or "" when the container
// cannot carry it (the stream is then left out).
std::string subtitle_output_codec(const std::string& target_format, const std::string& codec_name);

// A conversion fails with one of the engine's kinds: failed, input_missing
// (batches report it apart) or stopped (message "Stopped by user").
using ConversionFailureKind = ErrorKind;

class ConversionError : public TovrelleError {
public:
    explicit ConversionError(const std::string& message, ConversionFailureKind kind = ConversionFailureKind::failed,
                             std::optional<int> exit_code = std::nullopt, std::string tail = {},
                             std::string reason = {})
        : TovrelleError(message, kind), exit_code_(exit_code), tail_(std::move(tail)), reason_(std::move(reason)) {}
    // The converter's exit status, for a run that ended with one other than 0.
    std::optional<int> exit_code() const { return exit_code_; }
    // The converter's last diagnostic lines at the failure.
    const std::string& tail() const { return tail_; }
    // The converter's last line that says why ("No space left on device"),
    // or empty: what a person is shown beside the file's name.
    const std::string& reason() const { return reason_; }

private:
    std::optional<int> exit_code_;
    std::string tail_;
    std::string reason_;
};

struct ConversionOptions {
    std::filesystem::path output_dir;   // used when no output path is given
    std::filesystem::path output_path;  // empty: named from the input
    std::optional<ClipRange> clip;
    Json extra_tags;                    // tags written into a clip's output (catalogue keys)
    std::filesystem::path input_path_override;
    // The length of the overriding input, which is not the item's own file
    // (one file of a sheet that spans several): the item's duration is then
    // the whole album's. 0: unknown, so no progress and no length judged.
    double input_seconds = 0.0;
};

class ConversionTask final : public LongTask {
public:
    ConversionTask(const MediaMetadata& item, std::string target_format, Json settings,
                   ConversionOptions options = {});
    ConversionTask(const std::filesystem::path& input_path, std::string target_format, Json settings,
                   ConversionOptions options = {});
    ~ConversionTask() override;

    // Converts on the calling thread; throws ConversionError (or
    // ProcessStartError when ffmpeg cannot be started). An input that is
    // gone fails as input_missing before anything is written.
    void run(const ProgressCallback& progress = {}, const StopCheckCallback& stop_check = {}) override;
    // Kills the running converter, if any. Any thread, any time, any number of times.
    void stop() override;
    // After a stopped run: a partial file was written at the output path and
    // left there (never the case when the run was to replace an existing file).
    bool left_partial_output() const { return left_partial_output_; }

    // The converter command for audio and video targets (program first),
    // exactly as run() starts it. Throws ConversionError when a video
    // container output keeps no video stream.
    std::vector<std::string> build_command(bool drop_cover = false) const;
    // The converter command for image targets.
    std::vector<std::string> build_image_command() const;
    // Whether build_command(drop_cover) copies the source's cover picture.
    bool copies_source_cover(bool drop_cover = false) const;

    bool is_image_target() const;
    const std::filesystem::path& input_path() const { return input_path_; }
    // The given output path, or the one named from the input.
    std::filesystem::path output_path() const;
    double duration() const { return duration_; }
    const std::string& target_format() const { return target_format_; }

    // Duration in seconds that ffprobe reads from a file; nothing on any failure.
    std::optional<double> _probe_duration(const std::filesystem::path& path) const;
    // Judged on `written_seconds`, the converter's closing "time=" report:
    // ffmpeg already says how long the output it wrote is, so no second
    // process is run. Only a run that reported no length at all has its
    // output probed; a probe that cannot run (no ffprobe, it hangs, or a stop
    // cuts it short) does not condemn an output the converter finished.
    bool _output_looks_truncated(const std::filesystem::path& output_path, std::optional<double> written_seconds,
                                 const StopCheckCallback& stop_check = {}) const;

protected:
    std::string failure_reason(const TovrelleError& error) const override;

private:
    ConversionCommandInputs command_inputs(bool drop_cover) const;
    enum class DurationRead { read, unreadable, not_run };
    DurationRead read_duration(const std::filesystem::path& path, const StopCheckCallback& stop_check,
                               double& seconds) const;
    // A run that exited with 0: whether it said it could not write its
    // output (ffmpeg does so for short files while still exiting with 0),
    // and its closing "time=" report. Every other ending throws.
    ConverterRunResult run_converter(const std::vector<std::string>& command, const ProgressCallback& progress,
                                     const StopCheckCallback& stop_check,
                                     std::optional<std::chrono::seconds> time_limit = std::nullopt);
    void convert_into(const std::filesystem::path& writing_path, const std::filesystem::path& final_path,
                      const ProgressCallback& progress, const StopCheckCallback& stop_check, bool drop_cover);
    [[noreturn]] void fail_with_headline(const std::string& headline, const std::filesystem::path& writing_path,
                                         const std::filesystem::path& final_path, FailureCause cause);
    [[noreturn]] void fail_with_exit_status(int status);

    std::optional<MediaMetadata> meta_;
    std::filesystem::path input_path_;
    double duration_ = 0.0;
    std::optional<ClipRange> clip_;
    bool reads_other_file_ = false;
    double other_file_seconds_ = 0.0;
    Json extra_tags_;
    std::string target_format_;
    Json settings_;
    std::filesystem::path custom_output_dir_;
    std::filesystem::path given_output_path_;
    std::filesystem::path ffmpeg_exe_;
    std::filesystem::path ffprobe_exe_;

    ConverterSlot slot_;
    bool left_partial_output_ = false;
};

}  // namespace tovrelle
