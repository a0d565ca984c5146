// ConversionTask: construction and the converter's argument list.
#include "core/convert/conversion.h"

#include <algorithm>

#include "core/base/logger.h"
#include "core/metadata/metadata_edit.h"
#include "core/base/process.h"
#include "core/media/track_settings.h"
#include "core/base/value_reading.h"
#include "core/base/text_utils.h"

namespace tovrelle {

namespace {

// Every path handed to the converter is absolute, so no file name can be
// read as an option ("-i.mp3") or a protocol ("concat:a|b").
std::string absolute_text(const std::filesystem::path& path) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return (ec ? path : absolute).string();
}

std::string text_member(const Json& object, const char* key, const std::string& fallback = {}) {
    if (!object.is_object()) return fallback;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return fallback;
    return found->is_string() ? found->get<std::string>() : value_to_text(*found);
}

std::optional<int> index_member(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    return read_whole_int(*found);
}

char type_letter(const std::string& track_type) {
    if (track_type == TRACK_TYPE_VIDEO) return 'v';
    if (track_type == TRACK_TYPE_AUDIO) return 'a';
    return 's';
}

}  // namespace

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

ConversionTask::ConversionTask(const MediaMetadata& item, std::string target_format, Json settings,
                               ConversionOptions options)
    : ConversionTask(std::filesystem::path(item.full_path), std::move(target_format), std::move(settings),
                     std::move(options)) {
    meta_ = item;
    duration_ = item.duration;
    if (clip_ && clip_->end_ms && *clip_->end_ms > clip_->start_ms) {
        duration_ = static_cast<double>(*clip_->end_ms - clip_->start_ms) / 1000.0;
    }
}

ConversionTask::ConversionTask(const std::filesystem::path& input_path, std::string target_format, Json settings,
                               ConversionOptions options)
    : input_path_(options.input_path_override.empty() ? input_path : options.input_path_override),
      clip_(options.clip),
      extra_tags_(std::move(options.extra_tags)),
      target_format_(std::move(target_format)),
      settings_(std::move(settings)),
      custom_output_dir_(std::move(options.output_dir)),
      given_output_path_(std::move(options.output_path)),
      ffmpeg_exe_(get_ffmpeg_path()),
      ffprobe_exe_(get_ffprobe_path()) {
    if (clip_ && clip_->end_ms && *clip_->end_ms > clip_->start_ms) {
        duration_ = static_cast<double>(*clip_->end_ms - clip_->start_ms) / 1000.0;
    }
    LOG_DEBUG("Tâche de conversion : {} -> {}", input_path_.string(), target_format_);
}

ConversionTask::~ConversionTask() = default;

bool ConversionTask::is_image_target() const { return contains(IMAGE_TARGET_FORMATS, target_format_); }

std::filesystem::path ConversionTask::output_path() const {
    if (!given_output_path_.empty()) return given_output_path_;
    return build_output_path(input_path_, target_format_, custom_output_dir_);
}

std::vector<std::string> ConversionTask::last_command() const {
    std::lock_guard lock(mutex_);
    return last_command_;
}

std::vector<std::string> ConversionTask::stderr_lines() const {
    std::lock_guard lock(mutex_);
    return stderr_lines_.lines();
}

std::vector<std::string> ConversionTask::build_command(bool drop_cover) const {
    return plan_command(drop_cover).args;
}

bool ConversionTask::copies_source_cover(bool drop_cover) const { return plan_command(drop_cover).copied_cover; }

ConversionTask::CommandPlan ConversionTask::plan_command(bool drop_cover) const {
    CommandPlan plan;
    auto& args = plan.args;
    const auto append = [&](std::initializer_list<std::string> parts) { args.insert(args.end(), parts); };

    const bool audio_output = !is_video_container_output(target_format_);
    const Json overrides = meta_ ? get_metadata_overrides(*meta_) : Json::object();
    const Json tags = overrides.contains("tags") ? overrides["tags"] : Json::object();
    const Json cover = overrides.contains("cover") ? overrides["cover"] : Json::object();
    const std::string cover_action = text_member(cover, "action", COVER_ACTION_KEEP);
    const std::string cover_path = text_member(cover, "path");
    const bool cover_replace = cover_action == COVER_ACTION_REPLACE && audio_output &&
                               can_carry_cover_art(target_format_) && !cover_path.empty();
    const bool cover_removal = cover_action == COVER_ACTION_REMOVE;
    const bool video_to_audio = meta_ && meta_->has_video && audio_output;
    const bool has_clip_end = clip_ && clip_->end_ms && *clip_->end_ms > clip_->start_ms;

    append({ffmpeg_exe_.string(), "-y"});
    // Transport streams often lack timestamps at the start; let ffmpeg make them.
    if (is_transport_stream(input_path_)) append({"-fflags", "+genpts"});
    // Before "-i": seek in the input rather than decode up to the start.
    if (clip_) append({"-ss", _format_ffmpeg_time(static_cast<double>(clip_->start_ms))});
    const auto literal_input = literal_image_input_args(input_path_, meta_ ? meta_->source_format_name : "");
    args.insert(args.end(), literal_input.begin(), literal_input.end());
    append({"-i", absolute_text(input_path_)});
    if (cover_replace) {
        const auto literal_cover = literal_image_input_args(cover_path, "");
        args.insert(args.end(), literal_cover.begin(), literal_cover.end());
        append({"-i", absolute_text(cover_path)});
    }
    if (has_clip_end) append({"-t", _format_ffmpeg_time(static_cast<double>(*clip_->end_ms - clip_->start_ms))});

    if (!audio_output && meta_) {
        append_stream_mapping(args, plan);
    } else {
        LOG_DEBUG("Pas de mappage explicite des flux pour {}", input_path_.string());
    }
    if (video_to_audio) append_extraction_track(args);
    if (cover_replace) {
        if (!video_to_audio) append({"-map", "0:a"});
        append({"-map", "1:0"});
    }

    bool preserved = false;
    if (clip_) {
        // A clip carries its own tags (the cue track's), never the whole file's.
        // The converter copies the source's tags by default; an embedded cue
        // sheet among them describes the whole album and would make each
        // track offer to be split again, so it is cleared.
        append({"-metadata", "cuesheet="});
        if (extra_tags_.is_object() && !extra_tags_.empty()) {
            const auto tag_args = build_tag_metadata_args(extra_tags_);
            args.insert(args.end(), tag_args.begin(), tag_args.end());
        }
    } else {
        preserved = apply_metadata_preservation(args, settings_);
        if (overrides_are_effective(overrides)) {
            if (!preserved) {
                append({"-map_metadata", "0", "-map_chapters", "0"});
                preserved = true;
            }
            const auto tag_args = build_tag_metadata_args(tags);
            args.insert(args.end(), tag_args.begin(), tag_args.end());
        }
        // An audiobook always keeps the source's chapters.
        if (target_format_ == "m4b" && !preserved) {
            append({"-map_metadata", "0", "-map_chapters", "0"});
            preserved = true;
        }
    }

    if (setting_text(settings_, "audio_mode", "convert") == "copy") {
        append({"-c:a", "copy"});
    } else {
        apply_common_audio_options(args, settings_);
        apply_audio_codec_args(args, resolve_audio_codec_key(target_format_, settings_), settings_);
        const bool normalize = settings_.is_object() && settings_.contains("audio_normalize_streaming") &&
                               read_flag(settings_["audio_normalize_streaming"]);
        if (normalize) {
            // The loudness filter resamples to 192 kHz; with the rate left as
            // the source's, each stream goes back to its source's rate.
            const bool keep_rate = keeps_source_sample_rate(settings_);
            const std::string codec_key = resolve_audio_codec_key(target_format_, settings_);
            if (!audio_output && plan.has_mapping) {
                for (size_t i = 0; i < plan.mapped_audio; ++i) {
                    append({"-filter:a:" + std::to_string(i), STREAMING_LOUDNORM_FILTER});
                    const int rate = keep_rate ? encoder_sample_rate(codec_key, plan.mapped_audio_rates[i]) : 0;
                    if (rate > 0) append({"-ar:a:" + std::to_string(i), std::to_string(rate)});
                }
                LOG_INFO("Normalisation du volume appliquée à {} flux audio", plan.mapped_audio);
            } else {
                append({"-filter:a", STREAMING_LOUDNORM_FILTER});
                const int rate = keep_rate ? encoder_sample_rate(codec_key, source_audio_rate(video_to_audio)) : 0;
                if (rate > 0) append({"-ar", std::to_string(rate)});
                LOG_INFO("Normalisation du volume appliquée");
            }
        }
    }

    if (!audio_output) {
        apply_video_codec_args(args, settings_);
        for (size_t i = 0; i < plan.subtitle_codecs.size(); ++i) {
            append({"-c:s:" + std::to_string(i), plan.subtitle_codecs[i]});
        }
    } else if (cover_replace) {
        append({"-c:v", "copy"});
        const auto cover_args = cover_stream_args(0);
        args.insert(args.end(), cover_args.begin(), cover_args.end());
    } else if ((preserved || (clip_ && meta_ && meta_->has_cover_art)) && can_carry_cover_art(target_format_) &&
               !video_to_audio && !cover_removal && !drop_cover) {
        // A clip (a cue track, a kept piece) keeps the source's cover too.
        append({"-c:v", "copy"});
        plan.copied_cover = true;
    } else {
        append({"-vn"});
    }

    if (const auto threads = parse_ffmpeg_threads(settings_)) append({"-threads", std::to_string(*threads)});
    if (target_format_ == "m4b") append({"-f", "ipod"});
    append({absolute_text(output_path())});
    return plan;
}

void ConversionTask::append_stream_mapping(std::vector<std::string>& args, CommandPlan& plan) const {
    const Json track_settings = get_effective_track_settings(*meta_);
    if (get_kept_track_entries(track_settings, TRACK_TYPE_VIDEO).empty()) {
        const std::string name = input_path_.filename().string();
        LOG_ERROR("Aucune piste vidéo sélectionnée pour {}", name);
        throw ConversionError("No video track selected for " + name);
    }
    if (meta_->track_settings.is_object()) {
        LOG_INFO("Réglages de pistes de l'utilisateur utilisés pour {}", input_path_.filename().string());
    } else {
        LOG_INFO("Réglages de pistes par défaut utilisés pour {}", input_path_.filename().string());
    }

    for (const std::string track_type : {TRACK_TYPE_VIDEO, TRACK_TYPE_AUDIO, TRACK_TYPE_SUBTITLE}) {
        Json kept = get_kept_track_entries(track_settings, track_type);
        if (track_type == TRACK_TYPE_SUBTITLE) {
            Json carried = Json::array();
            for (const auto& entry : kept) {
                const std::string codec = to_lower_ascii(text_member(entry, "codec_name", "unknown"));
                const std::string encoder = subtitle_output_codec(target_format_, codec);
                if (encoder.empty()) {
                    LOG_WARNING("Sous-titre {} ignoré : incompatible avec le conteneur {}", codec, target_format_);
                    continue;
                }
                if (encoder != "copy") LOG_INFO("Sous-titre {} converti en {}", codec, encoder);
                plan.subtitle_codecs.push_back(encoder);
                carried.push_back(entry);
            }
            kept = std::move(carried);
        }
        const char letter = type_letter(track_type);
        size_t output_index = 0;
        for (const auto& entry : kept) {
            const std::string stream = std::string(1, letter) + ":" + std::to_string(output_index);
            const auto original_index = index_member(entry, "original_index").value_or(-1);
            args.insert(args.end(), {"-map", "0:" + std::to_string(original_index)});
            const std::string language = text_member(entry, "language");
            if (!language.empty() && language != "und") {
                args.insert(args.end(), {"-metadata:s:" + stream, "language=" + language});
            }
            const std::string title = text_member(entry, "title");
            if (!title.empty()) args.insert(args.end(), {"-metadata:s:" + stream, "title=" + title});
            std::string flags;
            if (entry.contains("dispositions") && entry["dispositions"].is_object()) {
                for (const auto& [name, on] : entry["dispositions"].items()) {
                    if (!read_flag(on)) continue;
                    if (!flags.empty()) flags += '+';
                    flags += name;
                }
            }
            args.insert(args.end(), {"-disposition:" + stream, flags.empty() ? "0" : flags});
            if (track_type == TRACK_TYPE_AUDIO) {
                const auto source = meta_->get_audio_track_by_index(original_index);
                plan.mapped_audio_rates.push_back(source ? source->sample_rate : 0);
            }
            ++output_index;
        }
        if (track_type == TRACK_TYPE_AUDIO) plan.mapped_audio = output_index;
        if (track_type == TRACK_TYPE_SUBTITLE) plan.mapped_subtitles = output_index;
    }
    plan.has_mapping = true;
}

int ConversionTask::source_audio_rate(bool video_to_audio) const {
    if (!meta_) return 0;
    std::optional<MediaTrack> track;
    if (video_to_audio && meta_->audio_extract_track.is_object()) {
        if (const auto wanted = index_member(meta_->audio_extract_track, "original_index"))
            track = meta_->get_audio_track_by_index(*wanted);
    }
    // The converter's own choice among several audio streams is the default one or the first.
    if (!track) track = meta_->get_default_audio_track();
    return track ? track->sample_rate : 0;
}

void ConversionTask::append_extraction_track(std::vector<std::string>& args) const {
    std::optional<MediaTrack> track;
    std::string reason;
    if (meta_->audio_extract_track.is_object()) {
        const auto wanted = index_member(meta_->audio_extract_track, "original_index");
        if (wanted) track = meta_->get_audio_track_by_index(*wanted);
        if (track) {
            reason = "manual";
        } else {
            LOG_WARNING("La piste audio choisie ({}) n'existe plus dans {}",
                        wanted ? std::to_string(*wanted) : std::string("?"), input_path_.string());
        }
    }
    if (!track) {
        track = meta_->get_default_audio_track();
        if (track) reason = track->is_default() ? "default" : "first";
    }
    if (!track) {
        LOG_WARNING("Aucune piste audio à extraire de {}", input_path_.string());
        return;
    }
    args.insert(args.end(), {"-map", "0:" + std::to_string(track->index)});
    if (!track->language.empty() && track->language != "und") {
        args.insert(args.end(), {"-metadata:s:a:0", "language=" + track->language});
    }
    if (!track->title.empty()) args.insert(args.end(), {"-metadata:s:a:0", "title=" + track->title});
    LOG_INFO("Piste audio extraite : flux {} ({})", track->index, reason);
}

std::vector<std::string> ConversionTask::build_image_command() const {
    std::vector<std::string> args = {ffmpeg_exe_.string(), "-y"};
    const auto literal_input = literal_image_input_args(input_path_, meta_ ? meta_->source_format_name : "");
    args.insert(args.end(), literal_input.begin(), literal_input.end());
    args.insert(args.end(), {"-i", absolute_text(input_path_)});
    const auto whole = [&](const char* key, long long fallback) {
        if (!settings_.is_object() || !settings_.contains(key)) return fallback;
        return read_whole_number(settings_[key]).value_or(fallback);
    };

    std::vector<std::string> filters;
    const std::string resize = setting_text(settings_, "image_resize", "original");
    if (!resize.empty() && resize != "original" && resize.find('x') != std::string::npos) {
        const size_t cut = resize.find('x');
        const auto width = read_whole_number(Json(resize.substr(0, cut)));
        const auto height = read_whole_number(Json(resize.substr(cut + 1)));
        if (width && height && *width > 0 && *height > 0) {
            // Fitted inside the box with its aspect ratio kept, never beyond it.
            filters.push_back("scale=" + std::to_string(*width) + ":" + std::to_string(*height) +
                              ":force_original_aspect_ratio=decrease");
        } else {
            LOG_WARNING("Valeur de resize invalide ignorée: {}", resize);
        }
    }
    if (!filters.empty()) {
        std::string joined;
        for (const auto& filter : filters) joined += (joined.empty() ? "" : ",") + filter;
        args.insert(args.end(), {"-vf", joined});
    }

    if (target_format_ == "jpeg") {
        const long long quality = std::clamp<long long>(whole("image_quality", 85), 1, 100);
        // 1..100 onto the mjpeg scale 31..2 (lower is better).
        const long long scale = std::clamp<long long>(31 - (quality - 1) * 29 / 99, 2, 31);
        args.insert(args.end(), {"-q:v", std::to_string(scale)});
    } else if (target_format_ == "png") {
        args.insert(args.end(),
                    {"-compression_level", std::to_string(std::clamp<long long>(whole("image_compression", 6), 0, 9))});
    } else if (target_format_ == "webp") {
        const bool lossless = settings_.is_object() && settings_.contains("image_lossless") &&
                              read_flag(settings_["image_lossless"]);
        if (lossless) {
            args.insert(args.end(), {"-c:v", "libwebp", "-lossless", "1"});
        } else {
            args.insert(args.end(), {"-c:v", "libwebp", "-quality",
                                     std::to_string(std::clamp<long long>(whole("image_quality", 80), 0, 100))});
        }
    } else if (target_format_ == "tiff") {
        std::string compression = to_lower_ascii(setting_text(settings_, "image_compression", "lzw"));
        if (compression == "none") compression = "raw";
        if (!contains({"lzw", "deflate", "packbits", "raw"}, compression)) compression = "lzw";
        args.insert(args.end(), {"-compression_algo", compression});
    }
    args.push_back("-an");
    if (const auto threads = parse_ffmpeg_threads(settings_)) {
        args.insert(args.end(), {"-threads", std::to_string(*threads)});
    }
    const auto literal_output = literal_image_output_args();
    args.insert(args.end(), literal_output.begin(), literal_output.end());
    args.push_back(absolute_text(output_path()));
    return args;
}

}  // namespace tovrelle
