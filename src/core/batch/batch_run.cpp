// BatchConversionManager: the controller, the jobs, their states and the payloads.
#include <algorithm>
#include <cmath>
#include <deque>

#include "core/batch/batch_manager.h"
#include "core/batch/batch_pool.h"
#include "core/base/logger.h"

namespace tovrelle {

namespace {

// Paths travel in payloads as UTF-8 text; an empty path is null.
Json path_value(const std::filesystem::path& path) {
    if (path.empty()) return nullptr;
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

std::string join_tail(const std::vector<std::string>& lines, size_t count) {
    const size_t first = lines.size() > count ? lines.size() - count : 0;
    std::string joined;
    for (size_t i = first; i < lines.size(); ++i) {
        if (i > first) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

}  // namespace

void BatchConversionManager::_send(const BatchPayloadCallback& callback, const Json& payload,
                                   const char* what) const {
    if (!callback) return;
    // A failing receiver must not take a job or the controller down with it.
    try {
        callback(payload);
    } catch (const std::exception& failure) {
        LOG_ERROR("Échec du rappel {} du lot : {}", what, failure.what());
    } catch (...) {
        LOG_ERROR("Échec du rappel {} du lot", what);
    }
}

Json BatchConversionManager::_job_payload(int index) const {
    const BatchJob& job = jobs_[static_cast<size_t>(index)];
    Json payload = Json::object();
    payload["index"] = job.index;
    payload["state"] = job.state;
    payload["progress"] = job.progress;
    payload["skip_reason"] = text_or_null(job.skip_reason);
    payload["error_message"] = job.error_message;
    payload["error_kind"] = job.error_kind;
    payload["error_reason"] = job.error_reason;
    payload["output_path"] = path_value(job.output_path);
    payload["input_path"] = job.meta ? job.meta->full_path : std::string();
    payload["target_format"] = job.target_format;
    payload["ffmpeg_command"] = job.ffmpeg_command;
    payload["ffmpeg_stderr"] = job.ffmpeg_stderr;
    payload["settings"] = job.settings;
    return payload;
}

Json BatchConversionManager::_build_summary() const {
    std::map<std::string, int> counts;
    double weighted = 0.0;
    double weights = 0.0;
    Json stopped_paths = Json::array();
    for (const auto& job : jobs_) {
        ++counts[job.state];
        weighted += job.weight * job.progress;
        weights += job.weight;
        // Only a file the stopped job itself had begun: a job that never ran,
        // or one that was to replace an existing file, leaves the user's file alone.
        if (job.state == JOB_STATE_STOPPED && job.partial_output_left) {
            stopped_paths.push_back(path_value(job.output_path));
        }
    }
    const int overall =
        weights > 0 ? std::clamp(static_cast<int>(std::floor(weighted / weights)), 0, 100) : 0;

    Json eta = nullptr;
    if (start_time_ && overall >= 5) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - *start_time_).count();
        if (elapsed >= 2.0) {
            const auto seconds = static_cast<long long>(std::floor(elapsed * (100 - overall) / overall));
            if (seconds > 0) eta = seconds;
        }
    }

    Json summary = Json::object();
    summary["total"] = jobs_.size();
    for (const char* state : {JOB_STATE_QUEUED, JOB_STATE_RUNNING, JOB_STATE_DONE, JOB_STATE_SKIPPED,
                              JOB_STATE_ERROR, JOB_STATE_STOPPED}) {
        const auto found = counts.find(state);
        summary[state] = found == counts.end() ? 0 : found->second;
    }
    summary["overall_progress"] = overall;
    summary["eta_seconds"] = eta;
    summary["primary_output_dir"] = path_value(primary_output_dir_);
    summary["stopped_output_paths"] = stopped_paths;
    return summary;
}

Json BatchConversionManager::_completion_payload() const {
    Json payload = _build_summary();
    Json failures = Json::array();
    for (const auto& job : jobs_) {
        if (job.state != JOB_STATE_ERROR) continue;
        failures.push_back({{"index", job.index},
                            {"input_path", job.meta ? job.meta->full_path : std::string()},
                            {"output_path", path_value(job.output_path)},
                            {"error_reason", job.error_reason.empty() ? job.error_message : job.error_reason}});
    }
    payload["failures"] = failures;
    payload["user_stopped"] = stop_requested_.load();
    payload["aborted_after_error"] = abandon_new_jobs_.load() && !stop_requested_.load();
    return payload;
}

void BatchConversionManager::_set_job_state(int index, const std::string& state, std::optional<int> progress,
                                            const std::string& skip_reason, const std::string& error_message) {
    if (state.empty()) return;
    Json job_payload;
    Json summary;
    {
        std::lock_guard guard(lock_);
        BatchJob& job = jobs_[static_cast<size_t>(index)];
        job.state = state;
        if (progress) {
            job.progress = std::clamp(*progress, 0, 100);
        } else if (state == JOB_STATE_DONE || state == JOB_STATE_SKIPPED || state == JOB_STATE_ERROR) {
            job.progress = 100;
        }
        job.skip_reason = skip_reason;
        if (!error_message.empty()) job.error_message = error_message;
        job_payload = _job_payload(index);
        summary = _build_summary();
    }
    _send(on_job_update_, job_payload, "de tâche");
    _send(on_batch_update_, summary, "de lot");
}

void BatchConversionManager::_update_job_progress(int index, int percent) {
    Json job_payload;
    Json summary;
    {
        std::lock_guard guard(lock_);
        BatchJob& job = jobs_[static_cast<size_t>(index)];
        // A report that arrives after the job ended or was stopped changes nothing.
        if (job.state != JOB_STATE_RUNNING) return;
        job.progress = std::clamp(percent, 0, 100);
        summary = _build_summary();
        job_payload = _job_payload(index);
        job_payload["eta_seconds"] = summary["eta_seconds"];
    }
    _send(on_job_update_, job_payload, "de tâche");
    _send(on_batch_update_, summary, "de lot");
}

std::string BatchConversionManager::_run_job(int index) {
    std::shared_ptr<const MediaMetadata> meta;
    std::string format;
    ConversionOptions options;
    Json settings;
    {
        std::lock_guard guard(lock_);
        const BatchJob& job = jobs_[static_cast<size_t>(index)];
        meta = job.meta;
        format = job.target_format;
        settings = job.settings;
        options.output_dir = custom_output_dir_;
        options.output_path = job.output_path;
        options.clip = job.clip;
        options.extra_tags = job.tag_overrides;
        options.input_path_override = job.input_path;
    }
    auto task = std::make_shared<ConversionTask>(*meta, format, settings, std::move(options));
    {
        std::lock_guard guard(lock_);
        running_tasks_[index] = task;
    }
    const auto unregister = [&] {
        std::lock_guard guard(lock_);
        running_tasks_.erase(index);
    };
    _set_job_state(index, JOB_STATE_RUNNING, 0);

    std::string message;
    std::string reason;
    bool input_missing = false;
    try {
        task->run([this, index](int percent) { _update_job_progress(index, percent); },
                  [this] { return stop_requested_.load(); });
    } catch (const ConversionError& failure) {
        message = failure.what();
        reason = failure.reason();
        input_missing = failure.kind() == ConversionFailureKind::input_missing;
    } catch (const std::exception& failure) {
        // Typically the converter could not be started; the message says why.
        message = failure.what();
    } catch (...) {
        unregister();
        throw;
    }
    if (message.empty()) {
        unregister();
        _set_job_state(index, JOB_STATE_DONE, 100);
        return JOB_STATE_DONE;
    }

    const auto command = task->last_command();
    const auto diagnostics = join_tail(task->stderr_lines(), JOB_DIAGNOSTIC_TAIL_LINES);
    {
        std::lock_guard guard(lock_);
        BatchJob& job = jobs_[static_cast<size_t>(index)];
        job.ffmpeg_command = command;
        job.ffmpeg_stderr = diagnostics;
        if (input_missing) job.error_kind = ERROR_KIND_INPUT_MISSING;
        job.error_reason = reason.empty() ? message.substr(0, message.find('\n')) : reason;
        job.partial_output_left = task->left_partial_output();
    }
    std::string result;
    if (message == STOPPED_BY_USER_MESSAGE || stop_requested_) {
        LOG_INFO("Tâche {} arrêtée : {}", index, meta->full_path);
        _set_job_state(index, JOB_STATE_STOPPED);  // its progress stays where the run left it
        result = JOB_STATE_STOPPED;
    } else {
        // The whole message, once: the cause is often only on its last line.
        // One record keeps the log one line per record.
        std::string one_line = message;
        for (size_t at = one_line.find('\n'); at != std::string::npos; at = one_line.find('\n', at + 3)) {
            one_line.replace(at, 1, " | ");
        }
        LOG_ERROR("Tâche {} en échec ({}) : {}", index, meta->full_path, one_line);
        _set_job_state(index, JOB_STATE_ERROR, std::nullopt, "", message);
        result = JOB_STATE_ERROR;
    }
    unregister();
    return result;
}

void BatchConversionManager::_run() {
    _name_current_thread(CONTROLLER_THREAD_NAME);
    std::deque<int> pending;
    std::vector<Json> initial_payloads;
    Json initial_summary;
    {
        std::lock_guard guard(lock_);
        start_time_ = std::chrono::steady_clock::now();
        for (const auto& job : jobs_) {
            if (!job.output_path.empty() && job.state == JOB_STATE_QUEUED) pending.push_back(job.index);
            initial_payloads.push_back(_job_payload(job.index));
        }
        initial_summary = _build_summary();
    }
    LOG_INFO("Début du lot : {} conversion(s) à lancer, {} à la fois", pending.size(), max_concurrent_);
    for (const auto& payload : initial_payloads) _send(on_job_update_, payload, "de tâche");
    _send(on_batch_update_, initial_summary, "de lot");

    {
        BatchWorkerPool pool(max_concurrent_, [this](int index) { return _run_job(index); }, JOB_THREAD_NAME_PREFIX);
        std::set<int> active;
        while (!pending.empty() || !active.empty()) {
            while (!pending.empty() && static_cast<int>(active.size()) < max_concurrent_ && !stop_requested_ &&
                   !abandon_new_jobs_) {
                active.insert(pending.front());
                pool.submit(pending.front());
                pending.pop_front();
            }
            if (active.empty()) break;
            for (const auto& outcome : pool.wait_finished(CONTROLLER_POLL_INTERVAL)) {
                active.erase(outcome.index);
                std::string result = outcome.result;
                if (outcome.worker_failure) {
                    _set_job_state(outcome.index, JOB_STATE_ERROR, std::nullopt, "", *outcome.worker_failure);
                    result = JOB_STATE_ERROR;
                }
                if (result == JOB_STATE_ERROR && !continue_on_error_ && !abandon_new_jobs_) {
                    LOG_WARNING("Échec de la tâche {} : les tâches suivantes ne seront pas lancées", outcome.index);
                    abandon_new_jobs_ = true;
                }
            }
        }
        for (const int index : pending) {
            if (stop_requested_) {
                _set_job_state(index, JOB_STATE_STOPPED);
            } else if (abandon_new_jobs_) {
                _set_job_state(index, JOB_STATE_SKIPPED, std::nullopt, SKIP_REASON_BATCH_STOPPED);
            }
        }
        pool.close();
    }

    Json completion;
    {
        std::lock_guard guard(lock_);
        completion = _completion_payload();
    }
    LOG_INFO("Fin du lot : {} terminée(s), {} en échec, {} ignorée(s), {} arrêtée(s)",
             completion["done"].get<int>(), completion["error"].get<int>(), completion["skipped"].get<int>(),
             completion["stopped"].get<int>());
    _send(on_batch_complete_, completion, "de fin");
}

}  // namespace tovrelle
