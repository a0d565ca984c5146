/*
 * Rewrites the tags of several files on a single worker thread. start() launches _run(), which
 * takes the items in order, builds a record for each from the shared overrides, passes it to the
 * rewrite function and, given a prober, reads the file again. Results gather in an outcome local
 * to the worker, moved to the owner's callback at the end. While the worker runs, abandoned_ is
 * the one member both threads use to signal, hence its atomic type.
 */
#include "core/metadata/retag_run.h"

#include <exception>
#include <utility>

#include "core/base/logger.h"
#include "core/media/metadata_edit.h"
#include "core/metadata/metadata_retag.h"
#include "platform/threads.h"

namespace tovrelle {

RetagRun::RetagRun(std::vector<MediaMetadata> items, MetadataOverrides shared, std::string autodetect_kind,
                   Finished on_finished, RewriteFile rewrite_file, std::optional<FileProber> prober)
    : items_(std::move(items)),
      shared_(std::move(shared)),
      autodetect_kind_(std::move(autodetect_kind)),
      on_finished_(std::move(on_finished)),
      rewrite_file_(std::move(rewrite_file)),
      prober_(std::move(prober)) {
    if (!rewrite_file_) {
        rewrite_file_ = [](const MediaMetadata& item, const MetadataOverrides& record,
                           const std::function<bool()>& abandoned) {
            MetadataRetagTask task(item, record);
            task.stop_when(abandoned);
            task.run();
        };
    }
}

RetagRun::~RetagRun() {
    // Set before the join: without it the join would wait for all the remaining files.
    abandoned_ = true;
    if (worker_.joinable()) worker_.join();
}

void RetagRun::start() {
    // A finished thread stays joinable until joined, so an object makes one run at most.
    if (worker_.joinable()) return;
    worker_ = std::thread([this] { _run(); });
}

void RetagRun::_run() {
    platform::name_current_thread("retag");
    RetagOutcome outcome;
    for (const MediaMetadata& item : items_) {
        if (abandoned_) break;
        // Noted before the rewrite, so a failed file appears both here and in the failures.
        outcome.paths.push_back(item.full_path);
        try {
            rewrite_file_(item, overrides_for_item(shared_, item, autodetect_kind_), [this] { return abandoned_.load(); });
        } catch (const std::exception& error) {
            // The task's own failures are translated; a system error (a folder
            // that cannot be written, a file held by another program) carries
            // the system's words, which still name the reason.
            LOG_ERROR("Échec de la réécriture des étiquettes sur place : {} ({})", error.what(), item.full_path);
            outcome.failures.push_back({item.full_path, item.filename, error.what()});
        }
        if (!prober_ || abandoned_) continue;
        const MediaMetadata fresh = prober_->analyze(item.full_path);
        if (!fresh.probe_error.empty()) {
            LOG_WARNING("Nouvelle analyse après la réécriture des étiquettes impossible : {} ({})", fresh.probe_error, item.full_path);
            continue;
        }
        outcome.reprobed[item.full_path] = {fresh.format_tags, fresh.has_cover_art};
    }
    // Also reached after an abandoned run, with a partial outcome, while the destructor waits in
    // its join.
    if (on_finished_) on_finished_(std::move(outcome));
}

}  // namespace tovrelle
