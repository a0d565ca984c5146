// Builder: the program, the input (and a replacing cover) and the clip.
#include "core/convert/conversion_command.h"
#include "core/convert/conversion_naming.h"
#include "core/base/utf8_path.h"

namespace tovrelle {

void append_input_and_clip(const ConversionCommandInputs& in, const ConversionCommandChoices& choices,
                           ConversionCommand& command) {
    auto& args = command.args;
    const auto append = [&](std::initializer_list<std::string> parts) { args.insert(args.end(), parts); };
    append({path_to_utf8(in.ffmpeg_program), "-y"});
    // Transport streams often lack timestamps at the start; let ffmpeg make them.
    if (is_transport_stream(in.input_path)) append({"-fflags", "+genpts"});
    // Before "-i": seek in the input rather than decode up to the start.
    if (in.clip) append({"-ss", _format_ffmpeg_time(static_cast<double>(in.clip->start_ms))});
    const auto literal_input = literal_image_input_args(in.input_path, in.item ? in.item->source_format_name : "");
    args.insert(args.end(), literal_input.begin(), literal_input.end());
    append({"-i", converter_path_argument(in.input_path)});
    if (choices.cover_replace) {
        const auto cover = utf8_to_path(choices.cover_path);
        const auto literal_cover = literal_image_input_args(cover, "");
        args.insert(args.end(), literal_cover.begin(), literal_cover.end());
        append({"-i", converter_path_argument(cover)});
    }
    if (choices.has_clip_end) {
        append({"-t", _format_ffmpeg_time(static_cast<double>(*in.clip->end_ms - in.clip->start_ms))});
    }
}

}  // namespace tovrelle
