// Builder: which source streams go into the output, with their language,
// title and disposition flags.
#include "core/base/logger.h"
#include "core/base/text_utils.h"
#include "core/base/utf8_path.h"
#include "core/convert/conversion.h"
#include "core/convert/conversion_command.h"
#include "core/media/track_settings.h"

namespace tovrelle {

namespace {

// Gives the letter of an ffmpeg stream specifier. Whatever is neither video nor audio counts as a
// subtitle, which suits the three types the mapping loop passes.
char type_letter(const std::string& track_type) {
    if (track_type == TRACK_TYPE_VIDEO) return 'v';
    if (track_type == TRACK_TYPE_AUDIO) return 'a';
    return 's';
}

// Maps the kept tracks grouped by type and records in the command what the codec builders need
// later: the subtitle encoders, the audio rates and the stream counts. Needs a probed item.
void append_container_mapping(const ConversionCommandInputs& in, ConversionCommand& command) {
    const MediaMetadata& item = *in.item;
    auto& args = command.args;
    const std::string name = path_to_utf8(in.input_path.filename());
    const TrackSettings track_settings = get_effective_track_settings(item);
    // Checked before any map is written: a video container without a picture stream is refused,
    // whatever other tracks are kept.
    if (get_kept_track_entries(track_settings, TRACK_TYPE_VIDEO).empty()) {
        throw ConversionError(_translatef("No video track selected for {name}", {{"name", name}}));
    }
    if (item.choices.track_settings) {
        LOG_INFO("Réglages de pistes de l'utilisateur utilisés pour {}", name);
    } else {
        LOG_INFO("Réglages de pistes par défaut utilisés pour {}", name);
    }

    for (const std::string track_type : {TRACK_TYPE_VIDEO, TRACK_TYPE_AUDIO, TRACK_TYPE_SUBTITLE}) {
        TrackEntries kept = get_kept_track_entries(track_settings, track_type);
        // Subtitles the container cannot carry are dropped before numbering, so output indexes
        // stay without gaps and match subtitle_codecs. For an mp4 that keeps subrip,
        // hdmv_pgs_subtitle and ass, the middle one is left out, subtitle_codecs holds mov_text
        // twice, and the streams become s:0 and s:1.
        if (track_type == TRACK_TYPE_SUBTITLE) {
            TrackEntries carried;
            for (const auto& entry : kept) {
                const std::string codec = to_lower_ascii(entry.codec_name);
                const std::string encoder = subtitle_output_codec(in.target_format, codec);
                if (encoder.empty()) {
                    LOG_WARNING("Sous-titre {} ignoré : incompatible avec le conteneur {}", codec, in.target_format);
                    continue;
                }
                if (encoder != "copy") LOG_INFO("Sous-titre {} converti en {}", codec, encoder);
                command.subtitle_codecs.push_back(encoder);
                carried.push_back(entry);
            }
            kept = std::move(carried);
        }
        const char letter = type_letter(track_type);
        // Restarts for each type, because ffmpeg numbers the streams in a specifier such as "a:1"
        // within their own type.
        size_t output_index = 0;
        for (const auto& entry : kept) {
            // Two numberings meet here: "-map" takes the stream's index in the source file, the
            // specifier its place in the output. A second kept audio track at source index 3 is
            // mapped as "0:3" and described as "a:1".
            const std::string stream = std::string(1, letter) + ":" + std::to_string(output_index);
            const int original_index = entry.original_index;
            args.insert(args.end(), {"-map", "0:" + std::to_string(original_index)});
            const std::string& language = entry.language;
            // "und" is the code for an undetermined language, so it is treated like no language.
            if (!language.empty() && language != "und") {
                args.insert(args.end(), {"-metadata:s:" + stream, "language=" + language});
            }
            const std::string& title = entry.title;
            if (!title.empty()) args.insert(args.end(), {"-metadata:s:" + stream, "title=" + title});
            // Joins the flags that are on, such as "default+forced". With none on, "0" is written
            // explicitly, since ffmpeg would otherwise carry over the source stream's disposition.
            std::string flags;
            for (const auto& flag : entry.dispositions) {
                if (!flag.on) continue;
                if (!flags.empty()) flags += '+';
                flags += flag.name;
            }
            args.insert(args.end(), {"-disposition:" + stream, flags.empty() ? "0" : flags});
            if (track_type == TRACK_TYPE_AUDIO) {
                const auto source = item.get_audio_track_by_index(original_index);
                // A track that is not found still adds a 0, so the list keeps one entry per mapped
                // audio stream; append_audio_codecs reads it by output index.
                command.mapped_audio_rates.push_back(source ? source->sample_rate : 0);
            }
            ++output_index;
        }
        if (track_type == TRACK_TYPE_AUDIO) command.mapped_audio = output_index;
        if (track_type == TRACK_TYPE_SUBTITLE) command.mapped_subtitles = output_index;
    }
    // Set even when no audio was kept: append_audio_codecs then loops over zero streams instead of
    // writing a filter for an output without sound.
    command.has_mapping = true;
}

// Picks the one audio stream of a video that goes into an audio output: the user's choice if it
// still exists, otherwise the default track. The reason text is only for the log.
void append_extraction_track(const ConversionCommandInputs& in, ArgumentList& args) {
    const MediaMetadata& item = *in.item;
    std::optional<MediaTrack> track;
    std::string reason;
    if (item.choices.audio_extract_track) {
        const auto wanted = item.choices.audio_extract_track->original_index;
        if (wanted) track = item.get_audio_track_by_index(*wanted);
        if (track) {
            reason = "manual";
        } else {
            LOG_WARNING("La piste audio choisie ({}) n'existe plus dans {}",
                        wanted ? std::to_string(*wanted) : std::string("?"), path_to_utf8(in.input_path));
        }
    }
    // Reached with no choice made, and also when the chosen index is missing from the item, so an
    // outdated choice does not fail the conversion.
    if (!track) {
        track = item.get_default_audio_track();
        if (track) reason = track->is_default() ? "default" : "first";
    }
    if (!track) {
        LOG_WARNING("Aucune piste audio à extraire de {}", path_to_utf8(in.input_path));
        return;
    }
    args.insert(args.end(), {"-map", "0:" + std::to_string(track->index)});
    // The extracted track is the output's first audio stream, hence a:0 whatever its index in the
    // source.
    if (!track->language.empty() && track->language != "und") {
        args.insert(args.end(), {"-metadata:s:a:0", "language=" + track->language});
    }
    if (!track->title.empty()) args.insert(args.end(), {"-metadata:s:a:0", "title=" + track->title});
    LOG_INFO("Piste audio extraite : flux {} ({})", track->index, reason);
}

}  // namespace

// Compares in lower case. An empty result tells the mapping to leave the stream out: for mp4 or
// mov, "subrip" gives mov_text, "dvd_subtitle" is copied and "hdmv_pgs_subtitle" gives an empty
// string.
std::string subtitle_output_codec(const std::string& target_format, const std::string& codec_name) {
    const std::string codec = to_lower_ascii(codec_name);
    if (target_format == "mp4" || target_format == "mov") {
        if (contains(MP4_TEXT_SUBTITLE_CODECS, codec)) return "mov_text";
        if (codec == "dvd_subtitle") return "copy";
        return "";
    }
    // Matroska: MP4's own text format and bare text become SubRip; the other
    // text formats (SubRip, ASS/SSA, WebVTT) and picture subtitles are kept.
    if (codec == "mov_text" || codec == "text") return "srt";
    return "copy";
}

// Follows the same choice as append_extraction_track, falling back to the default track when the
// chosen one is gone. The two must stay in step, or the loudness filter's output would be set to
// the rate of a track that was not extracted.
int source_audio_rate(const MediaMetadata& item, bool video_to_audio) {
    std::optional<MediaTrack> track;
    if (video_to_audio && item.choices.audio_extract_track) {
        if (const auto wanted = item.choices.audio_extract_track->original_index)
            track = item.get_audio_track_by_index(*wanted);
    }
    // The converter's own choice among several audio streams is the default one or the first.
    if (!track) track = item.get_default_audio_track();
    return track ? track->sample_rate : 0;
}

// Fills in the mapping facts that append_audio_codecs and append_video_codecs read. With an audio
// target, or a bare path with no item, has_mapping stays false and ffmpeg selects the streams
// unless a map is added below.
void append_stream_mapping(const ConversionCommandInputs& in, const ConversionCommandChoices& choices,
                           ConversionCommand& command) {
    if (!choices.audio_output && in.item) {
        append_container_mapping(in, command);
    } else {
        LOG_DEBUG("Pas de mappage explicite des flux pour {}", path_to_utf8(in.input_path));
    }
    if (choices.video_to_audio) append_extraction_track(in, command.args);
    // The cover is input 1, because append_input_and_clip adds it right after the source. One
    // "-map" turns off ffmpeg's automatic selection, so the source's audio has to be mapped too;
    // an extraction has already mapped its own track.
    if (choices.cover_replace) {
        if (!choices.video_to_audio) command.args.insert(command.args.end(), {"-map", "0:a"});
        command.args.insert(command.args.end(), {"-map", "1:0"});
    }
}

}  // namespace tovrelle
