// Builder: the tags written into the output, and an audio output's picture.
#include "core/base/value_reading.h"
#include "core/convert/conversion_command.h"
#include "core/media/metadata_edit.h"

namespace tovrelle {

void append_metadata(const ConversionCommandInputs& in, const ConversionCommandChoices& choices,
                     ConversionCommand& command) {
    auto& args = command.args;
    bool preserved = false;
    if (in.clip) {
        // A clip carries its own tags (the cue track's), never the whole file's.
        // The converter copies the source's tags by default; an embedded cue
        // sheet among them describes the whole album and would make each
        // track offer to be split again, so it is cleared.
        args.insert(args.end(), {"-metadata", "cuesheet="});
        if (in.extra_tags && in.extra_tags->is_object() && !in.extra_tags->empty()) {
            const auto tag_args = build_tag_metadata_args(*in.extra_tags);
            args.insert(args.end(), tag_args.begin(), tag_args.end());
        }
    } else {
        preserved = apply_metadata_preservation(args, *in.settings);
        if (!choices.overrides.empty()) {
            if (!preserved) {
                args.insert(args.end(), {"-map_metadata", "0", "-map_chapters", "0"});
                preserved = true;
            }
            const auto tag_args = build_tag_metadata_args(tags_to_json(choices.overrides));
            args.insert(args.end(), tag_args.begin(), tag_args.end());
        }
        // An audiobook always keeps the source's chapters.
        if (in.target_format == "m4b" && !preserved) {
            args.insert(args.end(), {"-map_metadata", "0", "-map_chapters", "0"});
            preserved = true;
        }
    }
    command.preserved_metadata = preserved;
}

void append_cover_stream(const ConversionCommandInputs& in, const ConversionCommandChoices& choices,
                         ConversionCommand& command) {
    auto& args = command.args;
    if (choices.cover_replace) {
        args.insert(args.end(), {"-c:v", "copy"});
        const auto cover_args = cover_stream_args(0);
        args.insert(args.end(), cover_args.begin(), cover_args.end());
    } else if ((command.preserved_metadata || (in.clip && in.item && in.item->has_cover_art)) &&
               can_carry_cover_art(in.target_format) && !choices.video_to_audio && !choices.cover_removal &&
               !in.drop_cover) {
        // A clip (a cue track, a kept piece) keeps the source's cover too.
        args.insert(args.end(), {"-c:v", "copy"});
        command.copied_cover = true;
    } else {
        args.push_back("-vn");
    }
}

}  // namespace tovrelle
