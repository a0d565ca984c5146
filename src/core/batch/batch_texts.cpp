/*
 * Turns the batch's records into translated text for the user: a job's status, the progress line,
 * the closing message and a shortened list of partly written files. The job status and the
 * progress line both add their remaining time through with_remaining, which relies on format_eta
 * to decide whether there is anything to show. The two lists are capped and end with a count of
 * what was left out. The functions keep no state of their own and can be called in any order.
 */
#include "core/batch/batch_texts.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/base/i18n.h"
#include "core/base/utf8_path.h"

namespace tovrelle {
namespace {

// An estimate that format_eta renders as empty leaves the text as it was, so callers pass theirs
// on without testing it.
std::string with_remaining(std::string text, std::optional<long long> eta_seconds) {
    const std::string eta =
        format_eta(eta_seconds ? std::optional<double>(static_cast<double>(*eta_seconds)) : std::nullopt);
    if (!eta.empty()) text += " \u2014 " + _translatef("{eta} remaining", {{"eta", eta}});
    return text;
}

}  // namespace

// Fractions are cut off and only the two largest units are shown: 59.9 gives "59s", 90 gives "1m
// 30s" and 3725 gives "1h 02m". A missing, negative or non-finite value gives an empty string, and
// is turned away before the cast, which is undefined for NaN and infinity.
std::string format_eta(std::optional<double> seconds) {
    if (!seconds || *seconds < 0 || !std::isfinite(*seconds)) return {};
    const long long total = static_cast<long long>(*seconds);
    char text[64];
    if (total < 60) {
        std::snprintf(text, sizeof text, "%llds", total);
    } else if (total < 3600) {
        std::snprintf(text, sizeof text, "%lldm %02llds", total / 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lldh %02lldm", total / 3600, (total % 3600) / 60);
    }
    return text;
}

std::string format_batch_job_status(const JobUpdate& update) {
    switch (update.state) {
        case JobState::running:
            return with_remaining(_translate("Converting...") + " " + std::to_string(update.progress) + "%",
                                  update.eta_seconds);
        case JobState::queued: return _translate("Queued");
        case JobState::done: return _translate("Done");
        case JobState::error:
            // A missing input has its own wording, which takes precedence over any reason the
            // outcome carries.
            if (update.outcome.kind == ErrorKind::input_missing) return _translate("Error (file not found)");
            return update.outcome.reason.empty()
                       ? _translate("Error")
                       : _translatef("Error: {reason}", {{"reason", update.outcome.reason}});
        case JobState::stopped: return _translate("Stopped by user");
        case JobState::skipped:
            if (update.skip_reason == SkipReason::exists) return _translate("Skipped (Exists)");
            if (update.skip_reason == SkipReason::batch_stopped) return _translate("Skipped (Batch stopped)");
            return _translate("Skipped");
    }
    // Reached only by a value outside the enum, since each state returns above.
    return _translate("Ready");
}

// Without failures the message is the counts alone. Otherwise one line per failed file follows, in
// job order, up to the limit.
std::string format_batch_completion_message(const BatchCompletion& completion) {
    std::string text = _translatef("Batch completed.\n\nDone: {done}\nSkipped: {skipped}\nErrors: {error}",
                                   {{"done", std::to_string(completion.done)},
                                    {"skipped", std::to_string(completion.skipped)},
                                    {"error", std::to_string(completion.error)}});
    if (completion.failures.empty()) return text;
    text += "\n";
    size_t named = 0;
    for (const auto& failure : completion.failures) {
        if (named == MAX_FAILED_FILES_NAMED) break;
        // Only the file name is shown, without its folder.
        const std::string name = path_to_utf8(utf8_to_path(failure.input_path).filename());
        const std::string reason = failure.error_reason.empty() ? _translate("Error") : failure.error_reason;
        text += "\n" + _translatef("{name}: {reason}", {{"name", name}, {"reason", reason}});
        ++named;
    }
    // Counts the failures the limit cut off; when all were named, the line is left out.
    if (completion.failures.size() > named) {
        text += "\n" + _translatef("...and {count} more",
                                   {{"count", std::to_string(completion.failures.size() - named)}});
    }
    return text;
}

std::string format_batch_progress_label(const BatchSummary& summary) {
    const Placeholders counts = {
        {"progress", std::to_string(summary.overall_progress)},
        {"running", std::to_string(summary.running)},
        {"queued", std::to_string(summary.queued)},
        {"done", std::to_string(summary.done)},
        {"skipped", std::to_string(summary.skipped)},
        {"error", std::to_string(summary.error)},
        {"stopped", std::to_string(summary.stopped)},
    };
    // The stopped count appears only when it is not zero. Each case is a whole sentence of its
    // own, so it is translated as one piece.
    const std::string text =
        summary.stopped > 0
            ? _translatef("{progress}% - {running} running / {queued} queued / {done} done / {skipped} "
                          "skipped / {error} error / {stopped} stopped",
                          counts)
            : _translatef("{progress}% - {running} running / {queued} queued / {done} done / {skipped} "
                          "skipped / {error} error",
                          counts);
    return with_remaining(text, summary.eta_seconds);
}

// Five paths with a limit of 3 give three lines and "...and 2 more file(s)."; exactly three give
// just their lines, and an empty list gives an empty string.
std::string format_partial_output_preview(const std::vector<std::string>& paths, size_t max_items) {
    std::string lines;
    const size_t shown = std::min(paths.size(), max_items);
    for (size_t i = 0; i < shown; ++i) lines += (i ? "\n" : "") + paths[i];
    if (paths.size() <= max_items) return lines;
    return _translatef("{paths}\n...and {count} more file(s).",
                       {{"paths", lines}, {"count", std::to_string(paths.size() - max_items)}});
}

}  // namespace tovrelle
