#pragma once
// An in-place retag of several files on one worker thread of its own: each
// file gets its own record (its numbers read from its name when asked), the
// files are rewritten one after another, and a failed file never stops the
// others. The owner is told once, from the worker, when all are done; the
// run joins its thread when destroyed.
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/media/item_choices.h"
#include "core/media/probe.h"

namespace tovrelle {

struct RetagFailure {
    std::string path;     // the item's full path
    std::string name;     // its file name, as the user reads it
    std::string message;  // translated
};

// What a file's new report says of what the retag changed.
struct ReprobedFacts {
    Json format_tags = Json::object();
    bool has_cover_art = false;
};

struct RetagOutcome {
    std::vector<std::string> paths;  // every file of the run, in order
    std::vector<RetagFailure> failures;
    // By path: files read again after their turn; a file whose new report
    // could not be read is absent and keeps its old facts.
    std::map<std::string, ReprobedFacts> reprobed;
};

class RetagRun {
public:
    using Finished = std::function<void(RetagOutcome)>;
    // Rewrites one file; throws on failure; gives up when `abandoned` turns
    // true. The default runs a MetadataRetagTask.
    using RewriteFile =
        std::function<void(const MediaMetadata&, const MetadataOverrides&, const std::function<bool()>& abandoned)>;

    // With a prober, each file is read again on the worker after its turn
    // (failed files too), so the window never waits on ffprobe.
    RetagRun(std::vector<MediaMetadata> items, MetadataOverrides shared, std::string autodetect_kind,
             Finished on_finished, RewriteFile rewrite_file = {}, std::optional<FileProber> prober = std::nullopt);
    // Files not yet begun are left alone and ffmpeg is stopped on the file
    // being rewritten (its source is only replaced once ffmpeg has
    // finished), so a window closing never waits for a long file.
    ~RetagRun();
    RetagRun(const RetagRun&) = delete;
    RetagRun& operator=(const RetagRun&) = delete;

    // Starts the worker; `on_finished` is called on it once every file is done.
    void start();

private:
    void _run();

    std::vector<MediaMetadata> items_;
    MetadataOverrides shared_;
    std::string autodetect_kind_;
    Finished on_finished_;
    RewriteFile rewrite_file_;
    std::optional<FileProber> prober_;
    std::atomic<bool> abandoned_{false};
    std::thread worker_;
};

}  // namespace tovrelle
