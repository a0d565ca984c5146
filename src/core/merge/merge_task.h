#pragma once
// Joins the items of a list into one file, in list order, with one ffmpeg
// run. An audiobook ("m4b") gets one chapter per input, named by the user's
// chapter-naming setting. Inputs that share their audio format are read one
// after the other by ffmpeg's concat demuxer (their packets can be copied);
// inputs whose audio differs (an MP3 beside a 48 kHz FLAC) are decoded and
// joined by the concat filter, which only works when the audio is
// re-encoded. The list and chapter files live in the system's temporary
// folder for the run only.
//
// The window's worker thread calls run(); stop() comes from the main thread.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/errors.h"
#include "core/base/i18n.h"
#include "core/base/json.h"
#include "core/convert/converter_run.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/convert/long_task.h"
#include "core/media/probe.h"

namespace tovrelle {

// Values of the setting `m4b_chapter_naming`.
inline constexpr const char* CHAPTER_NAMING_TITLE_OR_NUMBER = "title_or_number";
inline constexpr const char* CHAPTER_NAMING_TITLE_OR_FILENAME = "title_or_filename";
inline constexpr const char* CHAPTER_NAMING_NUMBERED = "numbered";
inline constexpr const char* DEFAULT_CHAPTER_NAMING = CHAPTER_NAMING_TITLE_OR_NUMBER;
inline constexpr const char* CHAPTER_TITLE_MESSAGE = N_("Chapter {number}");

// Names of the run's temporary files: a user who finds one knows its origin.
inline constexpr const char* MERGE_CONCAT_LIST_PREFIX = "tovrelle_concat_";
inline constexpr const char* MERGE_CONCAT_LIST_SUFFIX = ".txt";
inline constexpr const char* MERGE_METADATA_PREFIX = "tovrelle_chapters_";
inline constexpr const char* MERGE_METADATA_SUFFIX = ".ffmeta";

// A merge that did not produce its output. The message is translated, except
// "Stopped by user" (kind stopped). A missing input is kind input_missing and
// names the file; a failed ffmpeg carries its exit status and last lines.
class MergeError : public TovrelleError {
public:
    explicit MergeError(const std::string& message, ErrorKind kind = ErrorKind::failed,
                        std::optional<int> exit_status = std::nullopt, std::string tail = {})
        : TovrelleError(message, kind), exit_status_(exit_status), tail_(std::move(tail)) {}
    const std::optional<int>& exit_status() const { return exit_status_; }
    // ffmpeg's last diagnostic lines, joined by line feeds; empty when it did not run.
    const std::string& tail() const { return tail_; }

private:
    std::optional<int> exit_status_;
    std::string tail_;
};

// ---- the pieces of a merge, pure (tested on their own) ----

// The chapter title of the input at `number` (from 1) under `naming` (an
// unknown value reads as the default).
std::string merge_chapter_title(const MediaMetadata& item, size_t number, const std::string& naming);
// A key or value as an FFMETADATA file needs it: "\", "=", ";" and "#" get a
// backslash before them, a line feed becomes a backslash and a line feed.
std::string escape_ffmetadata(const std::string& text);
// The concat demuxer's list: one "file '<absolute path>'" line per input.
// Throws MergeError when a path holds a line break, which would end its line.
std::string build_concat_list(const std::vector<MediaMetadata>& inputs);
// The FFMETADATA file: the first input's tags when `with_tags`, one chapter
// per input when `with_chapters` (times from the probed durations).
std::string build_merge_metadata(const std::vector<MediaMetadata>& inputs, bool with_tags, bool with_chapters,
                                 const std::string& naming);

enum class MergeJoin {
    concat_demuxer,  // inputs read one after another as one input (copy possible)
    concat_filter,   // each input decoded and joined (re-encoding only)
};

// How these inputs can be joined into `target_format` with `settings`:
// the demuxer when their audio streams agree (codec, rate, channels, layout)
// or nothing is known of them, else the filter. Throws MergeError (translated,
// naming the first input that differs) when the audio would have to be
// copied, or the output is a video container, as neither can mix formats.
MergeJoin choose_merge_join(const std::vector<MediaMetadata>& inputs, const std::string& target_format,
                            const Json& settings);

// Where the run's files are, for the command.
struct MergeCommandFiles {
    std::filesystem::path ffmpeg;
    std::filesystem::path concat_list;                   // used by the demuxer join
    std::optional<std::filesystem::path> metadata_file;  // tags and/or chapters
    std::filesystem::path output;
};

// Whether a merge into `target_format` with `settings` needs a metadata file
// (chapters of an audiobook, the first input's tags when they are kept).
bool merge_needs_metadata_file(const std::string& target_format, const Json& settings);

// The whole ffmpeg command, program first and output path last.
ArgumentList build_merge_command(const std::vector<MediaMetadata>& inputs, const std::string& target_format,
                                 const Json& settings, MergeJoin join, const MergeCommandFiles& files);

// ---- the task ----

class MergeTask final : public LongTask {
public:
    // `inputs` in merge order (at least two; each item's full_path, duration
    // and format_tags are read); `settings` is the format's record with the
    // global keys ffmpeg_threads, preserve_metadata and m4b_chapter_naming
    // copied in. Runs nothing.
    MergeTask(std::vector<MediaMetadata> inputs, std::string target_format, Json settings,
              std::filesystem::path output_path);

    // Does the whole merge on the calling (worker) thread. `progress` gets
    // whole percentages (0-100) of the summed input durations; `stop_check`
    // is asked between ffmpeg's lines and at least every 200 ms. Returns
    // normally on success; throws MergeError (or ProcessStartError when ffmpeg
    // cannot be started) otherwise. An existing file at the output path is
    // replaced only once the merge has succeeded; a failed merge removes what
    // it wrote; a stopped one leaves its partial output. Nothing is written
    // before every input has been found. A merged file shorter than the
    // inputs' probed lengths together (an input cut short or replaced while
    // ffmpeg ran: its concat reader still exits with 0) is a failure that
    // names the input, and what was written is removed.
    void run(const ProgressCallback& progress = {}, const StopCheckCallback& stop_check = {}) override;

    // Any thread, any time: kills the running ffmpeg (run then throws
    // "Stopped by user"), or keeps it from starting.
    void stop() override;
    // Sum of the inputs' durations in seconds (unknown ones count as 0).
    double total_duration() const { return total_duration_; }

private:
    void _check_inputs() const;
    // The first input whose end, by the probed lengths, an output of
    // `written_seconds` does not reach.
    const MediaMetadata& _first_input_not_reached(double written_seconds) const;

    std::vector<MediaMetadata> inputs_;
    std::string target_format_;
    Json settings_;
    std::filesystem::path output_path_;
    std::filesystem::path ffmpeg_path_;
    double total_duration_ = 0.0;

    ConverterSlot slot_;
};

}  // namespace tovrelle
