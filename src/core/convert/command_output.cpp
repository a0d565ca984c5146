// Builder: encoder threads, the muxer where the extension does not name it, the output.
#include "core/convert/conversion_command.h"
#include "core/formats/format_facts.h"

namespace tovrelle {

void append_output(const ConversionCommandInputs& in, ArgumentList& args) {
    if (const auto threads = parse_ffmpeg_threads(*in.settings)) args.insert(args.end(), {"-threads", std::to_string(*threads)});
    if (const FormatFacts* facts = find_format_facts(in.target_format); facts && !facts->muxer.empty()) {
        args.insert(args.end(), {"-f", std::string(facts->muxer)});
    }
    args.push_back(converter_path_argument(in.output_path));
}

}  // namespace tovrelle
