// How a merge joins its inputs, and its ffmpeg command. The encoder
// arguments come from the builders every conversion uses.
#include <algorithm>
#include <tuple>

#include "core/base/logger.h"
#include "core/base/utf8_path.h"
#include "core/base/value_reading.h"
#include "core/convert/conversion_command.h"
#include "core/merge/merge_task.h"

namespace tovrelle {
namespace {

constexpr const char* MERGED_AUDIO_LABEL = "[merged]";

bool is_audiobook(const std::string& target_format) { return target_format == "m4b"; }


// What the concat demuxer needs to be equal from one input to the next: it
// keeps the first input's decoder and stream parameters for all of them,
// and hands each later packet to the stream of the same index.
using AudioShape = std::tuple<int, std::string, int, int, std::string>;

std::vector<AudioShape> audio_shape(const MediaMetadata& item) {
    std::vector<AudioShape> shape;
    for (const MediaTrack& track : item.audio_tracks)
        shape.emplace_back(track.index, track.codec_name, track.sample_rate, track.channels, track.channel_layout);
    return shape;
}

std::string file_name_of(const MediaMetadata& item) { return path_to_utf8(utf8_to_path(item.full_path).filename()); }

// Rate the loudness filter's output goes back to when the user keeps the
// source's rate (the filter itself works at 192 kHz): the first input's,
// which the joined stream has.
int first_input_rate(const std::vector<MediaMetadata>& inputs) {
    if (inputs.empty()) return 0;
    const auto track = inputs.front().get_default_audio_track();
    return track ? track->sample_rate : 0;
}

}  // namespace

MergeJoin choose_merge_join(const std::vector<MediaMetadata>& inputs, const std::string& target_format,
                            const Json& settings) {
    // Items nothing is known of (never probed) cannot be compared: they are
    // left to the demuxer, as they always were.
    const MediaMetadata* reference = nullptr;
    const MediaMetadata* different = nullptr;
    for (const MediaMetadata& item : inputs) {
        if (item.audio_tracks.empty()) continue;
        if (!reference) {
            reference = &item;
        } else if (audio_shape(item) != audio_shape(*reference)) {
            different = &item;
            break;
        }
    }
    if (!different) return MergeJoin::concat_demuxer;

    const Placeholders names = {{"name", file_name_of(*different)}, {"first", file_name_of(*reference)}};
    if (copies_audio(read_format_settings(settings))) {
        throw MergeError(_translatef("These files cannot be joined without re-encoding: the audio of {name} "
                                     "(codec, sample rate, channels or stream order) differs from that of {first}. "
                                     "Choose Re-encode in the audio settings to merge them.",
                                     names));
    }
    if (is_video_container_output(target_format)) {
        throw MergeError(_translatef("These videos cannot be merged: the audio of {name} (codec, sample rate, "
                                     "channels or stream order) differs from that of {first}. Convert them to one "
                                     "format first.",
                                     names));
    }
    LOG_INFO("Fusion : formats audio différents ({} / {}), jonction par le filtre concat.", file_name_of(*reference),
             file_name_of(*different));
    return MergeJoin::concat_filter;
}

bool merge_needs_metadata_file(const std::string& target_format, const Json& settings) {
    return is_audiobook(target_format) || read_flag_member(settings, "preserve_metadata");
}

ArgumentList build_merge_command(const std::vector<MediaMetadata>& inputs, const std::string& target_format,
                                 const Json& job_settings, MergeJoin join, const MergeCommandFiles& files) {
    const FormatSettings settings = read_format_settings(job_settings);
    const bool filter = join == MergeJoin::concat_filter;
    ArgumentList args = {path_to_utf8(files.ffmpeg), "-y"};
    // Transport streams start with timestamps of their own; joined, they
    // need new ones.
    const auto transport = [](const MediaMetadata& item) { return is_transport_stream(utf8_to_path(item.full_path)); };
    if (filter) {
        for (const MediaMetadata& item : inputs) {
            if (transport(item)) args.insert(args.end(), {"-fflags", "+genpts"});
            args.insert(args.end(), {"-i", converter_path_argument(utf8_to_path(item.full_path))});
        }
    } else {
        if (std::any_of(inputs.begin(), inputs.end(), transport)) args.insert(args.end(), {"-fflags", "+genpts"});
        args.insert(args.end(), {"-f", "concat", "-safe", "0", "-i", converter_path_argument(files.concat_list)});
    }
    const std::string metadata_input = std::to_string(filter ? inputs.size() : 1);
    if (files.metadata_file) args.insert(args.end(), {"-i", converter_path_argument(*files.metadata_file)});

    const bool copy = copies_audio(settings);
    const bool normalize = !copy && settings.audio_normalize_streaming.value_or(false);
    if (filter) {
        std::string graph;
        for (size_t i = 0; i < inputs.size(); ++i) graph += "[" + std::to_string(i) + ":a:0]";
        graph += "concat=n=" + std::to_string(inputs.size()) + ":v=0:a=1";
        // A stream out of a filter graph takes no second filter: the
        // loudness filter goes into the graph.
        if (normalize) graph += std::string(",") + STREAMING_LOUDNORM_FILTER;
        args.insert(args.end(), {"-filter_complex", graph + MERGED_AUDIO_LABEL, "-map", MERGED_AUDIO_LABEL});
    }

    const auto append_audio = [&] {
        if (copy) {
            args.insert(args.end(), {"-c:a", "copy"});
            return;
        }
        const std::string codec_key = resolve_audio_codec_key(target_format, settings);
        apply_common_audio_options(args, settings);
        apply_audio_codec_args(args, codec_key, settings);
        if (!normalize) return;
        if (!filter) args.insert(args.end(), {"-filter:a", STREAMING_LOUDNORM_FILTER});
        const int rate = keeps_source_sample_rate(settings) ? encoder_sample_rate(codec_key, first_input_rate(inputs)) : 0;
        if (rate > 0) args.insert(args.end(), {"-ar", std::to_string(rate)});
    };
    if (is_video_container_output(target_format)) {
        apply_video_codec_args(args, settings);
        append_audio();
    } else {
        append_audio();
        args.push_back("-vn");
    }

    if (is_audiobook(target_format)) {
        if (!filter) args.insert(args.end(), {"-map", "0:a"});
        args.insert(args.end(), {"-map_chapters", metadata_input});
    }
    if (files.metadata_file) {
        // The output's tags are the metadata file's: the first input's when
        // they are kept (the concat demuxer carries none of its inputs'),
        // else none.
        args.insert(args.end(), {"-map_metadata", metadata_input});
    } else if (filter) {
        // Read directly, the first input would lend the output its tags and
        // chapters, which a join through the demuxer never has. ("-1" would
        // also empty the titles of mapped chapters: only used with none.)
        args.insert(args.end(), {"-map_metadata", "-1", "-map_chapters", "-1"});
    }

    ConversionCommandInputs output;
    output.target_format = target_format;
    output.settings = &job_settings;
    output.output_path = files.output;
    append_output(output, args);
    return args;
}

}  // namespace tovrelle
