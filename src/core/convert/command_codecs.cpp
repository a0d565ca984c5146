// Builder: the audio encoder with its loudness filter, the video and
// subtitle encoders.
#include "core/base/logger.h"
#include "core/convert/conversion_command.h"

namespace tovrelle {

// Relies on has_mapping, mapped_audio and mapped_audio_rates, so append_stream_mapping has to run
// first.
void append_audio_codecs(const ConversionCommandInputs& in, const ConversionCommandChoices& choices,
                         ConversionCommand& command) {
    auto& args = command.args;
    const FormatSettings settings = read_format_settings(*in.settings);
    // A copied stream is never decoded, and ffmpeg refuses a filter on it, so copying ends here
    // with no encoder, loudness or rate options.
    if (copies_audio(settings)) {
        args.insert(args.end(), {"-c:a", "copy"});
        return;
    }
    const std::string codec_key = resolve_audio_codec_key(in.target_format, settings);
    apply_common_audio_options(args, settings);
    apply_audio_codec_args(args, codec_key, settings);
    if (!settings.audio_normalize_streaming.value_or(false)) return;
    // The loudness filter resamples to 192 kHz; with the rate left as the
    // source's, each stream goes back to its source's rate.
    const bool keep_rate = keeps_source_sample_rate(settings);
    // Explicitly mapped streams each get their own filter and rate, since their source rates may
    // differ: two tracks give "-filter:a:0" and "-filter:a:1".
    if (!choices.audio_output && command.has_mapping) {
        for (size_t i = 0; i < command.mapped_audio; ++i) {
            args.insert(args.end(), {"-filter:a:" + std::to_string(i), STREAMING_LOUDNORM_FILTER});
            // A rate of 0 writes no "-ar", which leaves the choice to ffmpeg.
            const int rate = keep_rate ? encoder_sample_rate(codec_key, command.mapped_audio_rates[i]) : 0;
            if (rate > 0) args.insert(args.end(), {"-ar:a:" + std::to_string(i), std::to_string(rate)});
        }
        LOG_INFO("Normalisation du volume appliquée à {} flux audio", command.mapped_audio);
    } else {
        args.insert(args.end(), {"-filter:a", STREAMING_LOUDNORM_FILTER});
        // Without a probed item the source rate is unknown and passed on as 0.
        const int source_rate = in.item ? source_audio_rate(*in.item, choices.video_to_audio) : 0;
        const int rate = keep_rate ? encoder_sample_rate(codec_key, source_rate) : 0;
        if (rate > 0) args.insert(args.end(), {"-ar", std::to_string(rate)});
        LOG_INFO("Normalisation du volume appliquée");
    }
}

void append_video_codecs(const ConversionCommandInputs& in, ConversionCommand& command) {
    apply_video_codec_args(command.args, read_format_settings(*in.settings));
    // subtitle_codecs was filled in the order of the subtitle maps, so i is also the subtitle's
    // number in the output.
    for (size_t i = 0; i < command.subtitle_codecs.size(); ++i) {
        command.args.insert(command.args.end(), {"-c:s:" + std::to_string(i), command.subtitle_codecs[i]});
    }
}

}  // namespace tovrelle
