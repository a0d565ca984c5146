// ConversionTask: running the converter, progress, stop, failure detection.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/convert/conversion.h"
#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "core/base/output_file.h"
#include "core/base/process.h"
#include "core/base/utf8_path.h"

namespace tovrelle {

using namespace std::chrono_literals;

namespace {

// How often the stop check runs while ffprobe prints nothing.
constexpr auto STOP_CHECK_INTERVAL = ConverterRun::STOP_CHECK_INTERVAL;

// run() looks for this kind to treat the pending output as stopped instead of failed.
ConversionError stopped_by_user() {
    return ConversionError(STOPPED_BY_USER_MESSAGE, ConversionFailureKind::stopped);
}

}  // namespace

// Converts into the path the pending output gives and commits only when convert_into() returns
// without throwing. Failures of the conversion and of the file system both leave as a
// ConversionError, so a caller has one type to handle.
void ConversionTask::run(const ProgressCallback& progress, const StopCheckCallback& stop_check) {
    require_input<ConversionError>(input_path_);
    std::error_code ec;
    const auto output = output_path();
    // A bare file name has no parent to create. The error code keeps a failed creation from
    // throwing here.
    if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path(), ec);

    // Cleared at the start so that the flag describes this run and not an earlier one on the same
    // task.
    left_partial_output_ = false;
    PendingOutput pending(output);
    if (pending.replaces_existing()) {
        LOG_INFO("Sortie existante remplacée seulement en cas de succès, écriture dans {}",
                 path_to_utf8(pending.writing_path()));
    }
    try {
        // The first path is where bytes go, the second only serves messages and logs.
        convert_into(pending.writing_path(), output, progress, stop_check, false);
        pending.commit();
    } catch (const ConversionError& failure) {
        // A stop and a failure part here: after a stop, release_stopped() settles the unfinished
        // file and its answer is kept in the flag; after a failure the file is discarded.
        if (failure.kind() == ConversionFailureKind::stopped) {
            left_partial_output_ = pending.release_stopped();
        } else {
            pending.discard();
        }
        // Rethrows the same exception, so its kind, exit status and diagnostic tail reach the
        // caller unchanged.
        throw;
    } catch (const std::filesystem::filesystem_error& failure) {
        // The reason comes from the file system, and the message shows the final name, which the
        // user knows.
        throw ConversionError(_translatef("The converted file could not replace {name}: {reason}",
                                          {{"name", path_to_utf8(output.filename())}, {"reason", failure.what()}}));
    }
    LOG_INFO("Conversion terminée avec succès.");
}

// Runs the converter, then checks its result in a fixed order: bytes on disk, a reported write
// failure, the length. It returns only when these checks pass, and throws otherwise. A non-zero
// exit status does not get this far, because run_converter() throws on it.
void ConversionTask::convert_into(const std::filesystem::path& writing_path, const std::filesystem::path& final_path,
                                  const ProgressCallback& progress, const StopCheckCallback& stop_check,
                                  bool drop_cover) {
    // Both command builders end with the output path; the converter writes
    // where the pending output says.
    const auto aim = [&](std::vector<std::string> command) {
        // `command` is a copy, so the plan's own arguments keep their original output path. The
        // vector must not be empty, as back() needs an element.
        command.back() = converter_path_argument(writing_path);
        return command;
    };
    // At most two passes. Every pass after the first has `without_cover` set, and the retry below
    // requires it to be unset.
    for (bool without_cover = drop_cover;; without_cover = true) {
        ConverterRunResult result;
        // Declared outside the branches because the retry decision reads `copied_cover` after the
        // run. For an image target it stays at its defaults and is not consulted.
        ConversionCommand plan;
        if (is_image_target()) {
            const auto command = aim(build_image_command());
            LOG_INFO("Commande FFmpeg (image): {}", join_command_for_log(command));
            // Images get no progress callback but do get a time limit; the other conversions below
            // run with progress and without a limit.
            result = run_converter(command, {}, stop_check, std::chrono::seconds(IMAGE_CONVERSION_TIMEOUT_SECONDS));
            if (!result.write_failed) LOG_INFO("Conversion image terminée avec succès.");
        } else {
            plan = plan_conversion_command(command_inputs(without_cover));
            const auto command = aim(plan.args);
            LOG_INFO("Commande FFmpeg: {}", join_command_for_log(command));
            result = run_converter(command, progress, stop_check);
        }
        const bool write_failed = result.write_failed;
        std::error_code ec;
        // The error code is tested last on purpose: when file_size() fails it returns the largest
        // value of its type, which would pass as "more than 0".
        const bool has_bytes = std::filesystem::is_regular_file(writing_path, ec) &&
                               std::filesystem::file_size(writing_path, ec) > 0 && !ec;
        // No failure is logged here: whoever handles the error logs it once.
        if (!has_bytes) {
            fail_with_headline(_translate("The converter wrote no output."), writing_path, final_path,
                               FailureCause::converter_line);
        }
        // ffmpeg can report a write failure and still end with status 0, so the flag collected
        // from its lines is checked even after a normal exit.
        if (write_failed) {
            fail_with_headline(_translate("The converter could not write the whole output."), writing_path,
                               final_path, FailureCause::converter_line);
        }
        if (is_image_target() || !_output_looks_truncated(writing_path, result.last_time_seconds, stop_check)) return;
        // A short output is retried only if this pass copied a cover. Without one, a second run
        // would repeat the same command.
        if (plan.copied_cover && !without_cover) {
            LOG_WARNING("Fichier de sortie tronqué avec une pochette copiée, nouvel essai sans la pochette : {}",
                        path_to_utf8(final_path));
            continue;
        }
        // ffmpeg ended normally, so its last line explains nothing and the headline has to give
        // the cause.
        fail_with_headline(_translate("The converted file is unexpectedly short — the conversion likely failed."),
                           writing_path, final_path, FailureCause::headline);
    }
}

// Always throws. The exit status is left empty because the converter ended normally and it was the
// output that failed a check.
void ConversionTask::fail_with_headline(const std::string& headline, const std::filesystem::path& writing_path,
                                        const std::filesystem::path& final_path, FailureCause cause) {
    // Taken before the names are replaced, so the tail keeps the text ffmpeg printed while the
    // message shows the final name.
    const std::string tail = error_tail();
    std::vector<std::string> lines = error_lines();
    // The user knows the file by its own name, not by the temporary one.
    if (writing_path != final_path) {
        replace_file_name(lines, path_to_utf8(writing_path.filename()), path_to_utf8(final_path.filename()));
    }
    // Falls back to the headline when the headline is the cause, or when no line says anything
    // useful.
    const std::string reason = cause == FailureCause::converter_line ? last_meaningful_line(lines) : std::string();
    throw ConversionError(converter_failure_message(headline, lines, cause), ConversionFailureKind::failed,
                          std::nullopt, tail, reason.empty() ? headline : reason);
}

// The slot remembers the request even when no converter is held, so a later run is refused. The
// log line appears only when a run was there to stop.
void ConversionTask::stop() {
    if (slot_.stop()) LOG_INFO("Processus FFmpeg interrompu pour: {}", path_to_utf8(input_path_));
}

// Builds one run, places it in the slot where stop() can reach it, and blocks until it ends. A
// stop, a timeout and a non-zero exit status become exceptions, so a returned result means the
// converter exited with 0.
ConverterRunResult ConversionTask::run_converter(const std::vector<std::string>& command,
                                                 const ProgressCallback& progress, const StopCheckCallback& stop_check,
                                                 std::optional<std::chrono::seconds> time_limit) {
    // Shared with the slot, so a stop() coming from another thread cannot outlive the run it is
    // acting on.
    auto run = std::make_shared<ConverterRun>(command);
    run->set_duration(duration_);
    run->on_progress(progress);
    run->stop_when(stop_check);
    if (time_limit) run->set_time_limit(*time_limit);
    // Capturing `this` is sound because run() finishes inside this method.
    run->on_line([this](const std::string& line) { record_error_line(line); });
    record_command(command);
    // Set up completely before it is held, since a stop can reach it from here on. A stop asked
    // earlier makes the slot refuse it, and the converter is not started.
    const HeldConverter held(slot_, run);
    if (!held) throw stopped_by_user();
    const ConverterRunResult result = run->run();
    switch (result.ending) {
        case ConverterRunResult::Ending::stopped:
            throw stopped_by_user();
        case ConverterRunResult::Ending::timed_out:
            // Worded for images because only they pass a limit. The 0 merely satisfies the
            // optional: without a limit no run ends this way.
            throw ConversionError(_translatef("FFmpeg image conversion timed out after {seconds} seconds",
                                              {{"seconds", std::to_string(time_limit ? time_limit->count() : 0)}}));
        case ConverterRunResult::Ending::exited:
            break;
    }
    // An empty status also compares unequal to 0, so it counts as a failure and is reported as -1.
    if (result.exit_status != 0) fail_with_exit_status(result.exit_status.value_or(-1));
    return result;
}

// Always throws. With the default cause the message opens with ffmpeg's last meaningful line, then
// a blank line, then the headline with the code, then the recent lines.
void ConversionTask::fail_with_exit_status(int status) {
    const std::string tail = error_tail();
    std::vector<std::string> lines = error_lines();
    throw ConversionError(
        converter_failure_message(_translatef("FFmpeg error (code {code}):", {{"code", std::to_string(status)}}), lines),
        ConversionFailureKind::failed, status, tail, last_meaningful_line(lines));
}

// Folds "could not run" and "no usable number" into one empty result, and passes no stop check, so
// only the time limit cuts it short.
std::optional<double> ConversionTask::_probe_duration(const std::filesystem::path& path) const {
    double seconds = 0.0;
    if (read_duration(path, {}, seconds) != DurationRead::read) return std::nullopt;
    return seconds;
}

// Keeps three outcomes apart because the truncation check treats them differently: `not_run` says
// nothing about the file, `unreadable` counts against it. `seconds` is meaningful only with
// `read`.
ConversionTask::DurationRead ConversionTask::read_duration(const std::filesystem::path& path,
                                                           const StopCheckCallback& stop_check,
                                                           double& seconds) const {
    ChildProcess probe;
    try {
        ProcessOptions options;
        options.stdin_mode = StreamMode::discard;
        // Discarded rather than piped: nothing here reads it, and a full pipe would block ffprobe.
        options.stderr_mode = StreamMode::discard;
        probe.start(ffprobe_exe_,
                    {"-v", "error", "-show_entries", "format=duration", "-of", "default=noprint_wrappers=1:nokey=1",
                     converter_path_argument(path)},
                    options);
    } catch (const std::exception& e) {
        LOG_WARNING("Vérification de la durée impossible pour {} : {}", path_to_utf8(path), e.what());
        return DurationRead::not_run;
    }
    // A steady clock, so a change of the system time neither shortens nor extends the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(PROBE_DURATION_TIMEOUT_SECONDS);
    std::string output;
    while (!probe.stdout_closed()) {
        if (stop_check && stop_check()) {
            // The converter has finished; a stop only cuts the check short.
            probe.kill();
            probe.wait();
            LOG_INFO("Vérification de la durée interrompue par l'arrêt : {}", path_to_utf8(path));
            return DurationRead::not_run;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            probe.kill();
            probe.wait();
            LOG_WARNING("Vérification de la durée abandonnée après {} s pour {}", PROBE_DURATION_TIMEOUT_SECONDS,
                        path_to_utf8(path));
            return DurationRead::not_run;
        }
        // The number can arrive in pieces, so it is parsed only after the stream has closed.
        output += probe.read_stdout_chunk(STOP_CHECK_INTERVAL);
    }
    probe.wait();
    const std::string text = trim_blanks(output);
    // from_chars reads the C notation whatever the process locale is.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be one number: "N/A" fails at once, and "12.5 x" leaves characters
    // behind. from_chars also accepts "inf" and "nan", which the last test turns away.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)) {
        return DurationRead::unreadable;
    }
    return DurationRead::read;
}

// Truncated means less than half of the input's length: for 200 seconds, 99 is truncated and 100
// is not. ffmpeg's own last position is preferred, and ffprobe is started only when there is none.
bool ConversionTask::_output_looks_truncated(const std::filesystem::path& output_path,
                                             std::optional<double> written_seconds,
                                             const StopCheckCallback& stop_check) const {
    // Inputs at or below the minimum are not judged, which covers a duration of 0.
    if (duration_ <= TRUNCATION_CHECK_MIN_SECONDS) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(output_path, ec)) return true;
    // ffmpeg's closing report covers everything it muxed, after the last
    // flush; a file it could not finish writing is caught before this.
    if (written_seconds) return *written_seconds < duration_ / 2.0;
    // Every stream without a timestamp ("time=N/A" to the end): the run says
    // nothing about the length, so the file itself is asked.
    LOG_INFO("Aucune position rapportée par FFmpeg, durée de la sortie lue par ffprobe : {}",
             path_to_utf8(output_path));
    double output_duration = 0.0;
    switch (read_duration(output_path, stop_check, output_duration)) {
        case DurationRead::not_run:
            // Not knowing is no evidence against a file the converter finished.
            LOG_WARNING("Longueur de la sortie non vérifiée : {}", path_to_utf8(output_path));
            return false;
        // ffprobe did run here and found no length, which is evidence against the file, unlike a
        // probe that was cut short.
        case DurationRead::unreadable:
            return true;
        case DurationRead::read:
            break;
    }
    return output_duration < duration_ / 2.0;
}

}  // namespace tovrelle
