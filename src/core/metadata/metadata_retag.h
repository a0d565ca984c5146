#pragma once
// Writes tags and a cover into an existing file without re-encoding it: every
// stream is copied into a new file beside the source, which replaces the
// source only once ffmpeg has succeeded and only if the source is still the
// file ffmpeg read (a file the user saved or deleted meanwhile is left as
// the user left it). A link is followed to the file it names; a file with
// other hard links is rewritten in itself. Whatever fails, the source keeps
// its bytes and no temporary file stays behind.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/base/errors.h"
#include "core/convert/long_task.h"
#include "core/media/probe.h"

namespace tovrelle {

// A file that could not be re-tagged; the message is translated and names
// the reason (file gone, ffmpeg's error lines, a time-out, a folder that
// cannot be written).
class MetadataRetagError : public TovrelleError {
public:
    explicit MetadataRetagError(const std::string& message, ErrorKind kind = ErrorKind::failed)
        : TovrelleError(message, kind) {}
};

inline constexpr const char* RETAG_TEMPORARY_PREFIX = "tovrelle_retag_";

class MetadataRetagTask final : public LongTask {
public:
    // `overrides` is the record to write, already holding the file's own
    // detected numbers. Runs nothing.
    MetadataRetagTask(MediaMetadata meta, MetadataOverrides overrides);

    // Rewrites the file; blocks until ffmpeg ends (at most the time limit).
    // Throws MetadataRetagError. A record with nothing to apply writes nothing.
    // Call from a worker thread. ffmpeg copies streams, so it tells no
    // progress worth a percentage.
    void run(const ProgressCallback& progress = {}, const StopCheckCallback& stop_check = {}) override;
    // Kills ffmpeg, which removes its file: the source is only replaced
    // after ffmpeg has finished.
    void stop() override;

    // The ffmpeg arguments that write `output` (program first).
    std::vector<std::string> build_command(const std::string& output_path) const;

    // Asked while ffmpeg runs; true kills it, removes its file and fails the
    // task as stopped. Safe at any moment: the source is only replaced after
    // ffmpeg has finished.
    void stop_when(std::function<bool()> check) { stop_check_ = std::move(check); }

    // Only tests shorten it.
    void set_time_limit(std::chrono::milliseconds limit) { time_limit_ = limit; }

    static constexpr std::chrono::seconds TIME_LIMIT{120};

private:
    bool _can_change_cover() const;
    std::vector<std::string> _build_command(const std::string& input_path, const std::string& output_path) const;

    MediaMetadata meta_;
    MetadataOverrides overrides_;
    std::string ffmpeg_path_;
    ConverterSlot slot_;
    std::chrono::milliseconds time_limit_ = TIME_LIMIT;
    std::function<bool()> stop_check_;
};

}  // namespace tovrelle
