// ConversionTask: construction and the inputs of its converter command.
#include "core/convert/conversion.h"

#include <algorithm>

#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "core/formats/format_facts.h"

namespace tovrelle {

// Delegates to the path constructor, then adds what only a probed item knows. The duration is set
// again here because the item's length, or that of the overriding input, becomes the base value.
ConversionTask::ConversionTask(const MediaMetadata& item, std::string target_format, Json settings,
                               ConversionOptions options)
    : ConversionTask(std::filesystem::path(item.full_path), std::move(target_format), std::move(settings),
                     std::move(options)) {
    meta_ = item;
    duration_ = reads_other_file_ ? other_file_seconds_ : item.duration;
    // A clip with a valid end decides the length over either base value: 60000 to 245500 ms gives
    // 185.5 seconds.
    if (clip_ && clip_->end_ms && *clip_->end_ms > clip_->start_ms) {
        duration_ = static_cast<double>(*clip_->end_ms - clip_->start_ms) / 1000.0;
    }
}

// The overriding input is compared with input_path before it counts as another file, so an
// override naming the same path changes nothing. It is only read here, not moved from, as two
// members depend on it.
ConversionTask::ConversionTask(const std::filesystem::path& input_path, std::string target_format, Json settings,
                               ConversionOptions options)
    : input_path_(options.input_path_override.empty() ? input_path : options.input_path_override),
      clip_(options.clip),
      reads_other_file_(!options.input_path_override.empty() && options.input_path_override != input_path),
      other_file_seconds_(options.input_seconds),
      extra_tags_(std::move(options.extra_tags)),
      target_format_(std::move(target_format)),
      settings_(std::move(settings)),
      custom_output_dir_(std::move(options.output_dir)),
      given_output_path_(std::move(options.output_path)),
      ffmpeg_exe_(get_ffmpeg_path()),
      ffprobe_exe_(get_ffprobe_path()) {
    // With a bare path only a closed clip gives a length; otherwise duration_ stays 0.
    if (clip_ && clip_->end_ms && *clip_->end_ms > clip_->start_ms) {
        duration_ = static_cast<double>(*clip_->end_ms - clip_->start_ms) / 1000.0;
    }
    LOG_DEBUG("Tâche de conversion : {} -> {}", path_to_utf8(input_path_), target_format_);
}

ConversionTask::~ConversionTask() = default;

bool ConversionTask::is_image_target() const { return is_format_of_kind(target_format_, FormatKind::image); }

std::filesystem::path ConversionTask::output_path() const {
    if (!given_output_path_.empty()) return given_output_path_;
    return build_output_path(input_path_, target_format_, custom_output_dir_);
}

// Prefers the converter's own line; an error of another type, or one with an empty reason, gets
// the base class's text.
std::string ConversionTask::failure_reason(const TovrelleError& error) const {
    if (const auto* conversion = dynamic_cast<const ConversionError*>(&error); conversion && !conversion->reason().empty())
        return conversion->reason();
    return LongTask::failure_reason(error);
}

std::vector<std::string> ConversionTask::build_command(bool drop_cover) const {
    return plan_conversion_command(command_inputs(drop_cover)).args;
}

// Plans the whole command again rather than remembering a flag, so the answer matches
// build_command for the same drop_cover.
bool ConversionTask::copies_source_cover(bool drop_cover) const {
    return plan_conversion_command(command_inputs(drop_cover)).copied_cover;
}

// item, settings and extra_tags point into this task, so the returned inputs must not outlive it
// or be used across a change to those members. A task made from a bare path gives a null item.
ConversionCommandInputs ConversionTask::command_inputs(bool drop_cover) const {
    ConversionCommandInputs in;
    in.item = meta_ ? &*meta_ : nullptr;
    in.input_path = input_path_;
    in.output_path = output_path();
    in.ffmpeg_program = ffmpeg_exe_;
    in.target_format = target_format_;
    in.settings = &settings_;
    in.clip = clip_;
    in.extra_tags = &extra_tags_;
    in.drop_cover = drop_cover;
    return in;
}

std::vector<std::string> ConversionTask::build_image_command() const {
    return plan_image_command(command_inputs(false));
}

}  // namespace tovrelle
