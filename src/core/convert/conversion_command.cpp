/*
 * Turns the inputs of one conversion into a complete ffmpeg argument list. The choices are derived
 * once, then the builders append in turn to one shared ConversionCommand, where earlier ones leave
 * facts for later ones.
 */
#include "core/convert/conversion_command.h"

#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "core/media/metadata_edit.h"

namespace tovrelle {

std::string converter_path_argument(const std::filesystem::path& path) {
    // The error code keeps a failed lookup from throwing; the path is then passed on as given.
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return path_to_utf8(ec ? path : absolute);
}

ConversionCommandChoices ConversionCommandChoices::from(const ConversionCommandInputs& in) {
    ConversionCommandChoices choices;
    choices.audio_output = !is_video_container_output(in.target_format);
    if (in.item) choices.overrides = in.item->choices.metadata_overrides;
    const std::string& cover_action = choices.overrides.cover.action;
    choices.cover_path = choices.overrides.cover.path;
    // A replacement that fails one of these conditions is ignored without an error.
    choices.cover_replace = cover_action == COVER_ACTION_REPLACE && choices.audio_output &&
                            can_carry_cover_art(in.target_format) && !choices.cover_path.empty();
    choices.cover_removal = cover_action == COVER_ACTION_REMOVE;
    choices.video_to_audio = in.item && in.item->has_video && choices.audio_output;
    // An end at or before the start counts as no end, so no "-t" is written for 5000 to 5000.
    choices.has_clip_end = in.clip && in.clip->end_ms && *in.clip->end_ms > in.clip->start_ms;
    return choices;
}

ConversionCommand plan_conversion_command(const ConversionCommandInputs& in) {
    const auto choices = ConversionCommandChoices::from(in);
    ConversionCommand command;
    append_input_and_clip(in, choices, command);
    append_stream_mapping(in, choices, command);
    // Must precede append_cover_stream, which reads preserved_metadata.
    append_metadata(in, choices, command);
    append_audio_codecs(in, choices, command);
    if (choices.audio_output) {
        append_cover_stream(in, choices, command);
    } else {
        append_video_codecs(in, command);
    }
    append_output(in, command.args);
    return command;
}

}  // namespace tovrelle
