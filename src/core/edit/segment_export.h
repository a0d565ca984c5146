#pragma once
// The one-file export of a cut: the kept regions of a file, one after the
// other, in a single output, so the discarded parts are gone.
//
// Two ways, chosen by the copy or re-encode settings the user has for the
// output format:
// - copy: each region is cut out with stream copy into a temporary piece (an
//   input seek, so cuts fall on key frames; fast), then the pieces are
//   joined with the concat demuxer, still without re-encoding;
// - re-encode: one ffmpeg pass whose filter graph trims every region and
//   joins them, precise to the frame, encoding the joined timeline once (no
//   gap or click at the joins, as separately encoded pieces would have).
// Only the first video and the first audio stream are kept, and the source's
// chapters are left out: their times would be wrong in the cut.
//
// Every ffmpeg run goes through the one ConverterRun. The output is written
// through a PendingOutput: a file already at the output path is replaced only
// once the export has succeeded, and a failed or stopped export removes what
// it wrote, so no half-written file is ever left under the chosen name; so
// does an output shorter than the kept regions together. The
// temporary pieces and the list live in the system's temporary folder and
// are removed whatever way the run ends.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/errors.h"
#include "core/base/json.h"
#include "core/convert/conversion_progress.h"
#include "core/convert/converter_run.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/convert/long_task.h"
#include "core/edit/segments.h"
#include "core/media/probe.h"

namespace tovrelle {

inline constexpr const char* CUT_PIECE_PREFIX = "tovrelle_cut_";
inline constexpr const char* CUT_LIST_PREFIX = "tovrelle_cutlist_";
// Share of the progress the copy way gives to cutting out the pieces; the
// join takes the rest.
inline constexpr int CUT_PIECES_PROGRESS_CEILING = 95;

// Why an export failed. The message is translated and fit to show, except
// "Stopped by user" (kind stopped), which callers compare as it is. A source
// that is gone has kind input_missing.
class SegmentExportError : public TovrelleError {
public:
    explicit SegmentExportError(const std::string& message, ErrorKind kind = ErrorKind::failed,
                                std::optional<int> exit_code = std::nullopt, std::string tail = {})
        : TovrelleError(message, kind), exit_code_(exit_code), tail_(std::move(tail)) {}
    // ffmpeg's exit status, for a run that ended with one other than 0.
    std::optional<int> exit_code() const { return exit_code_; }
    // ffmpeg's last diagnostic lines at the failure.
    const std::string& tail() const { return tail_; }

private:
    std::optional<int> exit_code_;
    std::string tail_;
};

class SegmentExportTask final : public LongTask {
public:
    // `regions` are (start ms, end ms) pairs as kept_regions gives them;
    // `settings` the job settings of `target_format` (a copy the task keeps).
    // Runs nothing.
    SegmentExportTask(const MediaMetadata& meta, std::vector<KeptRegion> regions, std::string target_format,
                      Json settings, std::filesystem::path output_path);
    ~SegmentExportTask() override;

    // Does the whole export on the calling thread (a worker). Returns on
    // success; throws SegmentExportError (or ProcessStartError when ffmpeg
    // cannot be started). `progress` gets whole percentages, rising from 0
    // to 100; `stop_check` is polled while ffmpeg runs and true stops it.
    void run(const ProgressCallback& progress = {}, const StopCheckCallback& stop_check = {}) override;
    // Kills the running ffmpeg and keeps any further one from starting; the
    // running run() then fails with "Stopped by user". Any thread, any time,
    // any number of times.
    void stop() override;

    // The copy way is used (else the re-encode way).
    bool _is_copy_mode() const;
    // A video container output made from an item with video.
    bool is_video_output() const;
    // Sum of the regions' lengths, negative lengths counted as 0.
    long long total_kept_ms() const { return total_kept_ms_; }
    const std::vector<KeptRegion>& regions() const { return regions_; }
    const std::filesystem::path& output_path() const { return output_path_; }

    // ---- the commands, program first, writing `output` ----
    std::vector<std::string> _build_reencode_command(const std::filesystem::path& output) const;
    std::vector<std::string> _build_piece_command(const KeptRegion& region, const std::filesystem::path& piece) const;
    std::vector<std::string> _build_join_command(const std::filesystem::path& list_file,
                                                 const std::filesystem::path& output) const;
    // The concat demuxer's list naming `pieces` in order.
    static std::string _build_concat_list(const std::vector<std::filesystem::path>& pieces);
    // The extension of the temporary pieces: the input's, ".mkv" when it has none.
    std::string _piece_extension() const;

private:
    void export_by_copy(const std::filesystem::path& writing_path, const ProgressCallback& progress,
                        const StopCheckCallback& stop_check);
    void export_by_reencode(const std::filesystem::path& writing_path, const ProgressCallback& progress,
                            const StopCheckCallback& stop_check);
    // One ffmpeg run; its time reports move the progress from `floor` to
    // `ceiling` percent as it goes through base_ms + its own position out of
    // the total kept length. Throws SegmentExportError; returns how it ended.
    ConverterRunResult _run_process(const std::vector<std::string>& command, long long base_ms, int floor, int ceiling,
                      const ProgressCallback& progress, const StopCheckCallback& stop_check);
    void report(const ProgressCallback& progress, int percent);
    // The output ffmpeg wrote is as long as the kept regions together (a
    // source cut short while ffmpeg read it still exits with 0); throws
    // SegmentExportError naming the source otherwise.
    void _check_written_length(const ConverterRunResult& result) const;
    // ffmpeg's lines with the user's output name where it names the file it wrote.
    std::vector<std::string> shown_lines(const ConverterRunResult& result) const;
    // Encoder threads, the muxer the extension does not name, the output:
    // as every conversion ends its command.
    void append_output_args(ArgumentList& args, const std::filesystem::path& output) const;

    MediaMetadata meta_;
    std::filesystem::path input_path_;
    std::vector<KeptRegion> regions_;
    std::string target_format_;
    Json settings_;
    std::filesystem::path output_path_;
    std::filesystem::path writing_path_;  // where the running export writes
    std::filesystem::path ffmpeg_exe_;
    long long total_kept_ms_ = 0;
    int reported_percent_ = -1;

    ConverterSlot slot_;
};

// Seconds with three decimals, as the trim filters take them (61500 gives "61.500").
std::string _format_filter_time(long long milliseconds);

}  // namespace tovrelle
