#pragma once
// Shared by the batch tests: a recorder of the manager's three callbacks,
// job settings as the window builds them, album items built the way the
// prober builds them from a .cue file, and reading generated outputs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "file_bytes.h"
#include "core/batch/batch_manager.h"
#include "core/cue/cue.h"
#include "core/formats/formatting.h"
#include "core/media/probe.h"
#include "test_media.h"

namespace tovrelle::test {

// One call of the manager's callbacks: `kind` says which record is set.
struct BatchEvent {
    enum class Kind { job, batch, complete };
    Kind kind;
    JobUpdate job;
    BatchSummary batch;
    BatchCompletion complete;
    std::thread::id thread;
};

// Every record the manager sends, in the order the callbacks were entered.
class BatchEventLog {
public:
    JobUpdateCallback job_callback() {
        return [this](const JobUpdate& update) { record({BatchEvent::Kind::job, update, {}, {}, {}}); };
    }
    BatchUpdateCallback batch_callback() {
        return [this](const BatchSummary& summary) { record({BatchEvent::Kind::batch, {}, summary, {}, {}}); };
    }
    BatchCompleteCallback complete_callback() {
        return [this](const BatchCompletion& completion) {
            record({BatchEvent::Kind::complete, {}, {}, completion, {}});
        };
    }

    // The records of every event of one kind, in the order they came.
    template <class Record>
    std::vector<Record> of_kind(BatchEvent::Kind kind, Record BatchEvent::*record) const {
        std::vector<Record> found;
        for (const auto& event : events())
            if (event.kind == kind) found.push_back(event.*record);
        return found;
    }

    std::vector<BatchEvent> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    std::vector<JobUpdate> job_updates() const { return of_kind(BatchEvent::Kind::job, &BatchEvent::job); }

    std::vector<JobUpdate> job_updates(int index) const {
        std::vector<JobUpdate> found;
        for (const auto& update : job_updates())
            if (update.index == index) found.push_back(update);
        return found;
    }

    std::vector<BatchSummary> summaries() const { return of_kind(BatchEvent::Kind::batch, &BatchEvent::batch); }

    std::vector<BatchCompletion> completions() const {
        return of_kind(BatchEvent::Kind::complete, &BatchEvent::complete);
    }

    // Waits until `ready(events)` holds; false when `timeout` passed first.
    bool wait_until(const std::function<bool(const std::vector<BatchEvent>&)>& ready,
                    std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return ready(events_); });
    }

private:
    void record(BatchEvent event) {
        event.thread = std::this_thread::get_id();
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<BatchEvent> events_;
};

// The item a .cue file becomes: its sheet read, its audio image found and
// probed, the track ends completed from the image's duration.
inline MediaMetadata album_item(const std::filesystem::path& cue_path) {
    MediaMetadata item(std::filesystem::absolute(cue_path).string());
    auto sheet = std::make_shared<CueSheet>(load_cue_file(item.full_path));
    const std::string audio = resolve_cue_audio(item.full_path, sheet->audio_ref);
    if (audio.empty()) throw std::runtime_error("no audio image beside " + item.full_path);
    const MediaMetadata probed = FileProber().analyze(audio);
    item.duration = probed.duration;
    item.audio_codec = probed.audio_codec;
    item.audio_tracks = probed.audio_tracks;
    item.source_format_name = probed.source_format_name;
    sheet->audio_ref = audio;
    finalize_tracks(sheet->tracks, std::llround(probed.duration * 1000.0));
    item.cue_sheet = sheet;
    return item;
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    testing::write_file_bytes(path, text);
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The container tag `key` as ffprobe reports it, whatever the case of its name.
inline std::string report_tag(const Json& report, const std::string& key) {
    if (!report.contains("format") || !report["format"].contains("tags")) return {};
    for (const auto& [name, value] : report["format"]["tags"].items()) {
        std::string lowered = name;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (lowered == key && value.is_string()) return value.get<std::string>();
    }
    return {};
}

}  // namespace tovrelle::test
