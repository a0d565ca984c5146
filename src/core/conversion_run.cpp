// ConversionTask: running the converter, progress, stop, failure detection.
#include <charconv>
#include <cmath>

#include "core/conversion.h"
#include "core/i18n.h"
#include "core/logger.h"
#include "core/process.h"

namespace tovrelle {

using namespace std::chrono_literals;

namespace {

// How often the stop check runs while the converter prints nothing.
constexpr auto STOP_CHECK_INTERVAL = 200ms;

// Runs one conversion as a child process and turns its outcome into a normal return or a
// ConversionError. run() checks the input, takes the image or the media path, and for media
// compares the length of the result with the expected one. Both paths record their command, launch
// it through start_converter(), then read the error stream in a loop that also looks for a stop.
// stop() can be called from another thread while that loop runs, so mutex_ guards the stop flag,
// the process pointer, the last command and the diagnostic lines.
ConversionError stopped_by_user() {
    return ConversionError(STOPPED_BY_USER_MESSAGE, ConversionFailureKind::stopped);
}

}  // namespace

// A short result is tried again at most once: the second call passes drop_cover as true, which
// makes the retry condition false, so the recursion ends there.
void ConversionTask::run(const ProgressCallback& progress, const StopCheckCallback& stop_check, bool drop_cover) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(input_path_, ec)) {
        throw ConversionError(_translatef("File not found (it may have been moved or deleted): {name}",
                                          {{"name", input_path_.filename().string()}}),
                              ConversionFailureKind::input_missing);
    }
    const auto output = output_path();
    // The error code is not examined; if the folder could not be made, the converter has nowhere
    // to write and its own failure is what gets reported.
    if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path(), ec);

    // Images leave here, before the truncation check, because that check compares durations.
    if (is_image_target()) {
        run_image_converter(stop_check);
        return;
    }

    const CommandPlan plan = plan_command(drop_cover);
    run_converter(plan.args, progress, stop_check);

    // Reached when the converter exited with 0, since run_converter() throws otherwise; a zero
    // exit alone does not prove that the whole input was written.
    if (_output_looks_truncated(output)) {
        if (plan.copied_cover && !drop_cover) {
            LOG_WARNING("Fichier de sortie tronqué avec une pochette copiée, nouvel essai sans la pochette : {}",
                        output.string());
            run(progress, stop_check, true);
            return;
        }
        LOG_ERROR("Fichier de sortie anormalement court : {}", output.string());
        std::string message =
            _translate("The converted file is unexpectedly short — the conversion likely failed.");
        std::string tail;
        {
            // Held just long enough to copy the text; the message is built and thrown without the
            // lock.
            std::lock_guard lock(mutex_);
            tail = stderr_lines_.tail();
        }
        if (!tail.empty()) message += "\n" + tail;
        throw ConversionError(message, ConversionFailureKind::failed, std::nullopt, tail);
    }
    LOG_INFO("Conversion terminée avec succès.");
}

// Copies the shared pointer under the lock and kills outside it, so the reading loop can go on
// storing lines meanwhile. The copy also keeps the process object alive during the kill.
void ConversionTask::stop() {
    std::shared_ptr<ChildProcess> process;
    {
        std::lock_guard lock(mutex_);
        // Remembered, so that a converter about to start is never started.
        stop_requested_ = true;
        process = process_;
    }
    if (!process || !process->is_running()) return;
    // A failed kill is logged and does not reach the caller.
    try {
        process->kill();
        LOG_INFO("Processus FFmpeg interrompu pour: {}", input_path_.string());
    } catch (const std::exception& e) {
        LOG_ERROR("Échec de l'interruption de FFmpeg pour {} : {}", input_path_.string(), e.what());
    }
}

// Looks at the stop flag twice, before and after the launch, because the launch itself runs
// without the lock and a stop can arrive in between. The command must hold at least the program
// name, as its first element is split off from the arguments.
std::shared_ptr<ChildProcess> ConversionTask::start_converter(const std::vector<std::string>& command) {
    auto process = std::make_shared<ChildProcess>();
    ProcessOptions options;
    // ffmpeg writes its output to a file and its diagnostics to the error
    // stream; nothing is read from its standard output.
    options.stdout_mode = StreamMode::discard;
    {
        std::lock_guard lock(mutex_);
        if (stop_requested_) throw stopped_by_user();
    }
    process->start(command.front(), std::vector<std::string>(command.begin() + 1, command.end()), options);
    // Publishing the process and reading the flag under one lock closes the gap: a stop() that
    // comes later finds process_, and one that came earlier has left the flag set.
    std::lock_guard lock(mutex_);
    process_ = process;
    // A stop that came while it was starting found no process to end.
    if (stop_requested_) {
        process->kill();
        process->wait();
        throw stopped_by_user();
    }
    return process;
}

// Returns when the converter exits with 0. A stop or any other exit status ends in an exception,
// so the caller needs no result to test.
void ConversionTask::run_converter(const std::vector<std::string>& command, const ProgressCallback& progress,
                                   const StopCheckCallback& stop_check) {
    {
        std::lock_guard lock(mutex_);
        last_command_ = command;
    }
    LOG_INFO("Commande FFmpeg: {}", join_command_for_log(command));
    const auto process = start_converter(command);

    // An empty callback counts as no stop requested.
    const auto stop_requested = [&] { return stop_check && stop_check(); };
    std::optional<int> status;
    while (true) {
        // Asked before each read, and a read waits 200 ms at most, so a silent converter does not
        // delay the stop for longer than about that.
        if (stop_requested()) {
            LOG_INFO("Interruption demandée par l'utilisateur.");
            process->kill();
            // Waits for the end of the process before throwing, so that it is no longer running
            // when the caller handles the stop.
            process->wait();
            throw stopped_by_user();
        }
        const LineRead read = process->read_stderr_line(STOP_CHECK_INTERVAL);
        if (read.kind == LineRead::Kind::timeout) continue;
        if (read.kind == LineRead::Kind::end) {
            // The stream can close a little before the process ends.
            status = process->wait(STOP_CHECK_INTERVAL);
            // Without a status the loop goes round again, which keeps the stop check alive while
            // the process is closing. This is the loop's one normal exit, so status holds a value
            // below.
            if (status) break;
            continue;
        }
        LOG_DEBUG("{}", read.text);
        {
            std::lock_guard lock(mutex_);
            stderr_lines_.add(read.text);
        }
        // A duration of zero means that the length is unknown, and no percentage can be worked out
        // from it.
        if (progress && duration_ > 0) {
            if (const auto position = parse_progress_seconds(read.text)) {
                progress(progress_percent(*position, duration_));
            }
        }
    }
    if (*status != 0) {
        // A process ended by a stop can also give a non-zero status; asking again lets it be
        // reported as stopped rather than failed.
        if (stop_requested()) throw stopped_by_user();
        fail_with_exit_status(*status);
    }
}

void ConversionTask::fail_with_exit_status(int status) {
    std::string tail;
    {
        std::lock_guard lock(mutex_);
        tail = stderr_lines_.tail();
    }
    LOG_ERROR("FFmpeg a échoué (code {}) pour {}", status, input_path_.string());
    throw ConversionError("FFmpeg error (code " + std::to_string(status) + "):\n" + tail,
                          ConversionFailureKind::failed, status, tail);
}

// Works like run_converter() but against one overall deadline and without progress. Lines are
// gathered locally and handed to stderr_lines_ once the process has ended or been killed for
// lateness.
void ConversionTask::run_image_converter(const StopCheckCallback& stop_check) {
    const auto command = build_image_command();
    {
        std::lock_guard lock(mutex_);
        last_command_ = command;
    }
    LOG_INFO("Commande FFmpeg (image): {}", join_command_for_log(command));
    const auto process = start_converter(command);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(IMAGE_CONVERSION_TIMEOUT_SECONDS);
    DiagnosticLines collected(DiagnosticLines::TAIL_LINES);
    bool timed_out = false;
    // Accepts either source of a stop, the caller's callback or the flag set by stop().
    const auto stop_requested = [&] {
        if (stop_check && stop_check()) return true;
        std::lock_guard lock(mutex_);
        return stop_requested_;
    };
    while (true) {
        if (stop_requested()) {
            LOG_INFO("Interruption demandée par l'utilisateur.");
            process->kill();
            process->wait();
            throw stopped_by_user();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        // Takes the shorter of the two waits: with 50 ms left it waits 50 ms, with 5 s left it
        // waits 200 ms and then checks for a stop again.
        const LineRead read = process->read_stderr_line(std::min<std::chrono::milliseconds>(left, STOP_CHECK_INTERVAL));
        if (read.kind == LineRead::Kind::line) {
            collected.add(read.text);
        } else if (read.kind == LineRead::Kind::timeout) {
            continue;
        } else {
            break;
        }
    }
    std::optional<int> status;
    if (!timed_out) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The stream has ended but the process may still run, so it gets what remains of the
        // deadline. The remainder can be negative by now and is raised to zero; no status after
        // the wait counts as a timeout.
        status = process->wait(std::max(left, std::chrono::milliseconds(0)));
        timed_out = !status;
    }
    if (timed_out) {
        process->kill();
        // Collects what the killed converter had already written, giving up at the end of the
        // stream or after one second without a line.
        for (LineRead read = process->read_stderr_line(1s); read.kind == LineRead::Kind::line;
             read = process->read_stderr_line(1s)) {
            collected.add(read.text);
        }
        process->wait();
    }
    {
        std::lock_guard lock(mutex_);
        // Done before the throws below, because fail_with_exit_status() takes its text from
        // stderr_lines_.
        for (const auto& line : collected.lines()) stderr_lines_.add(line);
    }
    if (timed_out) {
        LOG_ERROR("Délai dépassé pour la conversion d'image : {}", input_path_.string());
        throw ConversionError("FFmpeg image conversion timed out after " +
                              std::to_string(IMAGE_CONVERSION_TIMEOUT_SECONDS) + " seconds");
    }
    if (*status != 0) {
        if (stop_requested()) throw stopped_by_user();
        fail_with_exit_status(*status);
    }
    LOG_INFO("Conversion image terminée avec succès.");
}

// Gives no value on a timeout, empty output, text that is not a plain finite number, or an
// exception. "12.5" yields 12.5, while "N/A" yields nothing.
std::optional<double> ConversionTask::_probe_duration(const std::filesystem::path& path) const {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    try {
        // These options make ffprobe print the bare number, without section markers or a key name,
        // which is what the parsing below expects.
        const auto run = run_and_capture(ffprobe_exe_,
                                         {"-v", "error", "-show_entries", "format=duration", "-of",
                                          "default=noprint_wrappers=1:nokey=1", (ec ? path : absolute).string()},
                                         std::chrono::seconds(PROBE_DURATION_TIMEOUT_SECONDS));
        if (run.timed_out) return std::nullopt;
        const std::string text = trim_blanks(run.stdout_text);
        if (text.empty()) return std::nullopt;
        // from_chars reads the C notation whatever the process locale is.
        double seconds = 0.0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // Parsing must reach the end of the text, so "12.5x" is refused; from_chars also accepts
        // "inf" and "nan", which the last test turns away.
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)) return std::nullopt;
        return seconds;
    } catch (const std::exception& e) {
        LOG_WARNING("Durée illisible pour {} : {}", path.string(), e.what());
        return std::nullopt;
    }
}

// Sources at or below the minimum length are not judged. Beyond it, a missing file or an
// unreadable duration counts as truncated, and so does less than half the expected length: for an
// expected 600 s, 299 s is truncated and 300 s is not.
bool ConversionTask::_output_looks_truncated(const std::filesystem::path& output_path) const {
    if (duration_ <= TRUNCATION_CHECK_MIN_SECONDS) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(output_path, ec)) return true;
    const auto output_duration = _probe_duration(output_path);
    if (!output_duration) return true;
    return *output_duration < duration_ / 2.0;
}

}  // namespace tovrelle
