// SegmentExportTask: the checks before a cut export, the two ways of making
// it, and the one ffmpeg run with its scaled progress and stop.
#include "core/edit/segment_export.h"

#include <algorithm>
#include <cstdio>

#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/base/output_file.h"
#include "core/base/process.h"
#include "core/base/temporary_files.h"
#include "core/base/utf8_path.h"
#include "core/convert/conversion.h"
#include "core/convert/conversion_command.h"
#include "core/convert/conversion_naming.h"
#include "core/media/metadata_edit.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace tovrelle {

namespace {

SegmentExportError stopped_by_user() { return SegmentExportError(STOPPED_BY_USER_MESSAGE, ErrorKind::stopped); }

// Regions ffmpeg can cut: a start before the file counts from 0, and a
// region left with no length is no region.
std::vector<KeptRegion> usable_regions(const std::vector<KeptRegion>& regions) {
    std::vector<KeptRegion> usable;
    for (const auto& [start, end] : regions) {
        const long long from = std::max(0LL, start);
        // The test runs on the clamped start: (-200, 1500) becomes (0, 1500), while (-500, 0) and
        // (800, 800) are dropped.
        if (end > from) usable.emplace_back(from, end);
    }
    return usable;
}

long long kept_length(const std::vector<KeptRegion>& regions) {
    long long total = 0;
    for (const auto& [start, end] : regions) total += std::max(0LL, end - start);
    return total;
}

// Compares the platform's identity keys when both files give one, and the resolved paths
// otherwise. A link or another spelling of the source's path has to be recognised here, because
// run() relies on the answer to refuse an export over its own source.
bool is_same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const fs::path first = fs::absolute(a, ec);
    const fs::path second = fs::absolute(b, ec);
    const auto first_key = platform::file_identity_key(first);
    const auto second_key = platform::file_identity_key(second);
    if (first_key && second_key) return *first_key == *second_key;
    // weakly_canonical accepts a path whose last parts do not exist, as with a new output.
    return platform::path_comparison_key(fs::weakly_canonical(first, ec)) ==
           platform::path_comparison_key(fs::weakly_canonical(second, ec));
}

// The source's tags the concat demuxer would drop: written back by name.
ArgumentList source_tag_args(const MediaMetadata& meta) {
    const Json known = read_prefill_tags(meta.format_tags);
    Json tags = Json::object();
    for (const auto& [key, value] : known.items()) {
        // The type test has to come first, as get_ref throws on a value that is not a string.
        // Empty strings are left out, so only tags with text to write are passed on.
        if (value.is_string() && !value.get_ref<const std::string&>().empty()) tags[key] = value;
    }
    return build_tag_metadata_args(tags);
}

}  // namespace

std::string _format_filter_time(long long milliseconds) {
    const long long ms = std::max(0LL, milliseconds);
    char text[32];
    // Zero padding matters: 61005 must give "61.005", as "61.5" would be half a second later.
    // Working on integers also keeps rounding and the locale's decimal sign out of the filter
    // graph.
    std::snprintf(text, sizeof text, "%lld.%03lld", ms / 1000, ms % 1000);
    return text;
}

// Two members are built from `regions`, regions_ first and total_kept_ms_ last, so it is only read
// here and must not be moved from.
SegmentExportTask::SegmentExportTask(const MediaMetadata& meta, std::vector<KeptRegion> regions,
                                     std::string target_format, Json settings, fs::path output_path)
    : meta_(meta),
      input_path_(utf8_to_path(meta.full_path)),
      regions_(usable_regions(regions)),
      target_format_(std::move(target_format)),
      settings_(std::move(settings)),
      output_path_(std::move(output_path)),
      ffmpeg_exe_(get_ffmpeg_path()),
      total_kept_ms_(kept_length(regions)) {}

SegmentExportTask::~SegmentExportTask() = default;

// Both halves count: a video container made from an item without video is handled as an audio
// output, with no picture mapped.
bool SegmentExportTask::is_video_output() const {
    return is_video_container_output(target_format_) && meta_.has_video;
}

// Sound that has to be encoded rules the copy way out at once. The video mode is looked at only
// when a picture is written, so a mode left on convert does not force an audio output through the
// re-encode way.
bool SegmentExportTask::_is_copy_mode() const {
    const FormatSettings format = read_format_settings(settings_);
    if (!copies_audio(format)) return false;
    return !is_video_output() || format.video_mode == VideoMode::copy;
}

// Pieces keep the source's container because their streams are copied unchanged and must fit in
// it. Matroska is the fallback since it takes nearly any codec.
std::string SegmentExportTask::_piece_extension() const {
    const std::string extension = path_to_utf8(input_path_.extension());
    return extension.empty() ? ".mkv" : extension;
}

// The slot's answer decides only the log line. run() learns of the stop in _run_process, either
// when it tries to hold the next converter or from the way the running one ended.
void SegmentExportTask::stop() {
    if (slot_.stop()) LOG_INFO("Processus FFmpeg de découpage interrompu.");
}

// The checks throw before the pending output exists, so a refused export leaves an older file
// alone; a missing output folder is the one thing they create. One of the two ways then writes to
// the pending path, and the result is committed once it proves not to be empty. 100 is reported
// after the commit, when the file is in place under its final name.
void SegmentExportTask::run(const ProgressCallback& progress, const StopCheckCallback& stop_check) {
    require_input<SegmentExportError>(input_path_);
    std::error_code ec;
    // Regions that were all empty or reversed end here too, since the constructor dropped them.
    if (regions_.empty()) throw SegmentExportError(_translate(NO_KEPT_SEGMENT_MESSAGE));
    // Needed even though ffmpeg writes to a pending path: the commit would still put the cut in
    // the source's place.
    if (is_same_file(output_path_, input_path_)) {
        throw SegmentExportError(_translatef("The export cannot replace its own source file: {name}",
                                             {{"name", path_to_utf8(input_path_.filename())}}));
    }
    // A bare file name has no parent path, so the current folder is used.
    const fs::path folder = output_path_.has_parent_path() ? output_path_.parent_path() : fs::current_path(ec);
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            throw SegmentExportError(_translatef("Could not create the folder {folder}: {reason}",
                                                 {{"folder", path_to_utf8(folder)}, {"reason", ec.message()}}));
        }
    }

    // Back below 0, so that a second run can report its 0: report() drops whatever is not above
    // the last value.
    reported_percent_ = -1;
    report(progress, 0);
    PendingOutput pending(output_path_);
    // Kept in a member because shown_lines() needs this name to put the user's own in its place.
    writing_path_ = pending.writing_path();
    if (pending.replaces_existing()) {
        LOG_INFO("Sortie existante remplacée seulement en cas de succès, écriture dans {}",
                 path_to_utf8(pending.writing_path()));
    }
    try {
        if (_is_copy_mode()) {
            export_by_copy(pending.writing_path(), progress, stop_check);
        } else {
            export_by_reencode(pending.writing_path(), progress, stop_check);
        }
        const auto size = fs::file_size(pending.writing_path(), ec);
        // A successful exit does not prove that there is a file. When the size cannot be read,
        // file_size sets ec and returns a value other than 0, so both tests are needed before the
        // commit.
        if (ec || size == 0) throw SegmentExportError(_translate("The converter wrote no output."));
        // Stays inside the try, so that a filesystem error from the replacement gets the message
        // below.
        pending.commit();
    } catch (const fs::filesystem_error& failure) {
        // PendingOutput removes what this run wrote; an older file stays.
        pending.discard();
        throw SegmentExportError(_translatef("The converted file could not replace {name}: {reason}",
                                             {{"name", path_to_utf8(output_path_.filename())},
                                              {"reason", failure.code().message()}}));
    } catch (...) {
        // A stop too: half an export under the chosen name would pass for the whole.
        pending.discard();
        // Rethrown as it is, which keeps the error's kind, exit code and tail for the caller.
        throw;
    }
    report(progress, 100);
}

void SegmentExportTask::export_by_reencode(const fs::path& writing_path, const ProgressCallback& progress,
                                           const StopCheckCallback& stop_check) {
    const auto command = _build_reencode_command(writing_path);
    LOG_INFO("Commande FFmpeg (découpage réencodé): {}", join_command_for_log(command));
    // A single pass covers the whole joined timeline, so the base is 0 and the run owns the full 0
    // to 100.
    _check_written_length(_run_process(command, 0, 0, 100, progress, stop_check));
}

void SegmentExportTask::export_by_copy(const fs::path& writing_path, const ProgressCallback& progress,
                                       const StopCheckCallback& stop_check) {
    // Has to live until the join is over: the list names these pieces, and ffmpeg opens them
    // during that run.
    TemporaryFiles temporary;
    std::vector<fs::path> pieces;
    long long done_ms = 0;
    for (size_t i = 0; i < regions_.size(); ++i) {
        pieces.push_back(temporary.create(CUT_PIECE_PREFIX, _piece_extension()));
        const auto command = _build_piece_command(regions_[i], pieces.back());
        LOG_INFO("Commande FFmpeg (extraction segment {}): {}", i + 1, join_command_for_log(command));
        // ffmpeg's time starts again for each piece, so done_ms, the length of the pieces already
        // cut, is added to it.
        _run_process(command, done_ms, 0, CUT_PIECES_PROGRESS_CEILING, progress, stop_check);
        done_ms += regions_[i].second - regions_[i].first;
        if (total_kept_ms_ > 0) {
            // Brings the progress to the end of this piece even if ffmpeg's last time report came
            // earlier. After 30 s of 60 s kept, 30000 * 95 / 60000 gives 47; multiplying first
            // keeps the integer division from giving 0.
            report(progress, static_cast<int>(done_ms * CUT_PIECES_PROGRESS_CEILING / total_kept_ms_));
        }
    }
    const fs::path list = temporary.create_with_text(CUT_LIST_PREFIX, ".txt", _build_concat_list(pieces));
    const auto command = _build_join_command(list, writing_path);
    LOG_INFO("Commande FFmpeg (concat découpage): {}", join_command_for_log(command));
    // A source cut short while the pieces were taken out leaves short pieces.
    _check_written_length(_run_process(command, 0, CUT_PIECES_PROGRESS_CEILING, 100, progress, stop_check));
}

void SegmentExportTask::_check_written_length(const ConverterRunResult& result) const {
    const double expected = static_cast<double>(total_kept_ms_) / 1000.0;
    // The code below dereferences last_time_seconds, so it relies on output_ends_early() returning
    // false when ffmpeg reported no time.
    if (!output_ends_early(result.last_time_seconds, expected, regions_.size())) return;
    const std::string name = path_to_utf8(input_path_.filename());
    LOG_ERROR("Découpage : la sortie dure {} s au lieu de {} s ; {} a peut-être changé", *result.last_time_seconds,
              expected, name);
    // _format_ffmpeg_time takes milliseconds, hence the factor on the measured seconds and none on
    // the total.
    throw SegmentExportError(
        converter_failure_message(
            _translatef("The cut file is shorter than the kept parts ({written} instead of {expected}): {name} may "
                        "have changed during the export.",
                        {{"written", _format_ffmpeg_time(*result.last_time_seconds * 1000.0)},
                         {"expected", _format_ffmpeg_time(static_cast<double>(total_kept_ms_))},
                         {"name", name}}),
            shown_lines(result), FailureCause::headline),
        ErrorKind::failed, result.exit_status, result.tail);
}

std::vector<std::string> SegmentExportTask::shown_lines(const ConverterRunResult& result) const {
    std::vector<std::string> lines = result.lines;
    // Right only once run() has set writing_path_. The lines are a copy, so the result keeps
    // ffmpeg's own wording.
    replace_file_name(lines, path_to_utf8(writing_path_.filename()), path_to_utf8(output_path_.filename()));
    return lines;
}

void SegmentExportTask::append_output_args(ArgumentList& args, const fs::path& output) const {
    ConversionCommandInputs inputs;
    inputs.target_format = target_format_;
    // Borrowed by pointer, which is enough because `inputs` does not outlive this call.
    inputs.settings = &settings_;
    inputs.output_path = output;
    append_output(inputs, args);
}

// Builds one graph that trims each region into its own labelled stream, then joins them. Regions
// (0, 5000) and (8000, 61500) with picture and sound end in
// "[v0][a0][v1][a1]concat=n=2:v=1:a=1[outv][outa]".
std::vector<std::string> SegmentExportTask::_build_reencode_command(const fs::path& output) const {
    const FormatSettings format = read_format_settings(settings_);
    const bool video = is_video_output();
    // A video file with no sound at all gets a silent cut rather than a failure.
    const bool audio = !video || !meta_.audio_tracks.empty() || !meta_.audio_codec.empty();
    std::string graph;
    std::string concat_inputs;
    for (size_t i = 0; i < regions_.size(); ++i) {
        const std::string start = _format_filter_time(regions_[i].first);
        const std::string end = _format_filter_time(regions_[i].second);
        const std::string index = std::to_string(i);
        if (video) {
            // trim keeps the frames' times from the source; setpts moves each part back to 0, as
            // the concat filter expects. Without it a part starting at 8 s would bring those 8 s
            // along as a gap.
            graph += "[0:v:0]trim=start=" + start + ":end=" + end + ",setpts=PTS-STARTPTS[v" + index + "];";
            concat_inputs += "[v" + index + "]";
        }
        if (audio) {
            graph += "[0:a:0]atrim=start=" + start + ":end=" + end + ",asetpts=PTS-STARTPTS[a" + index + "];";
            // The concat filter wants its inputs region by region, video before audio in each, so
            // this label must follow the video one within the same turn of the loop.
            concat_inputs += "[a" + index + "]";
        }
    }
    graph += concat_inputs + "concat=n=" + std::to_string(regions_.size()) + ":v=" + (video ? "1" : "0") +
             ":a=" + (audio ? "1" : "0") + (video ? "[outv]" : "") + (audio ? "[outa]" : "");

    ArgumentList args = {path_to_utf8(ffmpeg_exe_), "-y"};
    // Has ffmpeg fill in missing presentation times. It is an input option, so it must stand
    // before "-i".
    if (is_transport_stream(input_path_)) args.insert(args.end(), {"-fflags", "+genpts"});
    args.insert(args.end(), {"-i", converter_path_argument(input_path_), "-filter_complex", graph});
    if (video) {
        args.insert(args.end(), {"-map", "[outv]"});
        if (audio) args.insert(args.end(), {"-map", "[outa]"});
        // Filtered frames cannot be copied: the video is encoded whatever its mode says.
        FormatSettings encoding = format;
        // Set on a copy, so the audio calls below still get the settings as they were read.
        encoding.video_mode = VideoMode::convert;
        apply_video_codec_args(args, encoding);
    } else {
        args.insert(args.end(), {"-map", "[outa]", "-vn"});
    }
    if (audio) {
        apply_common_audio_options(args, format);
        apply_audio_codec_args(args, resolve_audio_codec_key(target_format_, format), format);
    } else {
        args.push_back("-an");
    }
    // The source's chapters would fall at the wrong times in the cut, and an
    // embedded cue sheet describes the whole file.
    args.insert(args.end(), {"-map_chapters", "-1", "-metadata", "cuesheet="});
    // Comes last because ffmpeg applies output options to the file named after them.
    append_output_args(args, output);
    return args;
}

std::vector<std::string> SegmentExportTask::_build_piece_command(const KeptRegion& region,
                                                                 const fs::path& piece) const {
    ArgumentList args = {path_to_utf8(ffmpeg_exe_), "-y"};
    if (is_transport_stream(input_path_)) args.insert(args.end(), {"-fflags", "+genpts"});
    // Before "-i": an input seek, to the key frame at or before the start.
    args.insert(args.end(), {"-ss", _format_ffmpeg_time(static_cast<double>(region.first)), "-i",
                             converter_path_argument(input_path_), "-t",
                             _format_ffmpeg_time(static_cast<double>(region.second - region.first))});
    // The streams the re-encode way keeps too. An audio output takes no
    // picture: a video or a cover copied into each piece could not be joined
    // into an audio file.
    if (is_video_output()) {
        // The question mark makes the sound optional, so a silent video can still be cut. The
        // audio output below has none: without sound there is nothing to write, and ffmpeg has to
        // fail.
        args.insert(args.end(), {"-map", "0:v:0", "-map", "0:a:0?"});
    } else {
        args.insert(args.end(), {"-map", "0:a:0"});
    }
    // make_zero shifts the timestamps so that a piece starts at 0, although its cut was taken from
    // the middle of the source.
    args.insert(args.end(), {"-c", "copy", "-avoid_negative_ts", "make_zero", "-map_chapters", "-1",
                             converter_path_argument(piece)});
    return args;
}

std::vector<std::string> SegmentExportTask::_build_join_command(const fs::path& list_file,
                                                                const fs::path& output) const {
    // "-safe 0" lets the list name absolute paths, which the concat demuxer refuses by default.
    ArgumentList args = {path_to_utf8(ffmpeg_exe_), "-y",   "-f", "concat", "-safe", "0", "-i",
                         converter_path_argument(list_file), "-c", "copy"};
    const auto tags = source_tag_args(meta_);
    // Placed after "-i", so that the tags apply to the output.
    args.insert(args.end(), tags.begin(), tags.end());
    append_output_args(args, output);
    return args;
}

// Writes one "file" line for each piece. The demuxer joins them in the order of the lines, so
// `pieces` must be in the order of the regions.
std::string SegmentExportTask::_build_concat_list(const std::vector<fs::path>& pieces) {
    std::string text;
    for (const auto& piece : pieces) {
        std::string path = path_to_utf8(piece);
        // Windows accepts forward slashes as well, and none of the path's own backslashes is left
        // for the list's quoting to deal with.
        std::replace(path.begin(), path.end(), '\\', '/');
        std::string quoted;
        for (const char c : path) {
            if (c == '\'') {
                // Nothing can be escaped inside single quotes, so the quoting is closed, an
                // escaped quote written and the quoting opened again: it's becomes it'\''s.
                quoted += "'\\''";
            } else {
                quoted += c;
            }
        }
        text += "file '" + quoted + "'\n";
    }
    return text;
}

void SegmentExportTask::report(const ProgressCallback& progress, int percent) {
    // Whole percentages only ever rise: a step's last report and the next
    // step's first can say the same.
    percent = std::clamp(percent, 0, 100);
    if (!progress || percent <= reported_percent_) return;
    reported_percent_ = percent;
    progress(percent);
}

// Both ways run ffmpeg through here. The run is held in slot_ so that stop() can reach it, and its
// ending is then sorted in order: stopped, failed exit, failed write. A result is returned only
// when none of these applies.
ConverterRunResult SegmentExportTask::_run_process(const std::vector<std::string>& command, long long base_ms, int floor,
                                     int ceiling, const ProgressCallback& progress,
                                     const StopCheckCallback& stop_check) {
    auto run = std::make_shared<ConverterRun>(command);
    run->stop_when(stop_check);
    // Captures this call's parameters by reference, so the callback must not be used after the
    // function returns.
    run->on_line([&](const std::string& line) {
        // Comes before the early returns, so that lines without a time, and runs without a
        // progress callback, are recorded too.
        record_error_line(line);
        if (!progress || total_kept_ms_ <= 0) return;
        const auto seconds = parse_progress_seconds(line);
        if (!seconds) return;
        const double position_ms = static_cast<double>(base_ms) + *seconds * 1000.0;
        // With 30 s already cut, 10 s into this piece, 60 s kept in all and a share of 0 to 95,
        // this gives 40000 / 60000 * 95, about 63.
        const double percent = floor + position_ms / static_cast<double>(total_kept_ms_) * (ceiling - floor);
        // Clamped before the cast: a time past the kept length stops at the ceiling instead of
        // eating into the next step's share.
        report(progress, static_cast<int>(std::clamp(percent, static_cast<double>(floor), static_cast<double>(ceiling))));
    });
    record_command(command);
    ConverterRunResult result;
    {
        // The next piece or the join never starts once a stop came.
        const HeldConverter held(slot_, run);
        if (!held) throw stopped_by_user();
        result = run->run();
    }
    // Tested before succeeded(), or a run ended by the user would be reported as an ffmpeg error.
    if (result.ending == ConverterRunResult::Ending::stopped) {
        LOG_INFO("Découpage : interruption demandée par l'utilisateur.");
        throw stopped_by_user();
    }
    if (!result.succeeded()) {
        // A run can end without an exit status; the message then shows "?".
        const std::string code = result.exit_status ? std::to_string(*result.exit_status) : "?";
        LOG_ERROR("FFmpeg (découpage) a échoué avec le code {}", code);
        throw SegmentExportError(
            converter_failure_message(_translatef("FFmpeg cut error (code {code}):", {{"code", code}}), shown_lines(result)),
            ErrorKind::failed, result.exit_status, result.tail);
    }
    if (result.write_failed) {
        // ffmpeg's exit counted as a success here, so no exit code is given: the error carries one
        // only for a status other than 0.
        throw SegmentExportError(
            converter_failure_message(_translate("The converter could not write the whole output."), shown_lines(result)),
            ErrorKind::failed, std::nullopt, result.tail);
    }
    LOG_INFO("Étape de découpage terminée avec succès.");
    return result;
}

}  // namespace tovrelle
