/*
 * Runs a release lookup or an installer download on a named thread and hands the outcome to a
 * callback on that same thread. Each job's start() gives its worker a closure over the job itself,
 * which turns exceptions from the lookup or transfer into fields of the outcome. The destructors
 * raise the shared atomic flag and then join, so the closure never outlives the members it uses.
 */
#include "core/online/update_jobs.h"

#include <exception>
#include <utility>

#include "core/base/i18n.h"
#include "core/base/logger.h"
#include "platform/threads.h"

namespace tovrelle {

UpdateWorker::~UpdateWorker() { join(); }

void UpdateWorker::start(std::function<void()> work) {
    // A finished thread stays joinable until it is joined, so a second start is ignored even after
    // the work has ended.
    if (thread_.joinable()) return;
    thread_ = std::thread([name = name_, work = std::move(work)] {
        platform::name_current_thread(name);
        work();
    });
}

void UpdateWorker::join() {
    // A thread that joins itself gets a std::system_error, hence the identity test.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

UpdateCheckJob::UpdateCheckJob(UpdateCheckRequest request, Done on_done)
    : request_(std::move(request)), on_done_(std::move(on_done)) {}

UpdateCheckJob::~UpdateCheckJob() {
    // The flag must be set before the join, which would otherwise wait for the whole lookup.
    cancel_requested_ = true;
    worker_.join();
}

void UpdateCheckJob::start() {
    worker_.start([this] {
        UpdateCheckResult result;
        try {
            result.release = fetch_latest_release(request_.timeout_seconds, request_.lang,
                                                  request_.include_prereleases, request_.api_url, &cancel_requested_);
        } catch (const UpdateCheckError& error) {
            result.message = error.what();
        } catch (const std::exception& error) {
            LOG_ERROR("Erreur inattendue pendant la recherche de mise à jour : {}", error.what());
            result.message = _translate("Unable to check for updates.");
        }
        // Called outside the try block, so its own exceptions are not reported as a failed lookup;
        // one that escaped would end the program.
        if (on_done_) on_done_(std::move(result));
    });
}

InstallerDownloadJob::InstallerDownloadJob(ReleaseInfo release, DownloadProgress on_progress, Done on_done,
                                           int timeout_seconds)
    : release_(std::move(release)),
      on_progress_(std::move(on_progress)),
      on_done_(std::move(on_done)),
      timeout_seconds_(timeout_seconds) {}

InstallerDownloadJob::~InstallerDownloadJob() {
    cancel();
    worker_.join();
}

void InstallerDownloadJob::start() {
    worker_.start([this] {
        InstallerDownloadOutcome outcome;
        try {
            outcome.result = download_release_installer(release_, on_progress_, timeout_seconds_, &cancel_requested_);
        } catch (const UpdateDownloadError& error) {
            outcome.kind = error.download_kind();
            outcome.message = error.what();
        } catch (const std::exception& error) {
            LOG_ERROR("Erreur inattendue pendant le téléchargement de la mise à jour : {}", error.what());
            // `kind` is left at its default here, since only UpdateDownloadError carries one.
            outcome.message = _translate("Unexpected error while downloading the update.");
        }
        if (on_done_) on_done_(std::move(outcome));
    });
}

}  // namespace tovrelle
