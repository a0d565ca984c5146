#include "core/batch/batch_texts.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/base/i18n.h"

namespace tovrelle {
namespace {

long long count_of(const Json& summary, const char* key) {
    if (!summary.is_object() || !summary.contains(key) || !summary[key].is_number()) return 0;
    return summary[key].get<long long>();
}

std::optional<double> eta_of(const Json& payload) {
    if (!payload.is_object() || !payload.contains("eta_seconds") || !payload["eta_seconds"].is_number())
        return std::nullopt;
    return payload["eta_seconds"].get<double>();
}

std::string text_of(const Json& payload, const char* key) {
    if (!payload.is_object() || !payload.contains(key) || !payload[key].is_string()) return {};
    return payload[key].get<std::string>();
}

std::string with_remaining(std::string text, const Json& payload) {
    const std::string eta = format_eta(eta_of(payload));
    if (!eta.empty()) text += " \u2014 " + _translatef("{eta} remaining", {{"eta", eta}});
    return text;
}

}  // namespace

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

std::string format_batch_job_status(const Json& payload) {
    const std::string state = text_of(payload, "state");
    if (state == "running") {
        const long long progress = count_of(payload, "progress");
        return with_remaining(_translate("Converting...") + " " + std::to_string(progress) + "%", payload);
    }
    if (state == "queued") return _translate("Queued");
    if (state == "done") return _translate("Done");
    if (state == "error") {
        if (text_of(payload, "error_kind") == "input_missing") return _translate("Error (file not found)");
        const std::string reason = text_of(payload, "error_reason");
        return reason.empty() ? _translate("Error") : _translatef("Error: {reason}", {{"reason", reason}});
    }
    if (state == "stopped") return _translate("Stopped by user");
    if (state == "skipped") {
        const std::string reason = text_of(payload, "skip_reason");
        if (reason == "exists") return _translate("Skipped (Exists)");
        if (reason == "batch_stopped") return _translate("Skipped (Batch stopped)");
        return _translate("Skipped");
    }
    return _translate("Ready");
}

std::string format_batch_completion_message(const Json& completion) {
    std::string text = _translatef("Batch completed.\n\nDone: {done}\nSkipped: {skipped}\nErrors: {error}",
                                   {{"done", std::to_string(count_of(completion, "done"))},
                                    {"skipped", std::to_string(count_of(completion, "skipped"))},
                                    {"error", std::to_string(count_of(completion, "error"))}});
    if (!completion.is_object() || !completion.contains("failures") || !completion["failures"].is_array()) return text;
    const Json& failures = completion["failures"];
    if (failures.empty()) return text;
    text += "\n";
    size_t named = 0;
    for (const auto& failure : failures) {
        if (named == MAX_FAILED_FILES_NAMED) break;
        const std::string path = text_of(failure, "input_path");
        const auto name = std::filesystem::u8path(path).filename().u8string();
        std::string reason = text_of(failure, "error_reason");
        if (reason.empty()) reason = _translate("Error");
        text += "\n" + _translatef("{name}: {reason}", {{"name", std::string(name.begin(), name.end())},
                                                        {"reason", reason}});
        ++named;
    }
    if (failures.size() > named) {
        text += "\n" + _translatef("...and {count} more", {{"count", std::to_string(failures.size() - named)}});
    }
    return text;
}

std::string format_batch_progress_label(const Json& summary) {
    const Placeholders counts = {
        {"progress", std::to_string(count_of(summary, "overall_progress"))},
        {"running", std::to_string(count_of(summary, "running"))},
        {"queued", std::to_string(count_of(summary, "queued"))},
        {"done", std::to_string(count_of(summary, "done"))},
        {"skipped", std::to_string(count_of(summary, "skipped"))},
        {"error", std::to_string(count_of(summary, "error"))},
        {"stopped", std::to_string(count_of(summary, "stopped"))},
    };
    const std::string text =
        count_of(summary, "stopped") > 0
            ? _translatef("{progress}% - {running} running / {queued} queued / {done} done / {skipped} "
                          "skipped / {error} error / {stopped} stopped",
                          counts)
            : _translatef("{progress}% - {running} running / {queued} queued / {done} done / {skipped} "
                          "skipped / {error} error",
                          counts);
    return with_remaining(text, summary);
}

std::string format_partial_output_preview(const std::vector<std::string>& paths, size_t max_items) {
    std::string lines;
    const size_t shown = std::min(paths.size(), max_items);
    for (size_t i = 0; i < shown; ++i) lines += (i ? "\n" : "") + paths[i];
    if (paths.size() <= max_items) return lines;
    return _translatef("{paths}\n...and {count} more file(s).",
                       {{"paths", lines}, {"count", std::to_string(paths.size() - max_items)}});
}

}  // namespace tovrelle
