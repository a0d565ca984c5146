/*
 * Rewrites the tags of a media file, and its cover where the container allows, by having ffmpeg
 * copy the streams unencoded into a temporary file that then replaces the source. run() first
 * records which file it is about to read, then creates the temporary beside it, builds the command
 * and runs ffmpeg through slot_, where stop() can reach it from another thread. The source is
 * replaced only at the end, and only if it is still the file that was read. Any failure once the
 * temporary exists goes through one handler, which deletes it and throws the error on.
 */
#include "core/metadata/metadata_retag.h"

#include <filesystem>

#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/base/output_file.h"
#include "core/base/process.h"
#include "core/base/temporary_files.h"
#include "core/base/utf8_path.h"
#include "core/convert/conversion.h"
#include "core/convert/conversion_command.h"
#include "core/convert/converter_run.h"
#include "core/convert/ffmpeg_helpers.h"
#include "core/media/metadata_edit.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace tovrelle {
namespace {

// How many lines the task is told to keep, through the LongTask constructor; an error message
// quotes fewer of them.
constexpr size_t KEPT_STDERR_LINES = 50;
constexpr size_t MESSAGE_STDERR_LINES = 30;

// A new empty file beside the source, named so a user who finds one after a
// crash knows where it came from; the source's own extension (same case)
// tells ffmpeg which container to write.
fs::path create_temporary_beside(const fs::path& source) {
    fs::path folder = source.parent_path();
    // A bare name such as song.mp3 has an empty parent path. The current folder stands in, so the
    // error message below also has a folder to show.
    if (folder.empty()) folder = fs::current_path();
    const std::string extension = path_to_utf8(source.extension());
    for (;;) {
        fs::path candidate = folder / utf8_to_path(RETAG_TEMPORARY_PREFIX + random_name_part(8) + extension);
        try {
            // Creating the file at once claims the name, with no gap between a check and its use.
            // A false result leads to another random name, while a filesystem error ends the loop
            // as a MetadataRetagError.
            if (platform::create_new_file(candidate)) return candidate;
        } catch (const fs::filesystem_error& error) {
            throw MetadataRetagError(_translatef("Could not write a temporary file in {folder}: {reason}",
                                                 {{"folder", path_to_utf8(folder)}, {"reason", error.code().message()}}));
        }
    }
}

// Called while another exception is being handled, so it uses the error_code overloads and only
// logs a failed removal: throwing here would hide the real reason. A file that is already gone is
// no failure.
void remove_temporary(const fs::path& temporary) {
    std::error_code ec;
    if (!fs::exists(temporary, ec)) return;
    if (!fs::remove(temporary, ec) && ec)
        LOG_WARNING("Impossible de supprimer le fichier temporaire de la réécriture des étiquettes : {}", path_to_utf8(temporary));
}

}  // namespace

MetadataRetagTask::MetadataRetagTask(MediaMetadata meta, MetadataOverrides overrides)
    : LongTask(KEPT_STDERR_LINES),
      meta_(std::move(meta)), overrides_(std::move(overrides)), ffmpeg_path_(path_to_utf8(get_ffmpeg_path())) {}

bool MetadataRetagTask::_can_change_cover() const {
    // A cover change drops every video stream of the source: only safe when
    // the file's video streams are cover pictures and the container keeps one.
    return source_supports_cover(meta_.source_format_name) && !meta_.has_video;
}

// Uses the path as it stands in the metadata. run() calls _build_command directly instead, with
// links resolved and the temporary as output.
std::vector<std::string> MetadataRetagTask::build_command(const std::string& output_path) const {
    return _build_command(converter_path_argument(utf8_to_path(meta_.full_path)), output_path);
}

std::vector<std::string> MetadataRetagTask::_build_command(const std::string& input_path,
                                                           const std::string& output_path) const {
    // -y is needed because the temporary already exists, empty, when ffmpeg opens it; without it
    // ffmpeg would ask or refuse.
    std::vector<std::string> command = {ffmpeg_path_, "-y", "-i", input_path};
    const CoverOverride& cover = overrides_.cover;
    // A cover change that cannot be made, or a replacement without a path, is not an error: it
    // falls to the last branch, which keeps the streams as they are and still writes the tags.
    if (cover.action == COVER_ACTION_REPLACE && !cover.path.empty() && _can_change_cover()) {
        // The order of the maps matters, since a negative map only takes away what earlier ones
        // added. All source streams are taken, the video ones dropped, then the first stream of
        // the picture, which is input 1, is added.
        command.insert(command.end(), {"-i", converter_path_argument(utf8_to_path(cover.path)), "-map", "0", "-map",
                                       "-0:v", "-map", "1:0", "-c", "copy"});
        const auto cover_args = cover_stream_args(0);
        command.insert(command.end(), cover_args.begin(), cover_args.end());
    } else if (cover.action == COVER_ACTION_REMOVE && _can_change_cover()) {
        command.insert(command.end(), {"-map", "0", "-map", "-0:v", "-c", "copy"});
    } else {
        // Without -map 0 ffmpeg would pick one stream of each kind and lose the others, such as a
        // second audio track.
        command.insert(command.end(), {"-map", "0", "-c", "copy"});
    }
    // Input 0 is the source, so its tags and chapters are carried over. The tag arguments that
    // follow override single tags, and those they do not name survive.
    command.insert(command.end(), {"-map_metadata", "0", "-map_chapters", "0"});
    const auto tag_args = build_tag_metadata_args(tags_to_json(overrides_));
    command.insert(command.end(), tag_args.begin(), tag_args.end());
    // ffmpeg applies options to the next file named, so the output must come after all of them.
    command.push_back(output_path);
    return command;
}

void MetadataRetagTask::stop() {
    if (slot_.stop()) LOG_INFO("Processus FFmpeg de réécriture des étiquettes interrompu : {}", meta_.full_path);
}

void MetadataRetagTask::run(const ProgressCallback&, const StopCheckCallback& stop_check) {
    const fs::path source = utf8_to_path(meta_.full_path);
    require_input<MetadataRetagError>(source, InputNaming::full_path);
    // Stands after the input check, so a missing file is reported even when there is nothing to
    // change.
    if (overrides_.empty()) return;
    // Taken before ffmpeg reads the file: the source is replaced only if it
    // is still this file when ffmpeg is done. Links followed, so ffmpeg reads
    // and the result replaces the file the user chose, not the link to it.
    const std::optional<FileAsRead> read = FileAsRead::take(source);
    // The file can vanish between the check above and this point; the error kind is the same for
    // both.
    if (!read)
        throw MetadataRetagError(_translatef("File not found: {path}", {{"path", meta_.full_path}}),
                                 ErrorKind::input_missing);

    const fs::path temporary = create_temporary_beside(read->real_path());
    try {
        const auto command =
            _build_command(converter_path_argument(read->real_path()), converter_path_argument(temporary));
        record_command(command);
        LOG_INFO("Commande FFmpeg (réécriture des étiquettes): {}", join_command_for_log(command));
        auto converter = std::make_shared<ConverterRun>(command);
        converter->set_time_limit(time_limit_);
        // Either check can end the run: the one passed to run() or the task's own stop_check_. One
        // that is not set is skipped.
        converter->stop_when([this, stop_check] { return (stop_check && stop_check()) || (stop_check_ && stop_check_()); });
        ConverterRunResult result;
        {
            const HeldConverter held(slot_, converter);
            if (!held) throw MetadataRetagError(STOPPED_BY_USER_MESSAGE, ErrorKind::stopped);
            result = converter->run();
        }
        record_error_lines(result.lines);
        const std::vector<std::string> lines = error_lines();

        // A stop and a timeout are told apart before the exit status is looked at, or both would
        // read as an ffmpeg error code.
        if (result.ending == ConverterRunResult::Ending::stopped)
            throw MetadataRetagError(STOPPED_BY_USER_MESSAGE, ErrorKind::stopped);
        if (result.ending == ConverterRunResult::Ending::timed_out) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time_limit_).count();
            throw MetadataRetagError(_translatef("FFmpeg re-tag timed out after {seconds} seconds",
                                                 {{"seconds", std::to_string(seconds)}}));
        }
        if (!result.succeeded()) {
            std::string message =
                _translatef("FFmpeg error (code {code}):", {{"code", std::to_string(result.exit_status.value_or(-1))}});
            // Quotes the end of the output: with 50 lines it starts at index 20, with 12 it starts
            // at 0 and takes them all.
            const size_t from = lines.size() > MESSAGE_STDERR_LINES ? lines.size() - MESSAGE_STDERR_LINES : 0;
            for (size_t i = from; i < lines.size(); ++i) message += "\n" + lines[i];
            throw MetadataRetagError(message);
        }
        ReplaceOutcome outcome;
        try {
            // The new file got this process's default bits; the user's file
            // keeps exactly its own, and every other name it has.
            outcome = replace_file_read(temporary, *read);
        } catch (const fs::filesystem_error& error) {
            throw MetadataRetagError(_translatef("Could not replace {name}: {reason}",
                                                 {{"name", path_to_utf8(source.filename())},
                                                  {"reason", error.code().message()}}));
        }
        // Neither this outcome nor the next counts as success. Throwing also sends the temporary
        // to the handler below, which removes it.
        if (outcome == ReplaceOutcome::changed) {
            LOG_WARNING("Réécriture des étiquettes abandonnée, fichier modifié pendant l'écriture : {}", meta_.full_path);
            throw MetadataRetagError(
                _translate("The file changed while its tags were being written; it was left as it is."));
        }
        if (outcome == ReplaceOutcome::deleted) {
            LOG_WARNING("Réécriture des étiquettes abandonnée, fichier supprimé pendant l'écriture : {}", meta_.full_path);
            throw MetadataRetagError(
                _translate("The file was deleted while its tags were being written; it was not brought back."),
                ErrorKind::input_missing);
        }
        LOG_INFO("Réécriture des étiquettes sur place réussie : {}", meta_.full_path);
    } catch (...) {
        remove_temporary(temporary);
        throw;
    }
}

}  // namespace tovrelle
