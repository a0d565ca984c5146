// MergeTask: checking the inputs, the run's temporary files, running ffmpeg
// with progress and stop, and what a failure says.
#include "core/merge/merge_task.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/base/logger.h"
#include "core/base/output_file.h"
#include "core/base/process.h"
#include "core/base/temporary_files.h"
#include "core/base/utf8_path.h"
#include "core/base/value_reading.h"
#include "core/convert/conversion.h"
#include "core/convert/conversion_naming.h"
#include "core/convert/conversion_progress.h"

namespace fs = std::filesystem;

namespace tovrelle {
namespace {

MergeError stopped_by_user() { return MergeError(STOPPED_BY_USER_MESSAGE, ErrorKind::stopped); }

// Only the two other known values are compared. The default, and a value that matches neither,
// leave through the last return, so build_merge_metadata is handed one of the three names in the
// header whatever the settings hold.
std::string chapter_naming(const Json& settings) {
    const std::string naming = setting_text(settings, "m4b_chapter_naming", DEFAULT_CHAPTER_NAMING);
    if (naming == CHAPTER_NAMING_TITLE_OR_FILENAME || naming == CHAPTER_NAMING_NUMBERED) return naming;
    return DEFAULT_CHAPTER_NAMING;
}

// The concat demuxer ends its input at a file it cannot open, and ffmpeg
// still exits with 0: the output would lack that file and all that follow.
std::optional<std::string> unopened_input(const std::vector<std::string>& lines) {
    static constexpr std::string_view MARK = "Impossible to open '";
    for (const std::string& line : lines) {
        const size_t at = line.find(MARK);
        if (at == std::string::npos) continue;
        const size_t begin = at + MARK.size();
        // The closing quote is searched from the end of the line, so an apostrophe inside a file
        // name does not cut it: 'it's.mp3' gives it's.mp3. With no closing quote, rfind finds the
        // mark's own quote, end is begin - 1 and the path is empty. The function still returns a
        // value then, so the merge still fails, only without a name.
        const size_t end = line.rfind('\'');
        const std::string path = end > begin ? line.substr(begin, end - begin) : std::string();
        return path_to_utf8(utf8_to_path(path).filename());
    }
    return std::nullopt;
}

// Compares the files on disk rather than the spelling of their paths, so a link or a relative path
// to the output is recognised too. An error counts as different, which covers the usual case of an
// output that does not exist yet.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

MergeTask::MergeTask(std::vector<MediaMetadata> inputs, std::string target_format, Json settings,
                     fs::path output_path)
    : inputs_(std::move(inputs)),
      target_format_(std::move(target_format)),
      settings_(std::move(settings)),
      output_path_(std::move(output_path)),
      ffmpeg_path_(get_ffmpeg_path()) {
    for (const MediaMetadata& item : inputs_) {
        // A single NaN would turn the whole sum into NaN, so lengths that are not finite and
        // positive are skipped: 60, NaN and 30 give 90. _first_input_not_reached uses the same
        // test, which keeps its running end in step with this total.
        if (std::isfinite(item.duration) && item.duration > 0) total_duration_ += item.duration;
    }
}

void MergeTask::_check_inputs() const {
    for (const MediaMetadata& item : inputs_) {
        const fs::path path = utf8_to_path(item.full_path);
        require_input<MergeError>(path);
        // ffmpeg would empty the output before reading it as an input.
        if (same_file(path, output_path_)) {
            throw MergeError(_translatef("The merged file cannot replace one of the files being merged: {name}",
                                         {{"name", path_to_utf8(path.filename())}}));
        }
    }
}

const MediaMetadata& MergeTask::_first_input_not_reached(double written_seconds) const {
    const double tolerance = output_length_tolerance(inputs_.size());
    double end = 0.0;
    for (const MediaMetadata& item : inputs_) {
        if (std::isfinite(item.duration) && item.duration > 0) end += item.duration;
        // The running end is compared after each input is added. With inputs of 100, 50 and 30
        // seconds, a tolerance of 1 and 120 written, the first input passes (120 is not below 99)
        // and the second is returned (120 is below 149).
        if (written_seconds < end - tolerance) return item;
    }
    // Reached when no end lies beyond the tolerance. The list must not be empty here.
    return inputs_.back();
}

void MergeTask::run(const ProgressCallback& progress, const StopCheckCallback& stop_check) {
    _check_inputs();
    // Throws for inputs that cannot be joined, so it runs before any temporary file or output is
    // prepared.
    const MergeJoin join = choose_merge_join(inputs_, target_format_, settings_);

    // Owned here: gone when run ends, whatever way it ends.
    TemporaryFiles temporary;
    MergeCommandFiles files;
    files.ffmpeg = ffmpeg_path_;
    // The filter join takes no list, so concat_list stays empty for it.
    if (join == MergeJoin::concat_demuxer) {
        files.concat_list =
            temporary.create_with_text(MERGE_CONCAT_LIST_PREFIX, MERGE_CONCAT_LIST_SUFFIX, build_concat_list(inputs_));
    }
    if (merge_needs_metadata_file(target_format_, settings_)) {
        files.metadata_file = temporary.create_with_text(
            MERGE_METADATA_PREFIX, MERGE_METADATA_SUFFIX,
            build_merge_metadata(inputs_, read_flag_member(settings_, "preserve_metadata"), target_format_ == "m4b",
                                 chapter_naming(settings_)));
    }

    // ffmpeg writes to writing_path(), which can differ from the path the user chose. Each check
    // of ffmpeg's result that fails below calls discard() before it throws, a stop calls
    // release_stopped(), and commit() waits until all the checks have passed.
    PendingOutput pending(output_path_);
    files.output = pending.writing_path();
    const ArgumentList command = build_merge_command(inputs_, target_format_, settings_, join, files);
    LOG_INFO("Commande FFmpeg (fusion): {}", join_command_for_log(command));

    auto converter = std::make_shared<ConverterRun>(command);
    converter->set_duration(total_duration_);
    if (progress) converter->on_progress(progress);
    if (stop_check) converter->stop_when(stop_check);
    record_command(command);
    // Lines left by an earlier run must not be taken for this one's if a stop keeps ffmpeg from
    // starting.
    clear_error_lines();
    ConverterRunResult result;
    {
        // Puts the converter where stop(), called from another thread, can reach it for as long as
        // run() lasts. It tests false when a stop came first, and ffmpeg is then never started.
        const HeldConverter held(slot_, converter);
        if (!held) {
            LOG_INFO("Fusion : interruption demandée par l'utilisateur.");
            throw stopped_by_user();
        }
        result = converter->run();
    }
    record_error_lines(result.lines);

    // Tested before the exit status, as a killed ffmpeg would otherwise be reported as a failed
    // merge.
    if (result.ending == ConverterRunResult::Ending::stopped) {
        LOG_INFO("Fusion : interruption demandée par l'utilisateur.");
        // A partial file the run wrote in place stays for the user to judge.
        pending.release_stopped();
        throw stopped_by_user();
    }
    // What ffmpeg says of the file it wrote names the user's file.
    std::vector<std::string> shown_lines = result.lines;
    // The names are replaced in a copy, so unopened_input below still searches ffmpeg's own words.
    replace_file_name(shown_lines, path_to_utf8(pending.writing_path().filename()),
                      path_to_utf8(output_path_.filename()));
    // Comes before the exit status check because ffmpeg may exit with 0 here, and because naming
    // the unread input says more than a code or a short length would.
    if (const auto unopened = unopened_input(result.lines)) {
        LOG_ERROR("Fusion : FFmpeg n'a pas pu ouvrir {}", *unopened);
        pending.discard();
        throw MergeError(converter_failure_message(_translatef("FFmpeg could not read {name}, so the merged file "
                                                               "would lack it.",
                                                               {{"name", *unopened}}),
                                                   shown_lines, FailureCause::headline),
                         ErrorKind::failed, result.exit_status, result.tail);
    }
    if (!result.succeeded()) {
        const int status = result.exit_status.value_or(-1);
        LOG_ERROR("FFmpeg (fusion) a échoué avec le code {}", status);
        pending.discard();
        throw MergeError(converter_failure_message(
                             _translatef("FFmpeg merge error (code {code}):", {{"code", std::to_string(status)}}),
                             shown_lines),
                         ErrorKind::failed, status, result.tail);
    }
    if (result.write_failed) {
        // A full disk: ffmpeg says so, and may still exit with 0.
        LOG_ERROR("Fusion : FFmpeg n'a pas pu écrire toute la sortie");
        pending.discard();
        throw MergeError(converter_failure_message(_translate("The converter could not write the whole output."),
                                                   shown_lines),
                         ErrorKind::failed, result.exit_status, result.tail);
    }
    // last_time_seconds is dereferenced in this branch, so output_ends_early must be false when
    // ffmpeg reported no time.
    if (output_ends_early(result.last_time_seconds, total_duration_, inputs_.size())) {
        const MediaMetadata& short_input = _first_input_not_reached(*result.last_time_seconds);
        const std::string name = path_to_utf8(utf8_to_path(short_input.full_path).filename());
        LOG_ERROR("Fusion : la sortie dure {} s au lieu de {} s, elle s'arrête avant la fin de {}",
                  *result.last_time_seconds, total_duration_, name);
        // A merge that lacks part of an input would pass for the whole book.
        pending.discard();
        throw MergeError(
            converter_failure_message(
                _translatef("The merged file is shorter than the files it joins ({written} instead of {expected}): "
                            "it ends before the end of {name}, which may have changed during the merge.",
                            {{"written", _format_ffmpeg_time(*result.last_time_seconds * 1000.0)},
                             {"expected", _format_ffmpeg_time(total_duration_ * 1000.0)},
                             {"name", name}}),
                shown_lines, FailureCause::headline),
            ErrorKind::failed, result.exit_status, result.tail);
    }
    // The last step that can fail. A filesystem error becomes a MergeError, so the caller gets a
    // translated message with the file's name and the system's reason.
    try {
        pending.commit();
    } catch (const fs::filesystem_error& error) {
        throw MergeError(_translatef("The merged file could not replace {name}: {reason}",
                                     {{"name", path_to_utf8(output_path_.filename())},
                                      {"reason", error.code().message()}}));
    }
    LOG_INFO("Fusion terminée avec succès.");
}

// Does not throw or wait for run(), which reports the stop itself on the worker thread.
void MergeTask::stop() {
    if (slot_.stop()) LOG_INFO("Processus FFmpeg de fusion interrompu.");
}

}  // namespace tovrelle
