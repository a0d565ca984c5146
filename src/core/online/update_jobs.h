#pragma once
// The update check and the installer download, each on one worker thread of
// its own, for the windows: the window creates the job with its callbacks
// (which post to it), starts it, and keeps it until the outcome it posted has
// been handled. Destroying a job asks a download to stop and joins the
// thread, so no worker outlives the window that started it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/online/updater_download.h"
#include "core/online/updater_release.h"

namespace tovrelle {

// One thread running one piece of work; joined on destruction.
class UpdateWorker {
public:
    explicit UpdateWorker(std::string name) : name_(std::move(name)) {}
    ~UpdateWorker();
    UpdateWorker(const UpdateWorker&) = delete;
    UpdateWorker& operator=(const UpdateWorker&) = delete;

    // Starts `work` (once).
    void start(std::function<void()> work);
    void join();

private:
    std::string name_;
    std::thread thread_;
};

struct UpdateCheckResult {
    std::optional<ReleaseInfo> release;
    std::string message;  // translated; set when the lookup failed
};

struct UpdateCheckRequest {
    std::string lang;
    bool include_prereleases = false;
    std::string api_url;
    int timeout_seconds = HTTP_TIMEOUT_SECONDS;
};

// One release lookup. `on_done` is called once, from the worker.
// Destroying the job ends a lookup under way, so a closing window does not
// wait for a slow server.
class UpdateCheckJob {
public:
    using Done = std::function<void(UpdateCheckResult)>;
    UpdateCheckJob(UpdateCheckRequest request, Done on_done);
    ~UpdateCheckJob();
    void start();

private:
    UpdateCheckRequest request_;
    Done on_done_;
    std::atomic<bool> cancel_requested_{false};
    UpdateWorker worker_{"update-check"};
};

struct InstallerDownloadOutcome {
    std::optional<DownloadResult> result;  // set on success
    // Set on failure; an unexpected failure counts as save_failed with the
    // general message.
    UpdateDownloadError::Kind kind = UpdateDownloadError::Kind::save_failed;
    std::string message;  // translated; set on failure
};

// One installer download. `on_progress` and `on_done` are called from the
// worker; `on_done` once, however the download ends.
class InstallerDownloadJob {
public:
    using Done = std::function<void(InstallerDownloadOutcome)>;
    InstallerDownloadJob(ReleaseInfo release, DownloadProgress on_progress, Done on_done,
                         int timeout_seconds = HTTP_TIMEOUT_SECONDS);
    ~InstallerDownloadJob();
    void start();
    // Any thread: the transfer stops and the download ends as cancelled.
    void cancel() { cancel_requested_ = true; }

private:
    ReleaseInfo release_;
    DownloadProgress on_progress_;
    Done on_done_;
    int timeout_seconds_;
    std::atomic<bool> cancel_requested_{false};
    UpdateWorker worker_{"update-download"};
};

}  // namespace tovrelle
